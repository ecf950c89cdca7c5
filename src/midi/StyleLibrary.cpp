#include "midi/StyleLibrary.h"

#include "base/Conversions.h"
#include "platform/Files.h"

#include <cstdio>

namespace {

bool fileExists(const AnsiString& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

} // namespace

StyleLibrary::StyleLibrary() : StyleLibrary(libraryPath())
{
}

StyleLibrary::StyleLibrary(const AnsiString& path)
{
    load(header, path);
}

AnsiString StyleLibrary::libraryPath()
{
    const AnsiString besideProgram = plat::joinPath(plat::programFolder(), fileName);
    if (fileExists(besideProgram))
        return besideProgram;
    const AnsiString dataFolder = plat::installedDataFolder();
    if (!dataFolder.empty()) {
        const AnsiString installed = plat::joinPath(dataFolder, fileName);
        if (fileExists(installed))
            return installed;
    }
    return besideProgram;
}

void StyleLibrary::exchange()
{
    for (int32_t i = 0; i < arpeggioCount; ++i)
        exchangeSection("arp" + intToText(i), arpeggioStyles[i]);
    for (int32_t j = 0; j < baseStyleCount; ++j)
        exchangeSection("style" + intToText(j), baseStyles[j]);
}
