// The file-system calls of Files.h on the standard library, for the backends
// whose system has no calls of its own that the program needs (sdl/ and
// headless/; win32/ uses the Windows ones).
#include "platform/Files.h"
#include "platform/core/Core.h"

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#define kelvaraProcessId _getpid
#else
#include <unistd.h>
#define kelvaraProcessId getpid
#endif

namespace fs = std::filesystem;

namespace {
AnsiString readOnlyFolder;
} // namespace

void plat::core::treatAsReadOnly(const AnsiString& folder)
{
    readOnlyFolder = folder;
}

AnsiString plat::joinPath(const AnsiString& folder, const AnsiString& name)
{
    if (folder.empty())
        return name;
#ifdef _WIN32
    if (folder.back() == '\\')
        return folder + name;
#endif
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool plat::isFolderWritable(const AnsiString& folder)
{
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec) || folder == readOnlyFolder)
        return false;
    // Creating a file is the only test that also sees read-only mounts and
    // access lists; the name carries the process id so two copies of the
    // program never trip over each other's probe.
    AnsiString probe = joinPath(folder, ".kelvara-write-probe-" + std::to_string(kelvaraProcessId()));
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
    // One step on the same file system (rename(2); on Windows a move that
    // replaces the target).
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}
