// Folders and the file calls that differ by platform. The program keeps its
// files beside itself; when that folder cannot be written to (a copy under
// Program Files) the options go to the user's roaming profile instead.
#include "platform/Files.h"

#include "platform/win32/Win32Api.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool isFolder(const AnsiString& path)
{
    DWORD a = ::GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

AnsiString plat::programFolder()
{
    std::vector<char> buf(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return ".";
        if (n < buf.size()) {
            AnsiString path(buf.data(), n);
            size_t cut = path.find_last_of("\\/");
            return cut == AnsiString::npos ? AnsiString(".") : path.substr(0, cut);
        }
        if (buf.size() >= 32768)
            return ".";
        buf.resize(buf.size() * 2);
    }
}

AnsiString plat::userConfigFolder()
{
    char path[MAX_PATH];
    if (::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    return joinPath(path, "Kelvara");
}

AnsiString plat::userMusicFolder()
{
    PWSTR wide = nullptr;
    AnsiString folder;
    if (::SHGetKnownFolderPath(FOLDERID_Music, KF_FLAG_DEFAULT, nullptr, &wide) == S_OK) {
        // Our text is 8-bit: the folder in the system's code page, as the
        // A-calls that open the files take it.
        const int n = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (n > 1) {
            std::vector<char> buf(static_cast<size_t>(n));
            ::WideCharToMultiByte(CP_ACP, 0, wide, -1, buf.data(), n, nullptr, nullptr);
            folder.assign(buf.data());
        }
    }
    ::CoTaskMemFree(wide);
    return folder;
}

// A copy laid out by `cmake --install` (bin\ and share\kelvara\); a copy
// unpacked into one folder has everything beside the program instead.
AnsiString plat::installedDataFolder()
{
    AnsiString folder = joinPath(programFolder(), "..\\share\\kelvara");
    return isFolder(folder) ? folder : AnsiString();
}

AnsiString plat::joinPath(const AnsiString& folder, const AnsiString& name)
{
    if (folder.empty())
        return name;
    if (isSeparator(folder.back()))
        return folder + name;
    return folder + "\\" + name;
}

bool plat::isFolderWritable(const AnsiString& folder)
{
    if (!isFolder(folder))
        return false;
    AnsiString probe = joinPath(folder, ".kelvara-write-probe");
    HANDLE h = ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    return true;
}

bool plat::makeFolders(const AnsiString& folder)
{
    if (folder.empty())
        return false;
    // Every prefix that ends before a separator, then the whole path; a
    // prefix that is a drive or a share simply fails to be created.
    for (size_t i = 1; i < folder.size(); ++i)
        if (isSeparator(folder[i]) && !isSeparator(folder[i - 1]))
            ::CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return isFolder(folder);
}

bool plat::replaceFile(const AnsiString& from, const AnsiString& to)
{
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

plat::NewFileResult plat::writeNewFile(const AnsiString& path, const char* data, size_t size)
{
    // CREATE_NEW: never over a file that is there, tested and made at once.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    auto failure = [](DWORD e) {
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS)
            return NewFileResult::Exists;
        if (e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT)
            return NewFileResult::NoAccess;
        if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL)
            return NewFileResult::NoSpace;
        return NewFileResult::Failed;
    };
    if (h == INVALID_HANDLE_VALUE)
        return failure(::GetLastError());
    DWORD error = 0;
    for (size_t done = 0; done < size && error == 0;) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(size - done > (1u << 30) ? (1u << 30) : size - done);
        if (!::WriteFile(h, data + done, chunk, &n, nullptr))
            error = ::GetLastError();
        else if (n == 0)
            error = ERROR_DISK_FULL;
        done += n;
    }
    if (!::CloseHandle(h) && error == 0)
        error = ::GetLastError();
    if (error == 0)
        return NewFileResult::Written;
    ::DeleteFileA(path.c_str());
    return failure(error);
}
