#include "app/SettingsFiles.h"

#include "midi/StyleLibrary.h"
#include "platform/Files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// A plain file that opens: what the library would read. Only a plain file
// is opened to find out; opening a pipe would wait for a writer.
bool isPresent(const AnsiString& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

} // namespace

AnsiString readableStyleLibraryPath()
{
    // The library beside the program, else the installed one.
    for (const AnsiString& folder : {plat::programFolder(), plat::installedDataFolder()}) {
        if (folder.empty())
            continue;
        const AnsiString path = plat::joinPath(folder, StyleLibrary::fileName);
        if (isPresent(path))
            return isReadableSettingsFile(path, maxStyleLibraryBytes) ? path : AnsiString();
    }
    return AnsiString();
}
