// Where the program's files live on Linux: beside the executable for a copy
// run from its build or unpacked folder, the XDG configuration folder for the
// user's options when that folder is not writable, and <prefix>/share/kelvara
// for the read-only data of an installed copy.
#include "platform/Files.h"

#include <cstdio>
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

AnsiString plat::joinPath(const AnsiString& folder, const AnsiString& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool plat::isFolderWritable(const AnsiString& folder)
{
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return false;
    // Creating a file is the only test that also sees read-only mounts and
    // access lists; the name carries the process id so two copies of the
    // program never trip over each other's probe.
    AnsiString probe = joinPath(folder, ".kelvara-write-probe-" + std::to_string(getpid()));
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f)
        return false;
    std::fclose(f);
    std::remove(probe.c_str());
    return true;
}

bool plat::makeFolders(const AnsiString& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

bool plat::replaceFile(const AnsiString& from, const AnsiString& to)
{
    // rename(2) replaces the target in one step on the same file system.
    return std::rename(from.c_str(), to.c_str()) == 0;
}
