// The music folder on Linux, as the desktop's user-dirs.dirs names it: a
// table of that file's contents and of the environment it is found by.
#include "platform/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

struct Case {
    const char* what;
    const char* userDirs;        // in the config folder; null: no file
    bool configHomeSet;          // XDG_CONFIG_HOME names another folder, which holds the file
    const char* configHomeValue; // when set: null means that other folder
    const char* expected;        // below the home folder; a leading '/' means absolute
};

const Case cases[] = {
    {"under $HOME", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", false, nullptr, "Tunes"},
    {"absolute", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"/srv/music\"\n", false, nullptr,
     "/srv/music"},
    {"no file", nullptr, false, nullptr, "Music"},
    {"no music line", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n#XDG_MUSIC_DIR=\"$HOME/Old\"\n", false, nullptr, "Music"},
    {"a relative path is no path", "XDG_MUSIC_DIR=\"Tunes\"\n", false, nullptr, "Music"},
    {"the file of XDG_CONFIG_HOME", "XDG_MUSIC_DIR=\"$HOME/Elsewhere\"\n", true, nullptr, "Elsewhere"},
    {"a relative XDG_CONFIG_HOME is ignored", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", true, "relative/config", "Tunes"},
};

class Env {
  public:
    Env(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Env()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(MusicFolder, FromUserDirsElseMusicInHome)
{
    for (const Case& c : cases) {
        TempFolder dir{"music"};
        const std::string home = dir.file("home");
        const std::string other = dir.file("other-config");
        std::filesystem::create_directories(home + "/.config");
        std::filesystem::create_directories(other);
        // With XDG_CONFIG_HOME set to a real folder the file is there, and a
        // file in ~/.config must not be read.
        const bool elsewhere = c.configHomeSet && c.configHomeValue == nullptr;
        if (c.userDirs)
            TempFolder::write((elsewhere ? other : home + "/.config") + "/user-dirs.dirs", c.userDirs);
        if (elsewhere)
            TempFolder::write(home + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Wrong\"\n");
        Env h("HOME", home);
        Env x("XDG_CONFIG_HOME",
              c.configHomeSet ? std::optional<std::string>(elsewhere ? other : c.configHomeValue) : std::nullopt);
        const std::string want = c.expected[0] == '/' ? c.expected : home + "/" + c.expected;
        EXPECT_EQ(plat::userMusicFolder(), want) << c.what;
    }
}
