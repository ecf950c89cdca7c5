#pragma once
// A base style: tempo settings and five accompaniment parts, each with a
// program, volume, key, mode and arpeggio number (keys prog0..prog4 etc.).
#include "base/TextStream.h"

#include <cstdint>

class BaseStyle final : public TextStream {
  public:
    static constexpr int32_t partCount = 5;

    AnsiString name;
    int32_t bpm = 120;
    double shuffle = 0.0;
    int32_t stepsPerBeat = 4;
    int32_t prog[partCount] = {0, 0, 0, 0, 0};
    int32_t vol[partCount] = {100, 100, 100, 100, 100};
    int32_t key[partCount] = {0, 0, 0, 0, 0};
    int32_t mode[partCount] = {0, 0, 0, 0, 0};
    int32_t arp[partCount] = {0, 0, 0, 0, 0};

    void exchange() override;
};
