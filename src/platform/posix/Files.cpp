// Where the program's files live on Linux: beside the executable for a copy
// run from its build or unpacked folder, the XDG configuration folder for the
// user's options when that folder is not writable, and <prefix>/share/kelvara
// for the read-only data of an installed copy; the music folder as the
// desktop's user-dirs.dirs names it, else ~/Music. The file-system calls
// themselves are the standard library's (core/Folders.cpp).
#include "platform/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>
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

namespace {

// $HOME, else the password database's; empty when neither is absolute.
AnsiString homeFolder()
{
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home && home[0] == '/' ? AnsiString(home) : AnsiString();
}

AnsiString configHome(const AnsiString& home)
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (xdg && xdg[0] == '/')
        return xdg;
    return home.empty() ? AnsiString() : plat::joinPath(home, ".config");
}

// The XDG_MUSIC_DIR line of user-dirs.dirs: "$HOME/yyy" or "/yyy" in double
// quotes, the only forms the file may hold. Empty when it has none.
AnsiString musicDirEntry(const AnsiString& file, const AnsiString& home)
{
    std::ifstream in(file);
    std::string line;
    AnsiString found;
    while (std::getline(in, line)) {
        const std::string key = "XDG_MUSIC_DIR=\"";
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
            continue;
        const size_t start = at + key.size();
        const size_t end = line.find('"', start);
        if (end == std::string::npos)
            continue;
        std::string value = line.substr(start, end - start);
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty())
                continue;
            value = home + value.substr(5);
        }
        if (!value.empty() && value[0] == '/')
            found = value; // the last line wins, as the XDG tools read it
    }
    return found;
}

} // namespace

AnsiString plat::userConfigFolder()
{
    const AnsiString config = configHome(homeFolder());
    return config.empty() ? AnsiString() : joinPath(config, "kelvara");
}

AnsiString plat::userMusicFolder()
{
    const AnsiString home = homeFolder();
    const AnsiString config = configHome(home);
    if (!config.empty()) {
        AnsiString music = musicDirEntry(joinPath(config, "user-dirs.dirs"), home);
        if (!music.empty())
            return music;
    }
    return home.empty() ? AnsiString() : joinPath(home, "Music");
}

AnsiString plat::installedDataFolder()
{
    std::error_code ec;
    fs::path data = (fs::path(programFolder()) / KELVARA_DATA_FROM_PROGRAM).lexically_normal();
    if (!fs::is_directory(data, ec))
        return {};
    return data.string();
}
