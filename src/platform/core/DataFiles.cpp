// The one rule for the program's read-only data (styles.cfg, the help page):
// a copy run from its build or unpacked folder carries its own beside the
// executable, an installed one finds it in the installed data folder. Each
// backend says only where those two folders are.
#include "platform/Files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Only a plain file is opened to find out: opening a pipe would wait for a
// writer. One that cannot be read is passed over like a missing one.
bool isReadableFile(const AnsiString& path)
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

AnsiString plat::findDataFile(const AnsiString& name)
{
    for (const AnsiString& folder : {programFolder(), installedDataFolder()}) {
        if (folder.empty())
            continue;
        const AnsiString path = joinPath(folder, name);
        if (isReadableFile(path))
            return path;
    }
    return {};
}
