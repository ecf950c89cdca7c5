// What only the headless backend has: its manual clock, its recording MIDI
// devices, input scripted at moments of that clock, the test controls of the
// focus and the recording of what is presented. What every backend does
// alike is the platform contract's (contract/PlatformContract.cpp), which
// platform_contract_tests runs on this backend.
#include "platform/headless/Headless.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Form.h"
#include "platform/MidiDevices.h"
#include "platform/Time.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <vector>

namespace {

struct RecordingForm : plat::Form {
    RecordingForm() : plat::Form(plat::FormKind::Main) {}
    std::vector<std::string> seen;
    void FormKeyDown(uint16_t& key, plat::ShiftState) override { seen.push_back("down " + std::to_string(key)); }
    void FormKeyUp(uint16_t& key, plat::ShiftState) override { seen.push_back("up " + std::to_string(key)); }
    void FormMouseDown(plat::MouseButton, plat::ShiftState, int32_t x, int32_t y) override
    {
        seen.push_back("press " + std::to_string(x) + "," + std::to_string(y));
    }
    void FormDeactivate() override { seen.push_back("deactivate"); }
    void timerTimer() override { seen.push_back("timer " + std::to_string(plat::timeGetTime())); }
    void FormPaint() override { seen.push_back("paint"); }
};

class Headless : public ::testing::Test {
  protected:
    void SetUp() override { headless::reset(); }
};

TEST_F(Headless, ClockMovesOnlyBySleepAndWaits)
{
    EXPECT_EQ(plat::timeGetTime(), 0u);
    plat::Sleep(7);
    EXPECT_EQ(plat::timeGetTime(), 7u);
    EXPECT_FALSE(plat::waitForInput(3));
    EXPECT_EQ(plat::timeGetTime(), 10u);
    // A wait ends early when input is due.
    headless::postKeyDown(12, 'A');
    EXPECT_TRUE(plat::waitForInput(50));
    EXPECT_EQ(plat::timeGetTime(), 12u);
}

TEST_F(Headless, ClockWrapsAsUnsigned)
{
    headless::setNow(0xFFFFFFFEu);
    plat::Sleep(5);
    EXPECT_EQ(plat::timeGetTime(), 3u);
    EXPECT_EQ(plat::timeGetTime() - 0xFFFFFFFEu, 5u);
}

TEST_F(Headless, MidiDevicesRecordEveryMessageWithItsTime)
{
    headless::setMidiDevices({"Synth A", "Synth B"});
    headless::setDeviceQueryFails(1, true);
    AnsiString name;
    EXPECT_EQ(plat::midiOutNumDevs(), 2);
    EXPECT_TRUE(plat::midiOutDeviceName(0, name));
    EXPECT_EQ(name, "Synth A");
    EXPECT_FALSE(plat::midiOutDeviceName(1, name));
    EXPECT_FALSE(plat::midiOutDeviceName(2, name));

    plat::MidiHandle h = 0;
    ASSERT_EQ(plat::midiOutOpen(h, 0), 0u);
    plat::Sleep(4);
    plat::midiOutShortMsg(h, 0x643C90);
    plat::midiOutReset(h);
    plat::midiOutClose(h);
    EXPECT_NE(plat::midiOutShortMsg(h, 0x003C90), 0u); // closed handle: refused, not recorded

    const auto& log = headless::midiLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].op, headless::MidiOp::Open);
    EXPECT_EQ(log[1].op, headless::MidiOp::Short);
    EXPECT_EQ(log[1].time, 4u);
    EXPECT_EQ(log[1].status(), 0x90);
    EXPECT_EQ(log[1].data1(), 60);
    EXPECT_EQ(log[1].data2(), 100);
    EXPECT_EQ(log[2].op, headless::MidiOp::Reset);
    EXPECT_EQ(log[3].op, headless::MidiOp::Close);
    EXPECT_EQ(headless::openDeviceCount(), 0);
}

TEST_F(Headless, OpenFailuresAndBadIds)
{
    headless::setMidiDevices({"Only"});
    plat::MidiHandle h = 0;
    EXPECT_NE(plat::midiOutOpen(h, 1), 0u);
    EXPECT_EQ(h, 0);
    headless::setOpenFails(-1, true);
    EXPECT_NE(plat::midiOutOpen(h, -1), 0u);
    headless::setOpenFails(-1, false);
    EXPECT_EQ(plat::midiOutOpen(h, -1), 0u);
    EXPECT_EQ(headless::midiLog().back().device, -1);
}

TEST_F(Headless, ScriptedInputArrivesInOrderOnceDue)
{
    RecordingForm form;
    form.show();
    plat::processMessages(); // first paint
    form.seen.clear();
    headless::postKeyDown(5, 'R');
    headless::postMouseDown(5, &form, plat::MouseButton::Left, 10, 20);
    headless::postKeyUp(2, 'R');
    plat::processMessages(); // clock 0: nothing due
    EXPECT_TRUE(form.seen.empty());
    headless::advance(5);
    plat::processMessages();
    EXPECT_EQ(form.seen, (std::vector<std::string>{"up 82", "down 82", "press 10,20"}));
}

// The application's focus as a test control: while it is away keys reach no
// form, and when it comes back the main window has it. (How the focus loss
// and its debounce look to the program is the platform contract's.)
TEST_F(Headless, ApplicationFocusControlDropsKeysAndGivesTheFocusBackToTheMainWindow)
{
    RecordingForm form;
    form.show();
    plat::processMessages();
    form.seen.clear();
    headless::setApplicationActive(false);
    EXPECT_EQ(headless::focusedForm(), nullptr);
    headless::postKeyDown(0, 'A');
    plat::processMessages();
    EXPECT_EQ(form.seen, (std::vector<std::string>{"deactivate"}));
    EXPECT_EQ(headless::pendingEvents(), 0) << "dropped, not kept for later";
    headless::setApplicationActive(true);
    EXPECT_TRUE(form.active());
}

// Presenting records its rectangles in the window's pixels, whole after a
// new size and clipped to the picture (what the screen then shows is the
// platform contract's).
TEST_F(Headless, PresentedRectanglesAreRecordedClippedToThePicture)
{
    RecordingForm form;
    form.show();
    plat::processMessages();
    headless::takePresented(&form);
    form.setClientSize(980, 290);
    plat::processMessages();
    auto presented = headless::takePresented(&form);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0], (TRect{0, 0, 980, 290}));
    form.markDirty({-5, 10, 20, 400});
    plat::processMessages();
    presented = headless::takePresented(&form);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0], (TRect{0, 10, 20, 290}));
}

// The data files (styles.cfg, the help page) have one rule on every backend:
// the program folder's copy, else the installed data folder's, and only a
// plain file counts.
TEST_F(Headless, DataFilesAreFoundBesideTheProgramElseInTheInstalledFolder)
{
    TempFolder program("program"), data("data");
    headless::setProgramFolder(program.path());
    const AnsiString page = plat::joinPath("Help", "Page.html");
    std::filesystem::create_directories(std::filesystem::path(program.path()) / "Help");
    std::filesystem::create_directories(std::filesystem::path(data.path()) / "Help");
    struct Case {
        const char* what;
        bool beside, installed, dataFolderKnown;
        const char* expected; // "beside", "installed" or "" for none
    };
    const Case cases[] = {
        {"both", true, true, true, "beside"},
        {"only installed", false, true, true, "installed"},
        {"only beside", true, false, true, "beside"},
        {"neither", false, false, true, ""},
        {"no installed folder", false, true, false, ""},
    };
    for (const Case& c : cases) {
        for (const AnsiString& name : {AnsiString("styles.cfg"), page}) {
            std::filesystem::remove(plat::joinPath(program.path(), name));
            std::filesystem::remove(plat::joinPath(data.path(), name));
            if (c.beside) {
                ASSERT_TRUE(TempFolder::write(plat::joinPath(program.path(), name), "x"));
            }
            if (c.installed) {
                ASSERT_TRUE(TempFolder::write(plat::joinPath(data.path(), name), "x"));
            }
            headless::setInstalledDataFolder(c.dataFolderKnown ? data.path() : "");
            const AnsiString expected = c.expected == std::string("beside")      ? plat::joinPath(program.path(), name)
                                        : c.expected == std::string("installed") ? plat::joinPath(data.path(), name)
                                                                                 : AnsiString();
            EXPECT_EQ(plat::findDataFile(name), expected) << c.what << ": " << name;
        }
    }

    // A folder of the file's name beside the program is no file: the
    // installed copy is found past it.
    headless::setInstalledDataFolder(data.path());
    ASSERT_TRUE(TempFolder::write(plat::joinPath(data.path(), "styles.cfg"), "x"));
    std::filesystem::remove(plat::joinPath(program.path(), "styles.cfg"));
    std::filesystem::create_directories(std::filesystem::path(program.path()) / "styles.cfg");
    EXPECT_EQ(plat::findDataFile("styles.cfg"), plat::joinPath(data.path(), "styles.cfg"));
}

} // namespace
