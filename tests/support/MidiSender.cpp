/*
 * Plays queued messages through a JACK output port: send() puts them into a ring on the test's
 * thread, and process() empties the ring into the port's buffer at each cycle. The same callback
 * counts the cycles, which is what awaitCycles() watches. port_ is null after any failure to open,
 * and the connection methods go by it.
 */
#include "MidiSender.h"

#include "ChildProcess.h"

#include "platform/midi/JackCycleOrder.h"

#include <jack/midiport.h>

#include <cerrno>

MidiSender::MidiSender(const std::string& serverName, const std::string& clientName)
{
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, serverName.c_str());
    if (!client_)
        return;
    jack_set_process_callback(client_, &MidiSender::process, this);
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port_ && jack_activate(client_) != 0)
        port_ = nullptr; // no cycle ran
}

MidiSender::~MidiSender()
{
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

std::string MidiSender::portName() const
{
    return port_ ? jack_port_name(port_) : std::string();
}

bool MidiSender::connectTo(const std::string& inputPort, int waitMs)
{
    if (!port_)
        return false;
    for (int waited = 0; waited <= waitMs; waited += 20) {
        if (jack_port_by_name(client_, inputPort.c_str())) {
            const int r = jack_connect(client_, jack_port_name(port_), inputPort.c_str());
            // A connection that exists already counts as success.
            return r == 0 || r == EEXIST;
        }
        sleepMs(20);
    }
    return false;
}

bool MidiSender::disconnectFrom(const std::string& inputPort)
{
    return port_ && jack_disconnect(client_, jack_port_name(port_), inputPort.c_str()) == 0;
}

int32_t MidiSender::connectionCount() const
{
    return port_ ? jack_port_connected(port_) : 0;
}

// With the counter at 10 and cycles = 2 it waits for 13. Without a port no cycles are waited for
// and the answer is false.
bool MidiSender::awaitCycles(int cycles, int timeoutMs) const
{
    // One more than asked: the first one counted may have begun before the
    // call.
    const uint64_t until = cycles_.load() + static_cast<uint64_t>(cycles) + 1;
    return port_ && waitUntil([&] { return cycles_.load() >= until; }, timeoutMs, 2);
}

bool MidiSender::send(const std::vector<uint8_t>& bytes)
{
    return pushMessage(queue_, bytes.data(), bytes.size());
}

int MidiSender::process(jack_nframes_t frames, void* self)
{
    auto* s = static_cast<MidiSender*>(self);
    jackcycle::cycleEntered();
    s->cycles_.fetch_add(1, std::memory_order_relaxed);
    void* buffer = jack_port_get_buffer(s->port_, frames);
    // JACK requires the buffer to be cleared in each cycle before events are written, even when
    // there is nothing to send.
    jack_midi_clear_buffer(buffer);
    uint8_t message[longestRingMessage];
    // A message leaves the ring only after it has been written. One that no longer fits in the
    // buffer stays at the front and is tried again in the next cycle, so the order holds.
    while (const size_t length = peekMessage(s->queue_, message)) {
        if (jack_midi_event_write(buffer, 0, message, length) != 0)
            break;
        dropMessage(s->queue_, length);
    }
    jackcycle::cycleLeft();
    return 0;
}
