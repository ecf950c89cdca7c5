// MIDI output devices on Linux. The list, in the system's order, is built
// from a small table of sources tried in turn: the ALSA sequencer's ports that
// take output, then the MIDI inputs of a running JACK server. A source that
// is missing is skipped without a word; no JACK server is ever started.
// Device -1, "Midi Mapper", is the built-in synthesiser. RtMidi lists and
// drives the ALSA ports; JACK is asked directly (see JackPortLister and
// JackMidiOutput for why).
//
// Each open handle remembers which notes it has left sounding, so a reset can
// end exactly those and lift the pedal on every channel, whatever the device.
#include "BuiltInSynth.h"
#include "JackMidiOutput.h"
#include "JackPortLister.h"
#include "LibraryNoise.h"

#include "platform/MidiDevices.h"

#include <RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// winmm's result codes, which the callers know.
constexpr uint32_t resultOk = 0;
constexpr uint32_t resultError = 1;
constexpr uint32_t resultBadDevice = 2;
constexpr uint32_t resultAllocated = 4;
constexpr uint32_t resultBadHandle = 5;
constexpr uint32_t resultNoDriver = 6;

constexpr const char* clientName = "Kelvara Piano";
constexpr const char* portName = "MIDI out";
constexpr size_t longestName = 31;

// ============================================================== sources

void ignoreError(RtMidiError::Type, const std::string&, void*)
{
}

// A fresh ALSA client of RtMidi's, or null. Construction is the one step
// where RtMidi writes to the error stream before a handler can be set.
std::unique_ptr<RtMidiOut> connectAlsa()
{
    // Without the sequencer device RtMidi throws after printing; asking the
    // file system first keeps it quiet.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        return nullptr;
    std::unique_ptr<RtMidiOut> out;
    int token = sdldesk::muteStderr();
    try {
        out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName);
        out->setErrorCallback(ignoreError, nullptr);
        // RtMidi falls back to another backend when one is not built in.
        if (out->getCurrentApi() != RtMidi::LINUX_ALSA)
            out.reset();
    } catch (...) {
        out.reset();
    }
    sdldesk::restoreStderr(token);
    return out;
}

// ============================================================== names

// Port names come as UTF-8; the program's text is 8-bit, so everything
// outside Latin-1 becomes '?'.
AnsiString latin1(const std::string& utf8)
{
    AnsiString out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = 0;
        size_t len = 1;
        if (c < 0x80)
            cp = c;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, len = 2;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, len = 3;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, len = 4;
        else
            cp = '?';
        if (len > 1) {
            if (i + len > utf8.size())
                len = utf8.size() - i, cp = '?';
            for (size_t k = 1; k < len && cp != '?'; ++k) {
                auto cc = static_cast<unsigned char>(utf8[i + k]);
                if ((cc & 0xC0) != 0x80) {
                    cp = '?';
                    len = k;
                    break;
                }
                cp = (cp << 6) | (cc & 0x3F);
            }
        }
        out.push_back(cp >= 0x20 && cp <= 0xFF && !(cp >= 0x7F && cp < 0xA0) ? static_cast<char>(cp) : '?');
        i += len;
    }
    return out;
}

bool isDigits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

enum class DeviceKind { Alsa, Jack };

// ALSA ports come as "client:port 128:0"; the port's own name is what a user
// recognises (and fits the 31 characters). JACK ports stay "client:port",
// since their own names are often just "in".
AnsiString shownName(DeviceKind kind, const std::string& port)
{
    std::string name = port;
    if (kind == DeviceKind::Alsa) {
        size_t space = name.rfind(' ');
        if (space != std::string::npos) {
            std::string address = name.substr(space + 1);
            size_t colon = address.find(':');
            if (colon != std::string::npos && isDigits(address.substr(0, colon)) && isDigits(address.substr(colon + 1)))
                name.resize(space);
        }
        size_t colon = name.find(':');
        if (colon != std::string::npos && colon + 1 < name.size())
            name = name.substr(colon + 1);
    }
    AnsiString shown = latin1(name);
    if (shown.size() > longestName)
        shown.resize(longestName);
    return shown;
}

// ============================================================== device list

struct DeviceEntry {
    DeviceKind kind;
    std::string port; // the full name, to find the port again
    AnsiString name;
};

struct OpenDevice {
    std::unique_ptr<RtMidiOut> out;       // an ALSA port
    std::unique_ptr<JackMidiOutput> jack; // a JACK port
    std::unique_ptr<BuiltInSynth> synth;  // or the mapper
    std::array<std::bitset<128>, 16> sounding;
};

struct MidiState {
    JackPortLister jackPorts;
    std::vector<DeviceEntry> devices;
    bool listed = false;
    std::map<plat::MidiHandle, std::unique_ptr<OpenDevice>> open;
    plat::MidiHandle nextHandle = 1;
};

// Never destroyed: the engine closes its device during static destruction,
// which may come after this module's own statics would have gone.
MidiState& state()
{
    static MidiState* s = new MidiState;
    return *s;
}

void listAlsa(std::vector<DeviceEntry>& out)
{
    std::unique_ptr<RtMidiOut> alsa = connectAlsa();
    if (!alsa)
        return;
    try {
        unsigned int n = alsa->getPortCount();
        for (unsigned int i = 0; i < n; ++i) {
            std::string port = alsa->getPortName(i);
            if (!port.empty())
                out.push_back({DeviceKind::Alsa, port, shownName(DeviceKind::Alsa, port)});
        }
    } catch (...) {
        // A source that fails half-way lists what it gave so far.
    }
}

void listJack(std::vector<DeviceEntry>& out)
{
    for (const std::string& port : state().jackPorts.midiInputs())
        out.push_back({DeviceKind::Jack, port, shownName(DeviceKind::Jack, port)});
}

// The sources of output devices, in the order their ports are listed; each
// one that is missing adds nothing.
struct MidiSource {
    void (*list)(std::vector<DeviceEntry>& out);
};

constexpr MidiSource midiSources[] = {{listAlsa}, {listJack}};

// Every client of ours on a JACK server that has gone away is closed before
// another one opens. The JACK library keeps tables per process, indexed by
// the number a server gives each client; a new server hands the same numbers
// out again, and closing the old client afterwards undoes the new one's
// entries or crashes.
void closeClientsOfVanishedServer()
{
    MidiState& s = state();
    for (auto& [handle, device] : s.open)
        if (device->jack)
            device->jack->closeIfServerGone();
    s.jackPorts.closeIfServerGone();
}

void listDevices()
{
    sdldesk::quietLibraries();
    MidiState& s = state();
    closeClientsOfVanishedServer();
    s.devices.clear();
    for (const MidiSource& source : midiSources)
        source.list(s.devices);
    s.listed = true;
}

std::unique_ptr<RtMidiOut> openPort(const DeviceEntry& entry, uint32_t& result)
{
    std::unique_ptr<RtMidiOut> out = connectAlsa();
    if (!out) {
        result = resultNoDriver;
        return nullptr;
    }
    try {
        // The port is found again by name: numbers shift when other
        // programs come and go.
        unsigned int n = out->getPortCount();
        for (unsigned int i = 0; i < n; ++i)
            if (out->getPortName(i) == entry.port) {
                out->openPort(i, portName);
                if (out->isPortOpen()) {
                    result = resultOk;
                    return out;
                }
                result = resultAllocated;
                return nullptr;
            }
    } catch (...) {
        result = resultAllocated;
        return nullptr;
    }
    result = resultBadDevice;
    return nullptr;
}

// Bytes in a channel or system message by its status byte; 0 for a data byte.
size_t messageLength(uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

void track(OpenDevice& d, uint32_t message)
{
    uint8_t status = message & 0xFF;
    uint8_t note = (message >> 8) & 0x7F;
    uint8_t velocity = (message >> 16) & 0x7F;
    int kind = status & 0xF0;
    int channel = status & 0x0F;
    if (kind == 0x90 && velocity > 0)
        d.sounding[channel].set(note);
    else if (kind == 0x80 || kind == 0x90)
        d.sounding[channel].reset(note);
}

void deliver(OpenDevice& d, uint32_t message)
{
    track(d, message);
    if (d.synth) {
        d.synth->send(message);
        return;
    }
    size_t length = messageLength(message & 0xFF);
    if (length == 0)
        return;
    unsigned char bytes[3] = {static_cast<unsigned char>(message & 0xFF),
                              static_cast<unsigned char>((message >> 8) & 0xFF),
                              static_cast<unsigned char>((message >> 16) & 0xFF)};
    if (d.jack) {
        d.jack->send(bytes, length);
        return;
    }
    if (!d.out)
        return;
    try {
        d.out->sendMessage(bytes, length);
    } catch (...) {
        // A port that vanished takes the message with it.
    }
}

OpenDevice* find(plat::MidiHandle handle)
{
    auto it = state().open.find(handle);
    return it == state().open.end() ? nullptr : it->second.get();
}

} // namespace

// ============================================================== the seam

int32_t plat::midiOutNumDevs()
{
    listDevices();
    return static_cast<int32_t>(state().devices.size());
}

bool plat::midiOutDeviceName(int32_t id, AnsiString& name)
{
    MidiState& s = state();
    if (!s.listed)
        listDevices();
    if (id < 0 || id >= static_cast<int32_t>(s.devices.size()))
        return false;
    name = s.devices[id].name;
    return true;
}

uint32_t plat::midiOutOpen(MidiHandle& handle, int32_t id)
{
    handle = 0;
    sdldesk::quietLibraries();
    MidiState& s = state();
    auto device = std::make_unique<OpenDevice>();
    if (id == midiMapperId) {
        try {
            device->synth = std::make_unique<BuiltInSynth>();
        } catch (...) {
            return resultError;
        }
    } else {
        if (!s.listed)
            listDevices();
        if (id < 0 || id >= static_cast<int32_t>(s.devices.size()))
            return resultBadDevice;
        const DeviceEntry& entry = s.devices[id];
        if (entry.kind == DeviceKind::Jack) {
            closeClientsOfVanishedServer();
            device->jack = std::make_unique<JackMidiOutput>();
            if (!device->jack->open(clientName, entry.port))
                return resultBadDevice;
        } else {
            uint32_t result = resultError;
            device->out = openPort(entry, result);
            if (!device->out)
                return result;
        }
    }
    handle = s.nextHandle++;
    s.open[handle] = std::move(device);
    return resultOk;
}

uint32_t plat::midiOutReset(MidiHandle handle)
{
    OpenDevice* d = find(handle);
    if (!d)
        return resultBadHandle;
    for (uint32_t channel = 0; channel < 16; ++channel) {
        for (uint32_t note = 0; note < 128; ++note)
            if (d->sounding[channel].test(note))
                deliver(*d, (0x80 | channel) | (note << 8));
    }
    for (uint32_t channel = 0; channel < 16; ++channel)
        deliver(*d, (0xB0 | channel) | (64u << 8));
    return resultOk;
}

uint32_t plat::midiOutClose(MidiHandle handle)
{
    auto it = state().open.find(handle);
    if (it == state().open.end())
        return resultBadHandle;
    // Closing a port, or waiting for the synthesiser's load, happens here.
    state().open.erase(it);
    return resultOk;
}

uint32_t plat::midiOutShortMsg(MidiHandle handle, uint32_t message)
{
    OpenDevice* d = find(handle);
    if (!d)
        return resultBadHandle;
    deliver(*d, message);
    return resultOk;
}
