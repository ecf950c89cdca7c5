#pragma once
// A picture handed to Limage::loadFromGraphic: drawn by code or read from a
// file of ours. Rows top-down, three bytes per pixel (blue, green, red),
// no padding between rows.
#include <cstdint>
#include <vector>

struct Graphic {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // width * height * 3
};
