/*
 * Decides from the arguments alone whether the process should end early. Nothing here exits by
 * itself: text goes to the streams the caller passes in, and the return value tells it what to do.
 */
#include "app/CommandLine.h"

#include <string>

#ifndef KELVARA_VERSION_TEXT
// Fallback for a build that defines no version text.
#define KELVARA_VERSION_TEXT "0"
#endif

namespace {

constexpr const char* programName = "kelvara-piano";

constexpr const char* helpText = "Usage: kelvara-piano [--help | --version]\n"
                                 "A virtual piano keyboard: play a drawn 73-key piano with the computer\n"
                                 "keyboard and the mouse, on the built-in synthesiser or any MIDI output.\n"
                                 "\n"
                                 "  --help     print this text and exit\n"
                                 "  --version  print the version and exit\n"
                                 "\n"
                                 "Settings are kept in options.cfg beside the program, or in\n"
                                 "$XDG_CONFIG_HOME/kelvara/ (~/.config/kelvara/) when that folder cannot\n"
                                 "be written. KELVARA_SOUNDFONT names a SoundFont for the built-in\n"
                                 "synthesiser.\n";

} // namespace

int commandLineExit(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    // Covers an argc of 0 as well as the bare program name, so argv[1] is read only when it
    // exists.
    if (argc <= 1)
        return -1;
    const std::string first = argv[1];
    // The match is exact and the option must stand alone: "--Help" or "--help x" falls through to
    // the error.
    if (argc == 2 && first == "--help") {
        out << helpText;
        return 0;
    }
    if (argc == 2 && first == "--version") {
        out << programName << ' ' << KELVARA_VERSION_TEXT << '\n';
        return 0;
    }
    // The first argument that is not understood: --help followed by more is
    // a mistake too.
    const std::string wrong = first == "--help" || first == "--version" ? std::string(argv[2]) : first;
    // An option on its own has already returned, so argv[2] exists whenever it is picked above:
    // "--help x" reports 'x', and "x --help" also reports 'x'.
    err << programName << ": unknown argument '" << wrong << "' (try --help)\n";
    return 2;
}
