#pragma once
// One note of an arpeggio pattern: a key offset, velocity, step position and
// length in steps.
#include "base/TextStream.h"

#include <cstdint>

class ArpeggioNote final : public TextStream {
  public:
    int32_t key = 0;
    int32_t vel = 100;
    int32_t pos = 0;
    double len = 1.0;

    void exchange() override;
};
