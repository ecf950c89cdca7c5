// MIDI input on Linux (platform/MidiInput.h).
//
// What the system gives: ports of our own that other programs connect to
// ("Kelvara Piano:MIDI in" on the program's JACK client, a writable port of
// an ALSA sequencer client "Kelvara Piano"), opened at start where the
// system has them; one chosen device at a time: another JACK client's MIDI
// output, connected to a port "Kelvara Piano:device in", or a readable ALSA
// port through RtMidi. Nothing is ever connected to a port of our own, so
// the program never plays into itself. JACK says when a connection to one
// of our ports is removed (the other program or its port went, or a
// patchbay cut it) and when the server goes: both are "gone".
//
// What it lacks: RtMidi does not say when an ALSA connection ends; only
// closing the chosen ALSA device says "gone". JACK's process callback runs
// on the server's real-time thread and may neither lock nor allocate: it
// writes fixed-size records into a single-producer single-consumer ring and
// posts a
// semaphore; a reader thread of ours, asleep on that semaphore otherwise,
// moves the records into the queue and wakes the main loop. RtMidi's ALSA
// threads are ordinary threads and queue directly.
//
// How it differs: the only backend with ports of its own and with two
// sources at once besides the chosen device; events come as bytes (a JACK
// event, an RtMidi message), read into messages by one MidiStreamReader per
// source, where winmm hands over whole words.
//
// Contents
//   queue       what the main thread reads, and the wake
//   JACK        the ports, the process step, the reader thread
//   ALSA        our own port and the chosen device through RtMidi
//   devices     the list the menu shows
//   the seam
#include "base/SpscRing.h"
#include "platform/midi/AlsaSequencer.h"
#include "platform/midi/JackClient.h"
#include "platform/midi/JackPortLister.h"
#include "platform/midi/MidiSources.h"
#include "platform/posix/LibraryNoise.h"

#include "platform/Application.h"
#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"
#include "platform/MidiMessage.h"

#include <jack/midiport.h>
#include <pthread.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using plat::MidiInEvent;
using plat::MidiInSource;

namespace {

constexpr const char* ownPortName = "MIDI in";
constexpr const char* devicePortName = "device in";

// ============================================================== queue

struct Queue {
    std::mutex lock;
    std::deque<MidiInEvent> events;
};

Queue& queue()
{
    static Queue* q = new Queue; // never destroyed: device threads may outlive statics
    return *q;
}

// Queues the events, in order, and ends the main loop's wait.
void deliver(const MidiInEvent* events, size_t count)
{
    if (count == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(queue().lock);
        queue().events.insert(queue().events.end(), events, events + count);
    }
    plat::wakeMainLoop();
}

void deliverGone(MidiInSource source)
{
    MidiInEvent e;
    e.source = source;
    e.gone = true;
    deliver(&e, 1);
}

// ============================================================== JACK

// Both JACK ports of ours, on one user of the program's client, so that what
// they carry is written in the order the server delivers it.
class JackMidiInput final : public JackCycleUser {
  public:
    enum Slot { Own = 0, Device = 1 };

    JackMidiInput() { semaphoreReady_ = sem_init(&arrived_, 0, 0) == 0; }

    // Takes our port in that slot from the client and attaches to the client
    // as it is now; false without a server.
    bool openPort(Slot slot)
    {
        if (!semaphoreReady_)
            return false;
        jack_client_t* client = jackclient::open();
        if (!client || !startReader())
            return false;
        if (generation_ != jackclient::generation()) {
            // A new client: the old one took our ports and the attachment.
            ports_[Own] = nullptr;
            ports_[Device] = nullptr;
            attached_ = false;
            generation_ = jackclient::generation();
        }
        if (ports_[slot])
            return true;
        if (!attached_ && !(attached_ = jackclient::attach(this)))
            return false;
        jack_port_t* port = jackclient::takePort(slot == Own ? ownPortName : devicePortName, JackPortIsInput);
        if (!port)
            return false;
        ports_[slot] = port;
        open_[slot] = true;
        return true;
    }

    // Connects the other program's output port to our device port.
    bool connectDevice(const std::string& source)
    {
        jack_port_t* port = ports_[Device];
        if (!port || !jackclient::connected())
            return false;
        int rc = jack_connect(jackclient::current(), source.c_str(), jack_port_name(port));
        return rc == 0 || rc == EEXIST;
    }

    // Gives our port in that slot back to the client, which cuts its
    // connections. A device that played says it is gone, after everything
    // it sent.
    void closePort(Slot slot, bool sayGone = true)
    {
        if (!open_[slot])
            return;
        open_[slot] = false;
        jack_port_t* port = ports_[slot].exchange(nullptr);
        const bool live = port && generation_ == jackclient::generation() && jackclient::connected();
        if (slot == Device && sayGone) {
            if (live)
                goneRequests_.fetch_or(1u << Device); // written by the next cycle, behind the port's last
            else
                deliverGone(MidiInSource::ChosenDevice);
        }
        if (!live)
            return;
        jackclient::waitOutCycle();
        jackclient::releasePort(port);
    }

    void closeAll()
    {
        closePort(Device);
        closePort(Own);
        if (attached_ && generation_ == jackclient::generation())
            jackclient::detach(this);
        attached_ = false;
        if (reader_.joinable()) {
            stop_ = true;
            sem_post(&arrived_);
            reader_.join();
        }
        // Neither side runs now: what was left (the chosen device's end,
        // written after the port closed) is not for a later opening.
        goneRequests_ = 0;
        seen_[Own] = seen_[Device] = nullptr;
        ring_.clear();
        while (sem_trywait(&arrived_) == 0) {
        }
    }

  private:
    // A record: the slot (bit 7 set: gone), then the message's three bytes.
    using Record = std::array<uint8_t, 4>;
    static constexpr size_t ringRecords = 4096;
    static constexpr uint8_t goneBit = 0x80;

    static MidiInSource sourceOf(uint8_t slot)
    {
        return slot == Own ? MidiInSource::OwnJackPort : MidiInSource::ChosenDevice;
    }

    bool startReader()
    {
        if (reader_.joinable())
            return true;
        stop_ = false;
        try {
            reader_ = std::thread([this] { readLoop(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    // On the real-time thread.
    bool write(uint8_t slot, const uint8_t* bytes, size_t length)
    {
        Record r = {slot, 0, 0, 0};
        for (size_t i = 0; i < length && i < 3; ++i)
            r[1 + i] = bytes[i];
        return ring_.push(r); // full: dropped, the reader is far behind
    }

    void process(jack_nframes_t frames) override
    {
        bool wrote = false;
        // Before the ports: a port closed after this reads as absent below.
        const uint32_t gone = goneRequests_.exchange(0);
        for (uint8_t slot = 0; slot < 2; ++slot) {
            if (gone & (1u << slot)) {
                wrote = write(static_cast<uint8_t>(slot | goneBit), nullptr, 0) || wrote;
                // A closed port is opened again under the same handle, maybe
                // before this cycle, with no connection yet: that is a new
                // opening, not a connection lost.
                seen_[slot] = nullptr;
            }
            jack_port_t* port = ports_[slot].load();
            if (!port) {
                seen_[slot] = nullptr;
                readers_[slot] = {};
                continue;
            }
            void* buffer = jack_port_get_buffer(port, frames);
            const jack_nframes_t count = jack_midi_get_event_count(buffer);
            for (jack_nframes_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, i) != 0)
                    continue;
                for (size_t b = 0; b < event.size; ++b) {
                    uint32_t message = 0;
                    if (!readers_[slot].feed(event.buffer[b], message) ||
                        !plat::isChannelMessage(plat::statusOf(message)))
                        continue;
                    uint8_t bytes[3];
                    const size_t length = plat::bytesOf(message, bytes);
                    wrote = write(slot, bytes, length) || wrote;
                }
            }
            // A connection removed since the last cycle: whatever it held
            // must end. Its messages of this cycle are already written.
            const int connections = jack_port_connected(port);
            if (seen_[slot] == port && connections < connections_[slot])
                wrote = write(static_cast<uint8_t>(slot | goneBit), nullptr, 0) || wrote;
            seen_[slot] = port;
            connections_[slot] = connections;
        }
        if (wrote)
            sem_post(&arrived_);
    }

    void serverGone() override
    {
        serverGone_ = true;
        sem_post(&arrived_);
    }

    void readLoop()
    {
        // Told apart from the program's other threads in /proc and debuggers.
        pthread_setname_np(pthread_self(), "kelvara-midi-in");
        std::vector<MidiInEvent> events;
        for (;;) {
            while (sem_wait(&arrived_) != 0 && errno == EINTR) {
            }
            if (stop_)
                return;
            events.clear();
            Record r;
            while (ring_.pop(r)) {
                MidiInEvent e;
                e.source = sourceOf(static_cast<uint8_t>(r[0] & ~goneBit));
                e.gone = (r[0] & goneBit) != 0;
                if (!e.gone)
                    e.message = plat::packMessage(r[1], r[2], r[3]);
                events.push_back(e);
            }
            if (serverGone_.exchange(false))
                for (uint8_t slot = 0; slot < 2; ++slot)
                    if (open_[slot]) {
                        MidiInEvent e;
                        e.source = sourceOf(slot);
                        e.gone = true;
                        events.push_back(e);
                    }
            deliver(events.data(), events.size());
        }
    }

    SpscRing<Record> ring_{ringRecords};
    sem_t arrived_{};
    bool semaphoreReady_ = false;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> serverGone_{false};

    std::atomic<jack_port_t*> ports_[2] = {};
    std::atomic<bool> open_[2] = {}; // read by the reader when the server goes
    std::atomic<uint32_t> goneRequests_{0};
    uint32_t generation_ = 0;
    bool attached_ = false;

    // The real-time thread's own: the port it last read in each slot and its
    // connections then.
    jack_port_t* seen_[2] = {};
    int connections_[2] = {};
    plat::MidiStreamReader readers_[2];
};

// ============================================================== ALSA

// What one RtMidi input delivers, read as a stream of its own.
struct AlsaSource {
    MidiInSource source;
    plat::MidiStreamReader reader;
};

AlsaSource ownAlsaSource{MidiInSource::OwnAlsaPort, {}};
AlsaSource chosenSource{MidiInSource::ChosenDevice, {}};

// On RtMidi's reader thread of that input.
void alsaMessage(double, std::vector<unsigned char>* bytes, void* data)
{
    if (!bytes)
        return;
    AlsaSource& from = *static_cast<AlsaSource*>(data);
    for (unsigned char b : *bytes) {
        MidiInEvent e;
        e.source = from.source;
        if (from.reader.feed(b, e.message) && plat::isChannelMessage(plat::statusOf(e.message)))
            deliver(&e, 1);
    }
}

// ============================================================== devices

struct InputDevice {
    bool alsa = false;
    std::string port; // the full name it is opened by
    AnsiString name;
};

// Never destroyed, like the output's state.
struct InputState {
    JackMidiInput jack;
    std::unique_ptr<RtMidiIn> ownAlsa;
    std::unique_ptr<RtMidiIn> chosenAlsa;
    bool chosenJack = false;
    std::vector<InputDevice> devices;
    bool listed = false;
};

InputState& state()
{
    static InputState* s = new InputState;
    return *s;
}

// Readable ALSA ports, then other programs' JACK outputs; ours never.
void listDevices()
{
    plat::posix::quietLibraries();
    InputState& s = state();
    s.devices.clear();
    for (const std::string& port : alsaseq::inputPorts())
        s.devices.push_back({true, port, plat::midi::shownPortName(true, port)});
    for (const std::string& port : jackports::midiOutputs())
        s.devices.push_back({false, port, plat::midi::shownPortName(false, port)});
    s.listed = true;
}

} // namespace

// ============================================================== the seam

int32_t plat::midiInNumDevs()
{
    listDevices();
    return static_cast<int32_t>(state().devices.size());
}

bool plat::midiInDeviceName(int32_t id, AnsiString& name)
{
    if (!state().listed)
        listDevices();
    return plat::midi::nameAt(state().devices, id, name);
}

void plat::midiInOpenOwnPorts()
{
    plat::posix::quietLibraries();
    InputState& s = state();
    s.jack.openPort(JackMidiInput::Own);
    if (!s.ownAlsa)
        s.ownAlsa = alsaseq::openOwnInput(ownPortName, alsaMessage, &ownAlsaSource);
}

uint32_t plat::midiInOpen(int32_t id)
{
    plat::posix::quietLibraries();
    midiInClose();
    InputState& s = state();
    if (!s.listed)
        listDevices();
    if (id < 0 || id >= static_cast<int32_t>(s.devices.size()))
        return midiResultBadDevice;
    const InputDevice device = s.devices[id];
    if (device.alsa) {
        uint32_t result = midiResultError;
        // Its reader thread is gone with the device before: the stream
        // starts anew.
        chosenSource.reader = {};
        s.chosenAlsa = alsaseq::openInput(device.port, devicePortName, alsaMessage, &chosenSource, result);
        return s.chosenAlsa ? midiResultOk : result;
    }
    if (!s.jack.openPort(JackMidiInput::Device))
        return midiResultNoDriver;
    if (!s.jack.connectDevice(device.port)) {
        s.jack.closePort(JackMidiInput::Device, false);
        return midiResultBadDevice;
    }
    s.chosenJack = true;
    return midiResultOk;
}

void plat::midiInClose()
{
    InputState& s = state();
    if (s.chosenAlsa) {
        // Its reader thread has ended once the port is closed: nothing it
        // sent can come after the word that it is gone.
        s.chosenAlsa.reset();
        deliverGone(MidiInSource::ChosenDevice);
    }
    if (s.chosenJack)
        s.jack.closePort(JackMidiInput::Device);
    s.chosenJack = false;
}

void plat::midiInCloseAll()
{
    InputState& s = state();
    s.chosenAlsa.reset();
    s.chosenJack = false;
    s.jack.closeAll();
    s.ownAlsa.reset();
}

bool plat::midiInRead(MidiInEvent& event)
{
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.lock);
    if (q.events.empty())
        return false;
    event = q.events.front();
    q.events.pop_front();
    return true;
}
