// Where the program's files live on Linux: beside the executable for a copy
// run from its build or unpacked folder, the XDG configuration folder for the
// user's options when that folder is not writable, and <prefix>/share/kelvara
// for the read-only data of an installed copy. The file-system calls
// themselves are the standard library's (core/Folders.cpp).
#include "platform/Files.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifndef KELVARA_DATA_FROM_PROGRAM
#define KELVARA_DATA_FROM_PROGRAM "../share/kelvara"
#endif

AnsiString plat::programFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return ".";
    return exe.parent_path().string();
}

AnsiString plat::userConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (xdg && xdg[0] == '/')
        return joinPath(xdg, "kelvara");
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return {};
    return joinPath(joinPath(home, ".config"), "kelvara");
}

AnsiString plat::installedDataFolder()
{
    std::error_code ec;
    fs::path data = (fs::path(programFolder()) / KELVARA_DATA_FROM_PROGRAM).lexically_normal();
    if (!fs::is_directory(data, ec))
        return {};
    return data.string();
}
