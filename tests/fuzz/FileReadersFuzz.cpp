// Arbitrary bytes as options.cfg and as styles.cfg. Reading must neither
// crash, hang nor leak, and options written back must read back the same.
#include "app/Options.h"
#include "midi/StyleLibrary.h"
#include "platform/headless/Headless.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path scratchPath()
{
    return std::filesystem::temp_directory_path() / ("kelvara-fuzz-" + std::to_string(getpid()));
}

const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::filesystem::create_directories(scratchPath());
        // Runs after the static above is gone: it works from the pid alone.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchPath(), ec);
        });
        return scratchPath().string();
    }();
    return folder;
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = scratchFolder();
    headless::setProgramFolder(folder);

    writeBytes(folder + "/options.cfg", data, size);
    int32_t device = 0;
    AnsiString deviceName;
    bool labels = false, white = false;
    {
        Options options;
        device = options.midiDevice;
        deviceName = options.midiDeviceName;
        labels = options.showKeyAssignment;
        white = options.whiteModel;
    } // writes the file back
    {
        Options again;
        if (again.midiDevice != device || again.midiDeviceName != deviceName || again.showKeyAssignment != labels ||
            again.whiteModel != white)
            std::abort();
    }

    writeBytes(folder + "/styles.cfg", data, size);
    auto library = std::make_unique<StyleLibrary>();
    return 0;
}
