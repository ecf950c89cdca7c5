#pragma once
// options.cfg and styles.cfg are read whole at start-up, before any window
// exists. Only a plain file of a size such a file can have is read: a
// folder, a pipe (whose opening would wait for a writer), a device or an
// oversized file counts as unreadable, and the program starts at once on
// its defaults instead of reading for seconds or not at all.
#include "platform/Types.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

// The options file as the program writes it is five short lines.
constexpr uintmax_t maxOptionsFileBytes = 64 * 1024;
// A full library of 400 patterns and 100 styles stays well below this.
constexpr uintmax_t maxStyleLibraryBytes = 1024 * 1024;

// Here rather than in SettingsFiles.cpp: Options.cpp, which the file readers'
// fuzz target compiles on its own, needs nothing else.
inline bool isReadableSettingsFile(const AnsiString& path, uintmax_t maxBytes)
{
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!std::filesystem::is_regular_file(p, ec))
        return false;
    const uintmax_t size = std::filesystem::file_size(p, ec);
    return !ec && size <= maxBytes;
}

// The style library file to read, or an empty path (the library then keeps
// its defaults) when that file is not one to read.
AnsiString readableStyleLibraryPath();
