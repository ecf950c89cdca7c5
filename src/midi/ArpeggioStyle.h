#pragma once
// An arpeggio pattern: a name, a length in steps and its notes. In the file
// each note is one line "key;velocity;position;length", e.g. "60;100;0;1".
#include "base/Llist.h"
#include "base/TextStream.h"
#include "midi/ArpeggioNote.h"

#include <cstdint>

class ArpeggioStyle final : public TextStream {
  public:
    AnsiString name;
    int32_t length = 16;
    Llist<ArpeggioNote> notes;

    void exchange() override;
};
