// kelvara-snapshot: the program run on the headless backend, from a first
// start (no options file) through the splash, and the main window's picture
// written as a PNG file.
//
//   kelvara-snapshot OUT.png [--dark] [--labels] [--shift 0|12|24] [--keys 12,16,19]
//
// --dark the dark scheme; --labels the computer-key labels on; --shift the
// upper-row shift (as F5, F6, F7); --keys piano keys held down, by index.
#include "app/Program.h"
#include "app/Wmain.h"
#include "gfx/Limage.h"
#include "gfx/PngFile.h"
#include "platform/headless/Headless.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Request {
    std::string out;
    bool dark = false;
    bool labels = false;
    int shift = 0;
    std::vector<int> keys;
};

int usage()
{
    std::fprintf(stderr, "usage: kelvara-snapshot OUT.png [--dark] [--labels] [--shift 0|12|24] [--keys 12,16,19]\n");
    return 2;
}

bool parseKeys(const std::string& list, std::vector<int>& keys)
{
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = list.find(',', at);
        const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        const long k = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || k < 0 || k > 72)
            return false;
        keys.push_back(static_cast<int>(k));
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
    return false;
}

bool parse(int argc, char** argv, Request& r)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dark") {
            r.dark = true;
        } else if (a == "--labels") {
            r.labels = true;
        } else if (a == "--shift" && i + 1 < argc) {
            const std::string s = argv[++i];
            if (s != "0" && s != "12" && s != "24")
                return false;
            r.shift = std::stoi(s);
        } else if (a == "--keys" && i + 1 < argc) {
            if (!parseKeys(argv[++i], r.keys))
                return false;
        } else if (!a.empty() && a[0] != '-' && r.out.empty()) {
            r.out = a;
        } else {
            return false;
        }
    }
    return !r.out.empty();
}

bool saveWindow(const plat::Form& form, const std::string& path)
{
    const PixelSurface* s = form.surface();
    Limage copy;
    if (!copy.create(s->width, s->height))
        return false;
    copy.canvas().draw(0, 0, *s);
    return savePng(copy, path);
}

} // namespace

int main(int argc, char** argv)
{
    Request request;
    if (!parse(argc, argv, request))
        return usage();

    // A folder of its own, so the run starts without an options file and
    // the one it writes at the end goes nowhere that matters.
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kelvara-snapshot-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(folder, ec);
    headless::reset();
    headless::setProgramFolder(folder.string());

    bool saved = false;
    {
        Program program;
        program.options.whiteModel = !request.dark;
        program.options.showKeyAssignment = request.labels;
        program.createForms();
        // Long after the splash (about two seconds) has gone.
        headless::postCall(5000, [&] {
            MidiSynth& synth = program.synth;
            if (request.shift != 0) {
                const int32_t fkey = request.shift == 12 ? 117 : 118;
                synth.keyDown(fkey);
                synth.keyUp(fkey);
            }
            for (int k : request.keys)
                synth.pianoKey(k, false, false);
            saved = saveWindow(*Fmain, request.out);
            synth.quitRequest = true;
        });
        program.run();
    }
    fs::remove_all(folder, ec);
    if (!saved) {
        std::fprintf(stderr, "kelvara-snapshot: could not write %s\n", request.out.c_str());
        return 1;
    }
    return 0;
}
