// The readers of FileReadersFuzz.cpp fed from memory: arbitrary bytes split
// into lines as a file's are, then read as options.cfg and as styles.cfg.
// No input touches a file, and of styles.cfg only two sections are read (see
// TwoStyles), so it tries tens of times as many inputs a second as the file
// round trip. Reading must neither crash, hang nor leak, and options composed
// again must read back the same.
#include "app/Options.h"
#include "app/SettingsFiles.h"
#include "base/Conversions.h"
#include "midi/ArpeggioStyle.h"
#include "midi/BaseStyle.h"
#include "midi/StyleLibrary.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Built once (their construction looks for files) and never saved: an
// empty path only composes the lines.
Options& options(int which)
{
    static Options* made[2] = {};
    if (made[which] == nullptr) {
        made[which] = new Options;
        made[which]->path.clear();
    }
    return *made[which];
}

// What the constructor does with a file, done with lines.
void readOptions(Options& o, const AnsiString& bytes)
{
    o.setDefaults();
    o.lines.readBytes(bytes, true);
    if (!o.load(Options::header, ""))
        o.setDefaults();
}

// The style library's reading with one arpeggio and one base style in place
// of all 500 sections: the same header check, section extraction and style
// readers, without the 498 look-ups of sections that a small input lacks,
// which took nearly all of each input's time. Whole libraries are read by the
// file target.
class TwoStyles final : public TextStream {
  public:
    explicit TwoStyles(size_t size)
        : arpeggio(static_cast<int32_t>(size % StyleLibrary::arpeggioCount)),
          base(static_cast<int32_t>(size % StyleLibrary::baseStyleCount))
    {
    }

    void exchange() override
    {
        exchangeSection("arp" + intToText(arpeggio), arpeggioStyle);
        exchangeSection("style" + intToText(base), baseStyle);
    }

  private:
    // Numbered after the input's length: a mutation reaches another section
    // by changing either a tag or the length.
    int32_t arpeggio;
    int32_t base;
    ArpeggioStyle arpeggioStyle;
    BaseStyle baseStyle;
};

AnsiString joinedLines(const Text_& lines)
{
    AnsiString out;
    for (const AnsiString& line : lines)
        out += line + "\r\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AnsiString bytes(reinterpret_cast<const char*>(data), size);

    // A larger options file is not read at all.
    if (size <= maxOptionsFileBytes) {
        Options& first = options(0);
        readOptions(first, bytes);
        first.save(Options::header, "");
        Options& again = options(1);
        readOptions(again, joinedLines(first.lines));
        if (again.midiDevice != first.midiDevice || again.midiDeviceName != first.midiDeviceName ||
            again.showKeyAssignment != first.showKeyAssignment || again.whiteModel != first.whiteModel)
            std::abort();
    }

    TwoStyles styles(size);
    styles.lines.readBytes(bytes, true);
    styles.load(StyleLibrary::header, "");
    return 0;
}
