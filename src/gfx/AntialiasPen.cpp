/*
 * Draws by mixing the pen colour into the pixels a point lies near, weighted by 1 minus the
 * distance. circle can lay a solid disc first, then walks plot round the rim to soften it. A
 * target must be set before either call; without one they do nothing.
 */
#include "gfx/AntialiasPen.h"

#include "gfx/Colour.h"

#include <cmath>
#include <numbers>

AntialiasPen& AntialiasPen::setTarget(Limage* picture)
{
    target = picture;
    return *this;
}

AntialiasPen& AntialiasPen::setColour(TColor colour)
{
    splitColour(colour, red, green, blue);
    return *this;
}

AntialiasPen& AntialiasPen::plot(double x, double y)
{
    if (target == nullptr || !target->isValid())
        return *this;
    const auto c = static_cast<int32_t>(x), d = static_cast<int32_t>(y);
    if (c < 0 || c + 1 > target->width - 1 || d < 0 || d + 1 > target->height - 1)
        return *this;
    // At (10.25, 5) the distances are 0.25, 0.75, 1.03 and 1.25, so pixel 10 takes 75% pen, pixel
    // 11 takes 25%, and the row below nothing.
    const double fx = x - c, fy = y - d;
    const double distance[4] = {std::sqrt(fx * fx + fy * fy), std::sqrt((1 - fx) * (1 - fx) + fy * fy),
                                std::sqrt(fx * fx + (1 - fy) * (1 - fy)),
                                std::sqrt((1 - fx) * (1 - fx) + (1 - fy) * (1 - fy))};
    const int32_t pen[3] = {blue, green, red};
    for (int32_t k = 0; k < 4; ++k) {
        const double r = distance[k];
        if (r >= 1.0)
            continue;
        uint8_t* p = target->rows[d + k / 2] + (c + k % 2) * 3;
        for (int32_t ch = 0; ch < 3; ++ch)
            p[ch] = static_cast<uint8_t>(static_cast<int32_t>(pen[ch] * (1 - r) + p[ch] * r));
    }
    return *this;
}

AntialiasPen& AntialiasPen::circle(double cx, double cy, double radius, uint8_t filled)
{
    if (target == nullptr)
        return *this;
    if (filled && target->isValid()) {
        Canvas& canvas = target->canvas();
        const TColor colour = packColour(red, green, blue);
        canvas.setPenColour(colour);
        canvas.setBrushColour(colour);
        canvas.ellipse(static_cast<int32_t>(cx - radius), static_cast<int32_t>(cy - radius),
                       static_cast<int32_t>(cx + radius + 1), static_cast<int32_t>(cy + radius + 1));
    }
    const double turn = 2 * std::numbers::pi;
    const auto n = static_cast<int32_t>(radius * turn);
    // Radius 5 gives 31 points 12 degrees apart, the last falling on the first. Radius 0.2 gives a
    // single point, where n - 1 would divide by zero.
    const double step = n < 2 ? 0.0 : 1.0 / (n - 1);
    for (int32_t i = 0; i < n; ++i) {
        const double angle = i * step * turn;
        plot(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    return *this;
}
