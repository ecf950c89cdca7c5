// The readers of FileReadersFuzz.cpp fed from memory: arbitrary bytes split
// into lines as a file's are, then read as options.cfg and as styles.cfg.
// No input touches a file, so it tries several times as many inputs a second
// as the file round trip. Reading must neither crash, hang nor
// leak, and options composed again must read back the same.
#include "app/Options.h"
#include "app/SettingsFiles.h"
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
        if (again.midiDevice != first.midiDevice || again.showKeyAssignment != first.showKeyAssignment ||
            again.whiteModel != first.whiteModel)
            std::abort();
    }

    // On the stack: a fresh one each time, without the sanitizer's costly
    // mapping of a large block on the heap.
    StyleLibrary library{AnsiString()};
    library.lines.readBytes(bytes, true);
    library.load(StyleLibrary::header, "");
    return 0;
}
