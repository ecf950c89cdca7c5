#pragma once
// StyleLibrary: the accompaniment material read from "styles.cfg" at start:
// 400 arpeggio patterns (sections arp0..arp399) and 100 base styles
// (style0..style99) under the header "Vorelin Base Styles". A missing
// section, or a missing or foreign file, leaves the slots at their defaults.
#include "midi/ArpeggioStyle.h"
#include "midi/BaseStyle.h"
#include "platform/Types.h"

#include <cstdint>

class StyleLibrary final : public TextStream {
  public:
    static constexpr int32_t arpeggioCount = 400;
    static constexpr int32_t baseStyleCount = 100;
    static constexpr const char* header = "Vorelin Base Styles";
    static constexpr const char* fileName = "styles.cfg";

    ArpeggioStyle arpeggioStyles[arpeggioCount];
    BaseStyle baseStyles[baseStyleCount];

    // Reads the library file beside the program (else the installed one).
    StyleLibrary();
    // Reads the library file at path.
    explicit StyleLibrary(const AnsiString& path);

    // The file beside the program when there is one, else the installed
    // data folder's, else the path beside the program.
    static AnsiString libraryPath();

    void exchange() override;
};
