#include "platform/midi/AlsaSequencer.h"

#include "platform/posix/LibraryNoise.h"

#include "platform/MidiDevices.h"

#include <unistd.h>

namespace {

std::string sequencerDevice = "/dev/snd/seq";

void ignoreError(RtMidiError::Type, const std::string&, void*)
{
}

// Marks *failed (a bool) on an error, not a warning: how a step that RtMidi
// does not report otherwise is seen to fail.
void noteError(RtMidiError::Type type, const std::string&, void* failed)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
        *static_cast<bool*>(failed) = true;
}

// A fresh client of RtMidi's on the sequencer, or null, without a word.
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
        midi->setErrorCallback(ignoreError, nullptr);
        // RtMidi falls back to another backend when one is not built in.
        if (midi->getCurrentApi() != RtMidi::LINUX_ALSA)
            midi.reset();
    } catch (...) {
        midi.reset();
    }
    plat::posix::restoreStderr(token);
    return midi;
}

// Ports of a client of ours are in neither list.
bool isOurs(const std::string& port)
{
    const std::string prefix = std::string(alsaseq::clientName) + ":";
    return port.compare(0, prefix.size(), prefix) == 0;
}

template <typename Midi> std::vector<std::string> ports()
{
    std::vector<std::string> out;
    std::unique_ptr<Midi> midi = connect<Midi>();
    if (!midi)
        return out;
    try {
        const unsigned int n = midi->getPortCount();
        for (unsigned int i = 0; i < n; ++i) {
            std::string port = midi->getPortName(i);
            if (!port.empty() && !isOurs(port))
                out.push_back(std::move(port));
        }
    } catch (...) {
        // What was listed so far stands.
    }
    return out;
}

// prepare(midi) runs on the new client before it connects.
template <typename Midi, typename Prepare>
std::unique_ptr<Midi> open(const std::string& port, const char* ourPort, uint32_t& result, Prepare prepare)
{
    std::unique_ptr<Midi> midi = connect<Midi>();
    if (!midi) {
        result = plat::midiResultNoDriver;
        return nullptr;
    }
    try {
        const unsigned int n = midi->getPortCount();
        for (unsigned int i = 0; i < n; ++i)
            if (midi->getPortName(i) == port) {
                prepare(*midi);
                midi->openPort(i, ourPort);
                if (!midi->isPortOpen()) {
                    result = plat::midiResultAllocated;
                    return nullptr;
                }
                return midi;
            }
    } catch (...) {
        result = plat::midiResultAllocated;
        return nullptr;
    }
    result = plat::midiResultBadDevice;
    return nullptr;
}

template <typename Midi, typename Prepare> std::unique_ptr<Midi> openOwn(const char* ourPort, Prepare prepare)
{
    std::unique_ptr<Midi> midi = connect<Midi>();
    if (!midi)
        return nullptr;
    // A port of our own is never "open" to RtMidi (that means connected to
    // another port), so only its error says the port could not be made.
    bool failed = false;
    try {
        prepare(*midi);
        midi->setErrorCallback(noteError, &failed);
        midi->openVirtualPort(ourPort);
        midi->setErrorCallback(ignoreError, nullptr);
    } catch (...) {
        failed = true;
    }
    if (failed)
        midi.reset();
    return midi;
}

} // namespace

bool alsaseq::present()
{
    return access(sequencerDevice.c_str(), R_OK | W_OK) == 0;
}

void alsaseq::setDevice(const std::string& path)
{
    sequencerDevice = path;
}

std::vector<std::string> alsaseq::outputPorts()
{
    return ports<RtMidiOut>();
}

std::vector<std::string> alsaseq::inputPorts()
{
    return ports<RtMidiIn>();
}

std::unique_ptr<RtMidiOut> alsaseq::openOutput(const std::string& port, const char* ourPort, uint32_t& result)
{
    return open<RtMidiOut>(port, ourPort, result, [](RtMidiOut&) {});
}

std::unique_ptr<RtMidiIn> alsaseq::openInput(const std::string& port, const char* ourPort,
                                             RtMidiIn::RtMidiCallback callback, void* data, uint32_t& result)
{
    return open<RtMidiIn>(port, ourPort, result, [&](RtMidiIn& in) { in.setCallback(callback, data); });
}

std::unique_ptr<RtMidiOut> alsaseq::openOwnOutput(const char* ourPort)
{
    return openOwn<RtMidiOut>(ourPort, [](RtMidiOut&) {});
}

std::unique_ptr<RtMidiIn> alsaseq::openOwnInput(const char* ourPort, RtMidiIn::RtMidiCallback callback, void* data)
{
    return openOwn<RtMidiIn>(ourPort, [&](RtMidiIn& in) { in.setCallback(callback, data); });
}
