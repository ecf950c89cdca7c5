#pragma once
// The whole program on the headless backend: a fresh desktop, a program
// folder of its own (so options.cfg starts absent), the process-wide
// objects and the four windows. Tests either call the engine directly after
// layOut(), or script input on the manual clock and run the main loop.
#include "app/Program.h"
#include "app/Wmain.h"
#include "platform/Form.h"
#include "platform/headless/Headless.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace apptest {

// One channel message as the device received it.
struct Msg {
    uint8_t status, data1, data2;
    bool operator==(const Msg& o) const { return status == o.status && data1 == o.data1 && data2 == o.data2; }
};

inline std::ostream& operator<<(std::ostream& os, const Msg& m)
{
    return os << "(" << std::hex << int(m.status) << " " << std::dec << int(m.data1) << " " << int(m.data2) << ")";
}

inline Msg noteOn(int pitch)
{
    return {0x90, uint8_t(pitch), 100};
}
inline Msg noteOff(int pitch)
{
    return {0x90, uint8_t(pitch), 0};
}
inline Msg sustain(bool on)
{
    return {0xB0, 64, uint8_t(on ? 127 : 0)};
}

// Channel messages since the log was last cleared.
inline std::vector<Msg> sent()
{
    std::vector<Msg> out;
    for (const headless::MidiRecord& r : headless::midiLog())
        if (r.op == headless::MidiOp::Short)
            out.push_back({r.status(), r.data1(), r.data2()});
    return out;
}

// The time of the first channel message equal to m, or -1.
inline int64_t timeOf(const Msg& m)
{
    for (const headless::MidiRecord& r : headless::midiLog())
        if (r.op == headless::MidiOp::Short && Msg{r.status(), r.data1(), r.data2()} == m)
            return r.time;
    return -1;
}

// The window picture's colour at (x, y) as 0x00BBGGRR.
inline TColor windowPixel(const plat::Form& form, int32_t x, int32_t y)
{
    return at(*form.surface(), x, y);
}

inline TColor rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        headless::reset();
        static int serial = 0;
        folder = std::filesystem::temp_directory_path() /
                 ("kelvara-app-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(folder);
        headless::setProgramFolder(folder.string());
    }

    void TearDown() override
    {
        program.reset();
        headless::reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Builds the process-wide objects; options.cfg is read now.
    Program& start()
    {
        program = std::make_unique<Program>();
        return *program;
    }

    // The program with its windows, laid out as the main loop does after the
    // splash, but driven by direct calls: no timer, no loop.
    MidiSynth& layOut()
    {
        if (!program)
            start();
        program->createForms();
        Fmain->stopTimer();
        Fmain->show();
        program->synth.buildLayout(Fmain);
        program->synth.drawKeyboard(false);
        Fmain->FormPaint();
        headless::clearMidiLog();
        return program->synth;
    }

    // Ends the program as the process would: the options are written now.
    void finish() { program.reset(); }

    void writeOptions(const std::string& text) { std::ofstream(folder / "options.cfg", std::ios::binary) << text; }

    std::string optionsFile() const
    {
        std::ifstream in(folder / "options.cfg", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // After start-up on the manual clock: the splash has closed by then.
    static constexpr uint32_t running = 5000;

    std::filesystem::path folder;
    std::unique_ptr<Program> program;
};

} // namespace apptest
