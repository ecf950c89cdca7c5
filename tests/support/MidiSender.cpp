#include "MidiSender.h"

#include "ChildProcess.h"

#include <jack/midiport.h>

#include <cerrno>

namespace {

constexpr size_t queueBytes = 1 << 16;

} // namespace

MidiSender::MidiSender(const std::string& serverName, const std::string& clientName)
{
    queue_ = jack_ringbuffer_create(queueBytes);
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, serverName.c_str());
    if (!client_ || !queue_)
        return;
    jack_set_process_callback(client_, &MidiSender::process, this);
    jack_port_t* port = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port && jack_activate(client_) == 0)
        port_ = port;
}

MidiSender::~MidiSender()
{
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    if (queue_)
        jack_ringbuffer_free(queue_);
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

bool MidiSender::awaitCycles(int cycles, int timeoutMs) const
{
    // One more than asked: the first one counted may have begun before the
    // call.
    const uint64_t until = cycles_.load() + static_cast<uint64_t>(cycles) + 1;
    return port_ && waitUntil([&] { return cycles_.load() >= until; }, timeoutMs, 2);
}

bool MidiSender::send(const std::vector<uint8_t>& bytes)
{
    if (!queue_ || bytes.empty() || bytes.size() > 255)
        return false;
    if (jack_ringbuffer_write_space(queue_) < bytes.size() + 1)
        return false;
    const auto length = static_cast<char>(bytes.size());
    jack_ringbuffer_write(queue_, &length, 1);
    jack_ringbuffer_write(queue_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

int MidiSender::process(jack_nframes_t frames, void* self)
{
    auto* s = static_cast<MidiSender*>(self);
    s->cycles_.fetch_add(1, std::memory_order_relaxed);
    void* buffer = jack_port_get_buffer(s->port_, frames);
    jack_midi_clear_buffer(buffer);
    unsigned char length = 0;
    // The writer puts the length first, then the bytes: a message counts
    // only once all of it is there.
    while (jack_ringbuffer_peek(s->queue_, reinterpret_cast<char*>(&length), 1) == 1 &&
           jack_ringbuffer_read_space(s->queue_) >= 1u + length) {
        jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, length);
        if (!event)
            break;
        jack_ringbuffer_read_advance(s->queue_, 1);
        jack_ringbuffer_read(s->queue_, reinterpret_cast<char*>(event), length);
    }
    return 0;
}
