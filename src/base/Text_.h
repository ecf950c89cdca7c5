#pragma once
// Text_: the lines of a text file, one element per line without its line
// break, read and written whole.
#include "base/Llist.h"
#include "platform/Types.h"

class Text_ final : public Llist<AnsiString> {
  public:
    // Longer lines are cut here and the rest of the line is skipped, so a
    // file without line breaks cannot make the reader hold one huge line.
    static constexpr int32_t maxLineLength = 9999;

    // Replaces the lines with the file's; carriage returns are dropped, so
    // CR LF and LF files read alike. A file ending in a line feed gives an
    // empty last line, which trim removes. False (lines unchanged) when the
    // file cannot be opened.
    bool readFile(const AnsiString& path, bool trim);
    // The same from a file's bytes already in memory.
    void readBytes(const AnsiString& bytes, bool trim);
    // Every line followed by CR LF. The lines go to a temporary file in the
    // same folder that then replaces the old file, so a failed save leaves
    // the previous file as it was.
    bool writeFile(const AnsiString& path);
    // Drops lines from the end while the last holds no byte from 32 to 127.
    void trimTrailingBlankLines();
};
