#include "base/Text_.h"

#include "platform/Files.h"

#include <cstdint>
#include <cstdio>

namespace {

bool hasVisibleByte(const AnsiString& line)
{
    for (char c : line) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 32 && b <= 127)
            return true;
    }
    return false;
}

} // namespace

bool Text_::readFile(const AnsiString& path, bool trim)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // The whole file first, then the lines into storage of exactly their
    // number: one allocation however long the file is.
    AnsiString bytes;
    char buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bytes.append(buffer, got);
        if (got < sizeof buffer)
            break; // the end, or a read error that ends the file there
    }
    std::fclose(file);
    readBytes(bytes, trim);
    return true;
}

void Text_::readBytes(const AnsiString& bytes, bool trim)
{
    // Reading up to the end also yields what follows the last line feed, so
    // a file ending in a line feed gives an empty last line.
    int64_t lineCount = 1;
    for (char c : bytes) {
        if (c == '\n')
            ++lineCount;
    }
    if (lineCount > INT32_MAX)
        lineCount = INT32_MAX;
    resize(0);
    resize(static_cast<int32_t>(lineCount));
    AnsiString line;
    for (char c : bytes) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            append(line);
            line.clear();
        } else if (line.size() < static_cast<size_t>(maxLineLength)) {
            line.push_back(c);
        }
    }
    append(line);
    growthStep = 1000;
    if (trim)
        trimTrailingBlankLines();
}

bool Text_::writeFile(const AnsiString& path)
{
    const AnsiString temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = true;
    for (int32_t i = 0; i <= top && written; ++i) {
        const AnsiString& line = items[i];
        if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fwrite("\r\n", 1, 2, file) != 2)
            written = false;
    }
    if (std::fflush(file) != 0)
        written = false;
    if (std::fclose(file) != 0)
        written = false;
    if (!written || !plat::replaceFile(temporary, path)) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void Text_::trimTrailingBlankLines()
{
    // One resize for the whole run: removing a long run of blank lines one
    // by one would copy the list again for every line.
    int32_t keep = top + 1;
    while (keep > 0 && !hasVisibleByte(items[keep - 1]))
        --keep;
    if (keep <= top)
        resize(keep);
}
