// The program as `cmake --install` lays it out under a prefix, run by a user
// who cannot write to that prefix: it finds its help page and styles in the
// prefix's data folder and keeps its options in the user's configuration
// folder.
#include "PianoSession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Client-area spot of the menu label that the test clicks to open the main menu.
constexpr int pianoLabelX = 28, labelY = 29;
// Height of one menu entry, so entry n, counted from 0, starts n * 20 pixels below the menu's top.
constexpr int menuRow = 20;
// Serves as both the user and the group id when the home folder is handed over.
constexpr uid_t unprivileged = 65534; // nobody
const std::string helpName = "Kelvara Virtual Piano Keyboard.html";

// Counts the times a file is opened, by anyone.
class OpenWatch {
  public:
    // Non-blocking, so that opens() returns once the queue is empty instead of waiting for the
    // next event. If inotify is unavailable, fd_ stays negative and the count stays 0.
    explicit OpenWatch(const std::string& path)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int opens()
    {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        // Records vary in length: each is a header plus len bytes of name, so the step has to be
        // worked out from the record itself. The count adds up over repeated calls, because
        // reading removes events from the queue.
        while (fd_ >= 0 && (n = read(fd_, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN)
                    ++count_;
        return count_;
    }

  private:
    int fd_ = -1;
    int count_ = 0;
};

TEST(InstalledPiano, FindsItsFilesAndKeepsItsOptionsInTheUserFolder)
{
    TempFolder root("install");
    ASSERT_FALSE(root.path().empty());
    // The unprivileged user must be able to pass through this folder to reach both the program and
    // the home folder.
    chmod(root.path().c_str(), 0755);
    const std::string prefix = root.file("prefix");
    ChildOptions quiet;
    quiet.stdoutFile = root.file("install.log");
    quiet.stderrFile = root.file("install.err");
    ChildProcess install({KELVARA_CMAKE_COMMAND, "--install", KELVARA_BUILD_DIR, "--prefix", prefix}, quiet);
    ASSERT_EQ(install.waitExit(60000), std::optional<int>(0)) << TempFolder::read(root.file("install.err"));

    const std::string data = prefix + "/share/kelvara";
    const std::string program = prefix + "/bin/kelvara-piano";
    ASSERT_TRUE(TempFolder::exists(program));
    ASSERT_TRUE(TempFolder::exists(data + "/Help/" + helpName));
    ASSERT_TRUE(TempFolder::exists(data + "/styles.cfg"));
    EXPECT_FALSE(TempFolder::exists(prefix + "/bin/styles.cfg")) << "the styles must come from the data folder";
    std::string entry = TempFolder::read(prefix + "/share/applications/" KELVARA_APP_ID ".desktop");
    // No line end after the program name here, so arguments may follow it; the Icon and Name lines
    // must match whole.
    EXPECT_NE(entry.find("\nExec=kelvara-piano"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=kelvara-piano\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nName=Kelvara Virtual Piano Keyboard\n"), std::string::npos) << entry;
    EXPECT_TRUE(TempFolder::exists(prefix + "/share/icons/hicolor/scalable/apps/kelvara-piano.svg"));
    EXPECT_TRUE(TempFolder::exists(prefix + "/share/metainfo/" KELVARA_APP_ID ".metainfo.xml"));

    // The user: not allowed to write beside the program.
    std::optional<uid_t> user;
    const std::string home = root.file("home");
    fs::create_directories(home);
    // Root ignores permission bits, so removing write permission would prove nothing; the program
    // runs under another user id instead, which then needs to own its home.
    if (geteuid() == 0) {
        user = unprivileged;
        ASSERT_EQ(chown(home.c_str(), unprivileged, unprivileged), 0);
    } else {
        chmod((prefix + "/bin").c_str(), 0555);
    }

    // The desktop's opener stands in for the real one and notes what it got.
    const std::string fakeBin = root.file("fakebin");
    fs::create_directories(fakeBin);
    // Each argument goes on a line of its own, so a help path split at its spaces would show up as
    // several lines.
    TempFolder::write(fakeBin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/opened.txt\"\n");
    chmod((fakeBin + "/xdg-open").c_str(), 0755);

    // Set before the program starts, since inotify reports only what happens after the watch is
    // added.
    OpenWatch styles(data + "/styles.cfg");
    PianoSession piano;
    ASSERT_TRUE(piano.x.ready());
    piano.home = home;
    ASSERT_TRUE(piano.start({{"JACK_DEFAULT_SERVER", "kelvara-absent-server"},
                             {"SDL_AUDIODRIVER", "none"},
                             {"PATH", fakeBin + ":/usr/bin:/bin"}},
                            program, user));
    ASSERT_TRUE(piano.waitForMainWindow()) << piano.output();
    EXPECT_GE(styles.opens(), 1) << "styles.cfg was not read from the data folder";

    // "Help..." is the main menu's fourth item.
    piano.clickAt(pianoLabelX, labelY);
    std::optional<WindowInfo> menu = piano.waitForPopup(3000);
    ASSERT_TRUE(menu.has_value()) << "the Piano menu did not open";
    // The offset is 3 * 20 + 11 = 71, inside the fourth row, which spans 60 to 79.
    piano.x.click(menu->x + 30, menu->y + 3 * menuRow + 11);
    std::string opened;
    // The shell creates the file before printf fills it, so the wait is for content, not for
    // existence.
    waitUntil([&] { return !(opened = TempFolder::read(home + "/opened.txt")).empty(); }, 5000);
    EXPECT_EQ(opened, data + "/Help/" + helpName + "\n");

    piano.x.tap(XK_F1);
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    EXPECT_EQ(piano.output(), "");
    // Checked after the exit, so options saved while quitting are covered too.
    EXPECT_FALSE(TempFolder::exists(prefix + "/bin/options.cfg"));
    std::string options = TempFolder::read(home + "/.config/kelvara/options.cfg");
    EXPECT_NE(options.find("showKeyAssignment=true\r\n"), std::string::npos) << options;
}

} // namespace
