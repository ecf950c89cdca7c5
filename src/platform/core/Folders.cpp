// The file-system calls of Files.h on the standard library, for the backends
// whose system has no calls of its own that the program needs (sdl/ and
// headless/; win32/ uses the Windows ones).
#include "platform/Files.h"
#include "platform/core/Core.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <cerrno>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#define kelvaraProcessId _getpid
#else
#include <unistd.h>
#define kelvaraProcessId getpid
#define O_BINARY 0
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

plat::NewFileResult plat::writeNewFile(const AnsiString& path, const char* data, size_t size)
{
    if (!readOnlyFolder.empty() && fs::path(path).parent_path() == fs::path(readOnlyFolder))
        return NewFileResult::NoAccess;
    // O_EXCL: the test for a file already there and its creation are one
    // step, so a file that appeared meanwhile is never written over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return NewFileResult::Exists;
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return NewFileResult::NoAccess;
        return errno == ENOSPC ? NewFileResult::NoSpace : NewFileResult::Failed;
    }
    int error = 0;
    for (size_t done = 0; done < size && error == 0;) {
        const auto n = ::write(fd, data + done, static_cast<unsigned>(size - done));
        if (n > 0)
            done += static_cast<size_t>(n);
        else
            error = n < 0 ? errno : ENOSPC;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return NewFileResult::Written;
    std::remove(path.c_str());
    return error == ENOSPC ? NewFileResult::NoSpace : NewFileResult::Failed;
}
