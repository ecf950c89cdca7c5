// kelvara-latency: measures what a key press costs between the X server and
// a JACK MIDI input, and what a running program costs when it is idle.
//
//   kelvara-latency measure [options] -- PROGRAM [ARGS...]
//   kelvara-latency compare OURS.results REFERENCE.results [FLOOR.results]
//   kelvara-latency floor-client KEYSYM
//   kelvara-latency through [options]     MIDI in -> out through a program
//   kelvara-latency midi-floor            the floor for it
//
// It needs a running X server with a window manager ($DISPLAY) and a running
// JACK server (JACK_DEFAULT_SERVER); run.sh beside this file sets up both.
#include "Compare.h"
#include "FloorClient.h"
#include "Measure.h"
#include "MidiThrough.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Goes to stderr, so that figures redirected from stdout stay free of it. Callers follow it with
// status 2.
void usage()
{
    std::fputs("usage: kelvara-latency measure [options] -- PROGRAM [ARGS...]\n"
               "       kelvara-latency compare OURS.results REFERENCE.results [FLOOR.results]\n"
               "       kelvara-latency floor-client KEYSYM   (a bare X window that plays note 60 on\n"
               "                                            JACK port latency-floor:out)\n"
               "measure options:\n"
               "  --label NAME          name printed with the figures\n"
               "  --results FILE        write the figures as key=value lines\n"
               "  --log FILE            the program's own output\n"
               "  --options-dir DIR     write DIR/options.cfg choosing --device first\n"
               "  --device jack|mapper  the recorder's JACK input or the built-in synthesiser\n"
               "  --startup             time the splash and the main window from exec\n"
               "  --main-size WxH       the main window's laid-out size (default: any window)\n"
               "  --settle-ms N         wait after the main window shows (1000)\n"
               "  --idle-seconds N      idle sampling time, 0 to skip (10)\n"
               "  --menu-idle-seconds N idle sampling with the pop-up menu open, 0 to skip (0)\n"
               "  --menu-at X,Y         the main window's point that opens the menu (72,29)\n"
               "  --connect-output PORT connect this JACK output to the recorder\n"
               "  --key KEYSYM --note N --presses N (r, 60, 200; 0 presses to skip)\n"
               "  --seed N              for the gaps between presses (1)\n"
               "  --quit-key KEYSYM     key that ends the program (default: SIGTERM)\n"
               "       kelvara-latency through --label NAME --in PORT --out PORT [--results FILE]\n"
               "                [--notes N] [--burst N] [--seed N] [--pid PID --idle-seconds N --window WxH]\n"
               "       kelvara-latency midi-floor   (midi-floor:in -> thread -> midi-floor:out)\n",
               stderr);
}

bool parseSize(const char* text, int32_t& w, int32_t& h)
{
    // Both numbers must be read: "980x290" gives 980 and 290, while "980" alone fails. The first
    // may already be stored by then, so callers must not use the pair after a failure.
    return std::sscanf(text, "%dx%d", &w, &h) == 2;
}

// Reads the words after "measure" in two stages: options up to "--", then the program and its
// arguments. Any option it cannot accept ends in the usage text and status 2, before anything is
// started.
int measureCommand(int argc, char** argv)
{
    MeasureOptions o;
    // Words 0 and 1 are the tool's name and the subcommand. The index lives outside the loop
    // because the command is collected from where the options stop.
    int i = 2;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            // Steps past the separator, so that it does not become the program's name.
            ++i;
            break;
        }
        bool hasValue = i + 1 < argc;
        const char* v = hasValue ? argv[i + 1] : "";
        // The one option without a value is handled before the check for a missing value;
        // otherwise it would swallow the word after it.
        if (a == "--startup") {
            o.watchStartup = true;
            continue;
        }
        if (!hasValue) {
            usage();
            return 2;
        }
        // The value is consumed here, once for all the branches below. Branches that also parse it
        // carry the parse in their condition, so a malformed size or point falls through to the
        // usage text.
        ++i;
        if (a == "--label")
            o.label = v;
        else if (a == "--results")
            o.resultsPath = v;
        else if (a == "--log")
            o.logPath = v;
        else if (a == "--options-dir")
            o.optionsDir = v;
        else if (a == "--device")
            o.device = v;
        else if (a == "--main-size" && parseSize(v, o.mainWidth, o.mainHeight))
            continue;
        else if (a == "--settle-ms")
            o.settleMs = std::atoi(v);
        else if (a == "--idle-seconds")
            o.idleSeconds = std::atoi(v);
        else if (a == "--menu-idle-seconds")
            o.menuIdleSeconds = std::atoi(v);
        else if (a == "--menu-at" && std::sscanf(v, "%d,%d", &o.menuX, &o.menuY) == 2)
            ;
        else if (a == "--connect-output")
            o.connectOutput = v;
        else if (a == "--key")
            o.keysym = v;
        else if (a == "--note")
            o.note = std::atoi(v);
        else if (a == "--presses")
            o.presses = std::atoi(v);
        else if (a == "--seed")
            o.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        else if (a == "--quit-key")
            o.quitKeysym = v;
        else {
            usage();
            return 2;
        }
    }
    // Taken over unchanged, so the program's own arguments may look like options of this tool.
    // Without a "--" the index has already reached the end and the command stays empty, which is
    // refused below.
    for (; i < argc; ++i)
        o.command.emplace_back(argv[i]);
    // The device name is checked here, so a misspelt one is refused before the run begins.
    if (o.command.empty() || (o.device != "jack" && o.device != "mapper")) {
        usage();
        return 2;
    }
    return runMeasure(o);
}

// Every option of this subcommand takes a value, so the words are read in pairs. With "through
// --in A --out B" there are six words and the pairs start at 2 and 4.
int throughCommand(int argc, char** argv)
{
    ThroughOptions o;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--label")
            o.label = v;
        else if (a == "--results")
            o.resultsPath = v;
        else if (a == "--in")
            o.input = v;
        else if (a == "--out")
            o.output = v;
        else if (a == "--notes")
            o.notes = std::atoi(v);
        else if (a == "--burst")
            o.burst = std::atoi(v);
        else if (a == "--seed")
            o.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        else if (a == "--pid")
            o.pid = std::atoi(v);
        else if (a == "--idle-seconds")
            o.idleSeconds = std::atoi(v);
        else if (a == "--window" && parseSize(v, o.windowWidth, o.windowHeight))
            continue;
        else {
            usage();
            return 2;
        }
    }
    // The two ports have no usable default; the remaining options may be left out.
    if (o.input.empty() || o.output.empty()) {
        usage();
        return 2;
    }
    return runThrough(o);
}

} // namespace

// The subcommand's result becomes the exit status. Status 2 is also what the two option parsers
// return for a bad command line.
int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "measure") == 0)
        return measureCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "through") == 0)
        return throughCommand(argc, argv);
    // The subcommands without options need an exact word count, so a surplus word leads to the
    // usage text instead of being ignored.
    if (argc == 2 && std::strcmp(argv[1], "midi-floor") == 0)
        return runMidiFloor();
    if (argc == 3 && std::strcmp(argv[1], "floor-client") == 0)
        return runFloorClient(argv[2]);
    // The third results file is optional, and an empty path stands for its absence.
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "compare") == 0)
        return printComparison(argv[2], argv[3], argc == 5 ? argv[4] : "");
    usage();
    return 2;
}
