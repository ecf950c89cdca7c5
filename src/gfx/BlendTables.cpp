#include "gfx/BlendTables.h"

BlendTable MultiplyTable;
BlendTable AddTable;
BlendTable SubtractTable;
BlendTable SoftKeyTable;

namespace {

// Zero-initialised before any constructor runs, so a picture built during
// static initialisation in another file still finds the tables missing and
// builds them.
bool built = false;

uint8_t limitByte(double v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

bool blendTablesBuilt()
{
    return built;
}

void buildBlendTables()
{
    if (built)
        return;
    const float inv255 = 1.0f / 255.0f;
    const double inv24 = 1.0 / 24.0;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            MultiplyTable[i][j] = limitByte(static_cast<int32_t>(static_cast<float>(i * j) * inv255));
            AddTable[i][j] = limitByte(i + j);
            SubtractTable[i][j] = limitByte(j - i);
            SoftKeyTable[i][j] =
                i > 24 ? static_cast<uint8_t>(i) : limitByte(static_cast<int32_t>(i + j * (1.0 - i * inv24)));
        }
    }
    built = true;
}

// Building the tables here, before any window exists, keeps the first
// drawing from paying for them.
static SpotLight spotLight;
