// MIDI output devices on Linux. The list, in the system's order, is built
// from a table of sources tried in turn: the ALSA sequencer's ports that take
// output, the MIDI inputs of a running JACK server, then our own ports that
// other programs connect to (a JACK port while a server runs, an ALSA
// sequencer port while the sequencer exists). A source that is missing adds
// nothing, without a word; no JACK server is ever started. Device -1, "Midi
// Mapper", is the built-in synthesiser. RtMidi lists and drives the ALSA
// ports (AlsaSequencer); JACK is asked directly, through the program's one
// client (see JackClient and JackMidiOutput for why).
//
// Each source opens an output object; every output remembers which notes it
// has left sounding, so a reset can end exactly those and lift the pedal on
// every channel, whatever the device.
//
// Contents
//   outputs   what an open device is: send, reset, close
//   names     UTF-8 port names as the 8-bit names of the list
//   sources   the table, and how each source lists and opens
//   the seam  winmm's calls on top of the table
#include "platform/midi/MidiSources.h"

#include "platform/midi/AlsaSequencer.h"
#include "platform/midi/JackClient.h"
#include "platform/midi/JackMidiOutput.h"
#include "platform/midi/JackPortLister.h"
#include "platform/posix/LibraryNoise.h"
#include "platform/synth/BuiltInSynth.h"

#include "platform/MidiDevices.h"

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* portName = "MIDI out";
constexpr size_t longestName = 31;

// ============================================================== outputs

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

// An open device. The base keeps what the reset needs; a source's output
// only writes messages and closes.
class MidiOutput {
  public:
    virtual ~MidiOutput() = default;

    void send(uint32_t message)
    {
        track(message);
        write(message);
    }

    // Note-off for every note this output left sounding, then the pedal up
    // on all 16 channels.
    void reset()
    {
        for (uint32_t channel = 0; channel < 16; ++channel)
            for (uint32_t note = 0; note < 128; ++note)
                if (sounding_[channel].test(note))
                    send((0x80 | channel) | (note << 8));
        for (uint32_t channel = 0; channel < 16; ++channel)
            send((0xB0 | channel) | (64u << 8));
    }

    // Lets queued messages out, then lets go of the device; nothing is
    // sent after it.
    virtual void close() = 0;

  protected:
    virtual void write(uint32_t message) = 0;

    // The message as bytes for a byte-stream port; its length, 0 for none.
    static size_t bytesOf(uint32_t message, unsigned char (&bytes)[3])
    {
        bytes[0] = static_cast<unsigned char>(message & 0xFF);
        bytes[1] = static_cast<unsigned char>((message >> 8) & 0xFF);
        bytes[2] = static_cast<unsigned char>((message >> 16) & 0xFF);
        return messageLength(bytes[0]);
    }

  private:
    void track(uint32_t message)
    {
        const uint8_t status = message & 0xFF;
        const uint8_t note = (message >> 8) & 0x7F;
        const uint8_t velocity = (message >> 16) & 0x7F;
        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        if (kind == 0x90 && velocity > 0)
            sounding_[channel].set(note);
        else if (kind == 0x80 || kind == 0x90)
            sounding_[channel].reset(note);
    }

    std::array<std::bitset<128>, 16> sounding_;
};

class SynthOutput final : public MidiOutput {
  public:
    void close() override { synth_.reset(); } // waits for a load in progress

  private:
    void write(uint32_t message) override
    {
        if (synth_)
            synth_->send(message);
    }

    std::unique_ptr<BuiltInSynth> synth_ = std::make_unique<BuiltInSynth>();
};

// An ALSA sequencer port through RtMidi: another program's, or our own.
class AlsaOutput final : public MidiOutput {
  public:
    explicit AlsaOutput(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    void close() override { out_.reset(); }

  private:
    void write(uint32_t message) override
    {
        unsigned char bytes[3];
        const size_t length = bytesOf(message, bytes);
        if (!out_ || length == 0)
            return;
        try {
            out_->sendMessage(bytes, length);
        } catch (...) {
            // A port that vanished takes the message with it.
        }
    }

    std::unique_ptr<RtMidiOut> out_;
};

class JackOutput final : public MidiOutput {
  public:
    // Connected to that input port; with none, a port of ours that others
    // connect to.
    bool open(const std::string& destination) { return jack_.open(portName, destination); }
    void close() override { jack_.close(); }

  private:
    void write(uint32_t message) override
    {
        unsigned char bytes[3];
        const size_t length = bytesOf(message, bytes);
        if (length > 0)
            jack_.send(bytes, length);
    }

    JackMidiOutput jack_;
};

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

// ALSA ports come as "client:port 128:0"; the port's own name is what a user
// recognises (and fits the 31 characters). JACK ports stay "client:port",
// since their own names are often just "in".
AnsiString shownName(bool alsa, const std::string& port)
{
    std::string name = port;
    if (alsa) {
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

// ============================================================== sources

// Never destroyed: the engine closes its device during static destruction,
// which may come after this module's own statics would have gone.
struct MidiState {
    std::vector<sdlmidi::Device> devices;
    bool listed = false;
    std::map<plat::MidiHandle, std::unique_ptr<MidiOutput>> open;
    plat::MidiHandle nextHandle = 1;
};

MidiState& state()
{
    static MidiState* s = new MidiState;
    return *s;
}

// ALSA sequencer ports that take output, found again by their full name when
// opened: numbers shift when other programs come and go.
void listAlsa(std::vector<sdlmidi::Port>& out)
{
    std::unique_ptr<RtMidiOut> alsa = alsaseq::connectOut();
    if (!alsa)
        return;
    try {
        unsigned int n = alsa->getPortCount();
        for (unsigned int i = 0; i < n; ++i) {
            std::string port = alsa->getPortName(i);
            if (!port.empty() && !alsaseq::isOurs(port))
                out.push_back({port, shownName(true, port)});
        }
    } catch (...) {
        // A source that fails half-way lists what it gave so far.
    }
}

std::unique_ptr<MidiOutput> openAlsa(const std::string& port, uint32_t& result)
{
    std::unique_ptr<RtMidiOut> out = alsaseq::connectOut();
    if (!out) {
        result = plat::midiResultNoDriver;
        return nullptr;
    }
    try {
        unsigned int n = out->getPortCount();
        for (unsigned int i = 0; i < n; ++i)
            if (out->getPortName(i) == port) {
                out->openPort(i, portName);
                if (!out->isPortOpen()) {
                    result = plat::midiResultAllocated;
                    return nullptr;
                }
                return std::make_unique<AlsaOutput>(std::move(out));
            }
    } catch (...) {
        result = plat::midiResultAllocated;
        return nullptr;
    }
    result = plat::midiResultBadDevice;
    return nullptr;
}

void listJack(std::vector<sdlmidi::Port>& out)
{
    for (const std::string& port : jackports::midiInputs())
        out.push_back({port, shownName(false, port)});
}

// Connected to that input port; an empty one: our own port.
std::unique_ptr<MidiOutput> openJack(const std::string& destination, uint32_t& result)
{
    auto out = std::make_unique<JackOutput>();
    if (!out->open(destination)) {
        result = plat::midiResultBadDevice;
        return nullptr;
    }
    return out;
}

// Our own ports carry the same names on every run, so a choice of one is
// found again by name like any device.
constexpr const char* ownJackName = "Kelvara Piano (JACK port)";
constexpr const char* ownAlsaName = "Kelvara Piano (ALSA port)";

void listOwnJack(std::vector<sdlmidi::Port>& out)
{
    // The JACK source has just asked the server; an answer from it is what
    // tells us one runs.
    if (jackports::serverFound())
        out.push_back({"", ownJackName});
}

std::unique_ptr<MidiOutput> openOwnJack(const std::string&, uint32_t& result)
{
    return openJack("", result);
}

void listOwnAlsa(std::vector<sdlmidi::Port>& out)
{
    if (alsaseq::present())
        out.push_back({"", ownAlsaName});
}

// A client "Kelvara Piano" with a port that others read from and subscribe
// to; we connect it to nothing.
std::unique_ptr<MidiOutput> openOwnAlsa(const std::string&, uint32_t& result)
{
    std::unique_ptr<RtMidiOut> out = alsaseq::connectOut();
    if (!out) {
        result = plat::midiResultNoDriver;
        return nullptr;
    }
    // A port of our own is never "open" to RtMidi (that means connected to
    // another port), so only its error says the port could not be made.
    bool failed = false;
    try {
        out->setErrorCallback(alsaseq::noteError, &failed);
        out->openVirtualPort(portName);
        out->setErrorCallback(alsaseq::ignoreError, nullptr);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        result = plat::midiResultAllocated;
        return nullptr;
    }
    return std::make_unique<AlsaOutput>(std::move(out));
}

std::unique_ptr<MidiOutput> openSynth(const std::string&, uint32_t& result)
{
    try {
        return std::make_unique<SynthOutput>();
    } catch (...) {
        result = plat::midiResultError;
        return nullptr;
    }
}

// A source lists its ports into the device list, in its own order, and opens
// one of them by the port it listed.
struct MidiSource {
    const char* name;
    void (*list)(std::vector<sdlmidi::Port>& out);
    std::unique_ptr<MidiOutput> (*open)(const std::string& port, uint32_t& result);
};

// Tried in this order; the list is their ports one after another.
constexpr MidiSource midiSources[] = {
    {"ALSA sequencer", listAlsa, openAlsa},
    {"JACK", listJack, openJack},
    {"own JACK port", listOwnJack, openOwnJack},
    {"own ALSA port", listOwnAlsa, openOwnAlsa},
};
// Device -1: never listed.
constexpr MidiSource mapperSource{"built-in synthesiser", nullptr, openSynth};

void listDevices()
{
    sdldesk::quietLibraries();
    MidiState& s = state();
    jackclient::closeIfServerGone();
    s.devices.clear();
    std::vector<sdlmidi::Port> ports;
    for (const MidiSource& source : midiSources) {
        ports.clear();
        source.list(ports);
        for (sdlmidi::Port& port : ports)
            s.devices.push_back({source.name, std::move(port.id), std::move(port.name)});
    }
    s.listed = true;
}

const MidiSource* sourceNamed(const std::string& name)
{
    for (const MidiSource& source : midiSources)
        if (name == source.name)
            return &source;
    return nullptr;
}

MidiOutput* find(plat::MidiHandle handle)
{
    auto it = state().open.find(handle);
    return it == state().open.end() ? nullptr : it->second.get();
}

} // namespace

// ============================================================== the table, for tests

const std::vector<sdlmidi::Device>& sdlmidi::listedDevices()
{
    listDevices();
    return state().devices;
}

void sdlmidi::setSequencerDevice(const std::string& path)
{
    alsaseq::setDevice(path);
}

AnsiString sdlmidi::shownPortName(bool alsa, const std::string& port)
{
    return shownName(alsa, port);
}

// ============================================================== the seam

int32_t plat::midiOutNumDevs()
{
    listDevices();
    return static_cast<int32_t>(state().devices.size());
}

// The built-in synthesiser is the mapper here, which the usual rule falls
// back to anyway.
int32_t plat::midiOutPreferredDevice()
{
    return -2;
}

bool plat::midiOutDeviceName(int32_t id, AnsiString& name)
{
    if (!state().listed)
        listDevices();
    return sdlmidi::nameAt(state().devices, id, name);
}

uint32_t plat::midiOutOpen(MidiHandle& handle, int32_t id)
{
    handle = 0;
    sdldesk::quietLibraries();
    MidiState& s = state();
    const MidiSource* source = &mapperSource;
    std::string port;
    if (id != midiMapperId) {
        if (!s.listed)
            listDevices();
        if (id < 0 || id >= static_cast<int32_t>(s.devices.size()))
            return plat::midiResultBadDevice;
        source = sourceNamed(s.devices[id].source);
        port = s.devices[id].port;
        if (!source)
            return plat::midiResultBadDevice;
    }
    jackclient::closeIfServerGone();
    uint32_t result = plat::midiResultError;
    std::unique_ptr<MidiOutput> output = source->open(port, result);
    if (!output)
        return result;
    handle = s.nextHandle++;
    s.open[handle] = std::move(output);
    return plat::midiResultOk;
}

uint32_t plat::midiOutReset(MidiHandle handle)
{
    MidiOutput* output = find(handle);
    if (!output)
        return plat::midiResultBadHandle;
    output->reset();
    return plat::midiResultOk;
}

uint32_t plat::midiOutClose(MidiHandle handle)
{
    auto it = state().open.find(handle);
    if (it == state().open.end())
        return plat::midiResultBadHandle;
    // Closing a port, or waiting for the synthesiser's load, happens here.
    it->second->close();
    state().open.erase(it);
    return plat::midiResultOk;
}

uint32_t plat::midiOutShortMsg(MidiHandle handle, uint32_t message)
{
    MidiOutput* output = find(handle);
    if (!output)
        return plat::midiResultBadHandle;
    output->send(message);
    return plat::midiResultOk;
}
