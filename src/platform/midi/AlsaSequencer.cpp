#include "platform/midi/AlsaSequencer.h"

#include "platform/posix/LibraryNoise.h"

#include <unistd.h>

namespace {

std::string sequencerDevice = "/dev/snd/seq";

// Construction is the one step where RtMidi writes to the error stream
// before a handler can be set.
template <typename Midi> std::unique_ptr<Midi> connect()
{
    if (!alsaseq::present())
        return nullptr;
    std::unique_ptr<Midi> midi;
    int token = plat::posix::muteStderr();
    try {
        midi = std::make_unique<Midi>(RtMidi::LINUX_ALSA, alsaseq::clientName);
        midi->setErrorCallback(alsaseq::ignoreError, nullptr);
        // RtMidi falls back to another backend when one is not built in.
        if (midi->getCurrentApi() != RtMidi::LINUX_ALSA)
            midi.reset();
    } catch (...) {
        midi.reset();
    }
    plat::posix::restoreStderr(token);
    return midi;
}

} // namespace

void alsaseq::ignoreError(RtMidiError::Type, const std::string&, void*)
{
}

void alsaseq::noteError(RtMidiError::Type type, const std::string&, void* failed)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
        *static_cast<bool*>(failed) = true;
}

bool alsaseq::present()
{
    return access(sequencerDevice.c_str(), R_OK | W_OK) == 0;
}

void alsaseq::setDevice(const std::string& path)
{
    sequencerDevice = path;
}

std::unique_ptr<RtMidiOut> alsaseq::connectOut()
{
    return connect<RtMidiOut>();
}

std::unique_ptr<RtMidiIn> alsaseq::connectIn()
{
    return connect<RtMidiIn>();
}

bool alsaseq::isOurs(const std::string& port)
{
    const std::string prefix = std::string(clientName) + ":";
    return port.compare(0, prefix.size(), prefix) == 0;
}
