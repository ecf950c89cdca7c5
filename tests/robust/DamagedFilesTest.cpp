// options.cfg and styles.cfg that went wrong: a folder, unreadable, binary
// garbage, 100 MB long, made of 1 MB lines, a named pipe; and a program
// folder that cannot be written. In every case the whole program starts,
// plays a key and ends on Esc as usual, and what is left in options.cfg is
// either what was there or a good options file, never a damaged one.
#include "app/AppFixture.h"
#include "app/SettingsFiles.h"
#include "platform/Files.h"
#include "platform/Keys.h"
#include "platform/MidiDevices.h"
#include "windows/Wselector.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace apptest;
namespace fs = std::filesystem;

namespace {

constexpr uint16_t vkEscape = plat::vk::Escape;

// The dark scheme and the key labels: a file read shows in the options.
const std::string goodOptions = "<Kelvara Options>\r\nmidiDevice=-1\r\nshowKeyAssignment=true\r\n"
                                "whiteModel=false\r\n</Kelvara Options>\r\n";

// The five lines as the program writes them, each value in its form.
bool isGoodOptionsFile(const std::string& bytes)
{
    const std::string head = "<Kelvara Options>\r\nmidiDevice=";
    if (bytes.compare(0, head.size(), head) != 0)
        return false;
    size_t i = head.size();
    if (i < bytes.size() && bytes[i] == '-')
        ++i;
    const size_t digits = i;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9')
        ++i;
    if (i == digits)
        return false;
    const std::string rest = bytes.substr(i);
    for (const std::string labels : {"true", "false"})
        for (const std::string white : {"true", "false"})
            if (rest == "\r\nshowKeyAssignment=" + labels + "\r\nwhiteModel=" + white + "\r\n</Kelvara Options>\r\n")
                return true;
    return false;
}

// As root, file permissions only hold once the capabilities that override
// them are set aside; they are taken back at the end of the scope.
class WithoutPermissionOverride {
  public:
    WithoutPermissionOverride()
    {
#ifdef __linux__
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[0].effective &= ~(1u << cap);
        changed_ = syscall(SYS_capset, &header_, reduced) == 0;
#endif
    }
    ~WithoutPermissionOverride()
    {
#ifdef __linux__
        if (changed_)
            syscall(SYS_capset, &header_, saved_);
#endif
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

  private:
#ifdef __linux__
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
#endif
};

std::string garbage(size_t n)
{
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Lines of `lineBytes` bytes each (line break included) up to about `total`.
std::string manyLines(size_t total, size_t lineBytes)
{
    std::string line(lineBytes - 2, 'x');
    line += "\r\n";
    std::string s;
    s.reserve(total + lineBytes);
    while (s.size() < total)
        s += line;
    return s;
}

enum class Damage { Folder, Unreadable, Garbage, HundredMegabytes, MegabyteLines, EmptyLines, NamedPipe };

struct DamageCase {
    const char* name;
    const char* file; // options.cfg or styles.cfg
    Damage damage;
    bool read; // the program reads what it can of it
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

const DamageCase damageCases[] = {
    {"OptionsFolder", "options.cfg", Damage::Folder, false},
    {"OptionsUnreadable", "options.cfg", Damage::Unreadable, false},
    {"OptionsGarbage", "options.cfg", Damage::Garbage, true},
    {"Options100MB", "options.cfg", Damage::HundredMegabytes, false},
    {"OptionsMegabyteLines", "options.cfg", Damage::MegabyteLines, false},
    {"OptionsNamedPipe", "options.cfg", Damage::NamedPipe, false},
    {"StylesFolder", "styles.cfg", Damage::Folder, false},
    {"StylesUnreadable", "styles.cfg", Damage::Unreadable, false},
    {"StylesGarbage", "styles.cfg", Damage::Garbage, true},
    {"Styles100MB", "styles.cfg", Damage::HundredMegabytes, false},
    {"StylesMegabyteLines", "styles.cfg", Damage::MegabyteLines, false},
    {"StylesMegabyteOfEmptyLines", "styles.cfg", Damage::EmptyLines, true},
    {"StylesNamedPipe", "styles.cfg", Damage::NamedPipe, false},
};

// The program's folder as an ordinary user has it, also when the tests run
// as root.
class FileTest : public AppTest {
  protected:
    void SetUp() override
    {
        AppTest::SetUp();
        asUser.emplace();
    }

    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        asUser.reset();
        AppTest::TearDown();
    }

    // Starts the program, plays A, ends on Esc; true when A sounded and ended.
    bool playsAndEnds()
    {
        start();
        headless::postKeyDown(running, 'A');
        headless::postKeyUp(running + 50, 'A');
        headless::postKeyDown(running + 100, vkEscape);
        program->run();
        const std::vector<Msg> s = sent();
        const bool played = std::find(s.begin(), s.end(), noteOn(32)) != s.end() &&
                            std::find(s.begin(), s.end(), noteOff(32)) != s.end();
        return played && !Fmain->visible();
    }

    std::optional<WithoutPermissionOverride> asUser;
};

class DamagedFile : public FileTest, public ::testing::WithParamInterface<DamageCase> {
  protected:
    // The file as it goes wrong. Where it still has its header, it asks for
    // something else than the defaults, so a read of it would show.
    void damage(const fs::path& path, Damage d, bool options)
    {
        const std::string header = options ? "<Kelvara Options>\r\n" : "<Vorelin Base Styles>\r\n<arp0>\r\n";
        const std::string keys = options ? "whiteModel=false\r\n</Kelvara Options>\r\n"
                                         : "name=Read\r\n</arp0>\r\n</Vorelin Base Styles>\r\n";
        switch (d) {
        case Damage::Folder:
            fs::create_directories(path / "inside");
            break;
        case Damage::Unreadable:
            write(path, header + keys);
            fs::permissions(path, fs::perms::none);
            if (std::FILE* f = std::fopen(path.string().c_str(), "rb")) {
                std::fclose(f);
                GTEST_SKIP() << "files cannot be made unreadable here";
            }
            break;
        case Damage::Garbage:
            write(path, header + garbage(4096) + "\r\n" + keys);
            break;
        case Damage::HundredMegabytes:
            // 100 MB of zero bytes between the header and the keys, as a
            // file with a hole: no time spent writing them.
            write(path, header);
            fs::resize_file(path, header.size() + 100'000'000);
            std::ofstream(path, std::ios::binary | std::ios::app) << "\r\n" << keys;
            break;
        case Damage::EmptyLines:
            // A million empty lines in one section, just within the size
            // that is read: taken out of the file in one piece, not grown
            // line by line (which took minutes).
            write(path, header + std::string(1'000'000, '\n') + keys);
            break;
        case Damage::MegabyteLines:
            write(path, header + manyLines(3'000'000, 1'000'000) + keys);
            break;
        case Damage::NamedPipe:
#ifdef _WIN32
            GTEST_SKIP() << "no named pipes in the file system here";
#else
            ASSERT_EQ(::mkfifo(path.string().c_str(), 0644), 0);
#endif
            break;
        }
    }

    static void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_P(DamagedFile, ProgramRunsOnDefaultsAndLeavesNoDamagedOptions)
{
    const DamageCase& c = GetParam();
    const bool optionsDamaged = std::string(c.file) == "options.cfg";
    if (!optionsDamaged)
        writeOptions(goodOptions);
    damage(folder / c.file, c.damage, optionsDamaged);
    if (HasFatalFailure() || IsSkipped())
        return;

    ASSERT_TRUE(playsAndEnds());
    // The damaged file asks for the dark scheme and names the first pattern
    // "Read": it shows only where the file was read.
    if (optionsDamaged) {
        EXPECT_EQ(program->options.whiteModel, !c.read);
    } else {
        EXPECT_FALSE(program->options.whiteModel); // the good options were read
        EXPECT_EQ(program->styles.arpeggioStyles[0].name, c.read ? "Read" : "");
    }
    finish();

    const fs::path options = folder / "options.cfg";
    EXPECT_FALSE(fs::exists(folder / "options.cfg.tmp"));
    if (c.damage == Damage::Folder && optionsDamaged) {
        EXPECT_TRUE(fs::is_directory(options)); // could not be replaced: left as it was
    } else if (optionsDamaged) {
        EXPECT_TRUE(isGoodOptionsFile(optionsFile())) << optionsFile().substr(0, 200);
    } else {
        EXPECT_EQ(optionsFile(), goodOptions);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::ValuesIn(damageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A folder that cannot be written: the options there are read and left as
// they are, or, when the user has a configuration folder, kept there.
class ReadOnlyFolder : public FileTest {
  protected:
    void makeReadOnly()
    {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        if (plat::isFolderWritable(folder.string()))
            GTEST_SKIP() << "folders cannot be made read-only here";
    }
};

TEST_F(ReadOnlyFolder, OptionsFileThereIsReadAndLeftAsItWas)
{
    writeOptions(goodOptions);
    makeReadOnly();
    if (IsSkipped())
        return;
    ASSERT_TRUE(playsAndEnds());
    EXPECT_FALSE(program->options.whiteModel);
    program->options.whiteModel = true; // a change that cannot be saved
    finish();
    EXPECT_EQ(optionsFile(), goodOptions);
    EXPECT_FALSE(fs::exists(folder / "options.cfg.tmp"));
}

TEST_F(ReadOnlyFolder, OptionsAreKeptInTheUserFolderInstead)
{
    writeOptions(goodOptions);
    const fs::path config = folder / "config" / "kelvara";
    fs::create_directories(config);
    headless::setUserConfigFolder(config.string());
    makeReadOnly();
    if (IsSkipped())
        return;
    ASSERT_TRUE(playsAndEnds());
    program->options.showKeyAssignment = true;
    finish();
    EXPECT_EQ(optionsFile(), goodOptions);
    std::ifstream in(config / "options.cfg", std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(isGoodOptionsFile(kept)) << kept;
    EXPECT_NE(kept.find("showKeyAssignment=true"), std::string::npos);
}

// A damaged file can store a device index of any size: the mapper opens, the
// output menu marks it as the device that plays, and the index is written
// back as it was read.
TEST_F(FileTest, DeviceIndexBeyondEveryNumberOpensTheMapperAndTheOutputMenu)
{
    writeOptions("<Kelvara Options>\r\nmidiDevice=99999999999\r\n</Kelvara Options>\r\n");
    headless::setMidiDevices({"Loop Port"});
    std::vector<std::string> items;
    headless::postCall(running, [this] {
        const TRect r = program->synth.labelRects.at(1);
        headless::postMouseDown(headless::now(), Fmain, plat::MouseButton::Left, (r.Left + r.Right) / 2,
                                (r.Top + r.Bottom) / 2, plat::ssLeft);
    });
    headless::postCall(running + 50, [&] {
        for (const AnsiString& item : Fselector->items)
            items.push_back(item);
    });
    headless::postKeyDown(running + 60, 'Q'); // closes the menu
    headless::postMouseUp(running + 70, Fmain, plat::MouseButton::Left, 0, 0);
    ASSERT_TRUE(playsAndEnds());
    EXPECT_EQ(items, (std::vector<std::string>{"#Midi Mapper", "Loop Port"}));
    ASSERT_FALSE(headless::midiLog().empty());
    EXPECT_EQ(headless::midiLog().front().device, plat::midiMapperId);
    finish();
    EXPECT_NE(optionsFile().find("midiDevice=2147483647\r\n"), std::string::npos);
}
