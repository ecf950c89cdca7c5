/*
 * Measures the delay a program adds between its MIDI input and output, and provides a minimal
 * pass-through client for comparison. runThrough() sends one message at a time through
 * StampedSender, reads back the time of the cycle it left in, and subtracts that from the time
 * MidiRecorder gives the returning message. An optional burst then compares the whole sequence
 * sent with the one received and, when the window was found, the keyboard's picture before and
 * after. runMidiFloor() stands apart: its callback and its own thread pass messages through two
 * ring buffers until SIGTERM.
 */
#include "MidiThrough.h"

#include "ChildProcess.h"
#include "MidiRecorder.h"
#include "ProcessProbe.h"
#include "ResultFile.h"
#include "Stats.h"
#include "XSession.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

// ============================================================== the sender

// Plays queued three-byte messages at the start of its next cycle and keeps,
// per message, JACK's time of that cycle's first frame.
class StampedSender {
  public:
    // A failure leaves port_ null, which is what ready() reports; connect() and send() are meant
    // for a sender that is ready. The client is kept even then, for the destructor to close.
    explicit StampedSender(const char* name)
    {
        queue_ = jack_ringbuffer_create(1 << 16);
        stamps_ = jack_ringbuffer_create(1 << 16);
        client_ = jack_client_open(name, JackNoStartServer, nullptr);
        if (!client_)
            return;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, process, this);
        if (!port_ || jack_activate(client_) != 0)
            port_ = nullptr;
    }
    ~StampedSender()
    {
        // Stops the callback before the ring buffers it uses are freed.
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
        jack_ringbuffer_free(queue_);
        jack_ringbuffer_free(stamps_);
    }
    bool ready() const { return port_ != nullptr; }
    bool connect(const std::string& to)
    {
        int r = jack_connect(client_, jack_port_name(port_), to.c_str());
        return r == 0 || r == EEXIST;
    }
    void disconnect(const std::string& to) { jack_disconnect(client_, jack_port_name(port_), to.c_str()); }
    void send(uint8_t status, uint8_t note, uint8_t velocity)
    {
        const uint8_t m[3] = {status, note, velocity};
        // Writes all three bytes or none, since process() reads the queue in steps of three and a
        // partial message would shift all that follow.
        if (jack_ringbuffer_write_space(queue_) >= 3)
            jack_ringbuffer_write(queue_, reinterpret_cast<const char*>(m), 3);
    }
    // The time the next message went out, waiting for it at most 1 s.
    bool sentAt(jack_time_t& us)
    {
        // Stamps come out in the order the messages were sent, so one call after each send() pairs
        // a message with its own time.
        for (int i = 0; i < 1000; ++i) {
            if (jack_ringbuffer_read_space(stamps_) >= sizeof us) {
                jack_ringbuffer_read(stamps_, reinterpret_cast<char*>(&us), sizeof us);
                return true;
            }
            sleepMs(1);
        }
        return false;
    }
    // The reset does not synchronise with process(), so nothing may be waiting to go out when it
    // is called. Stamps left from earlier messages would otherwise be taken for those of the next
    // ones.
    void dropStamps() { jack_ringbuffer_reset(stamps_); }
    jack_client_t* client() const { return client_; }

  private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* s = static_cast<StampedSender*>(self);
        void* buffer = jack_port_get_buffer(s->port_, frames);
        jack_midi_clear_buffer(buffer);
        // The messages go out at offset 0, so the time of the cycle's first frame is also the time
        // of each message.
        const jack_time_t cycle = jack_frames_to_time(s->client_, jack_last_frame_time(s->client_));
        uint8_t m[3];
        while (jack_ringbuffer_read_space(s->queue_) >= 3) {
            jack_ringbuffer_read(s->queue_, reinterpret_cast<char*>(m), 3);
            jack_midi_event_write(buffer, 0, m, 3);
            jack_ringbuffer_write(s->stamps_, reinterpret_cast<const char*>(&cycle), sizeof cycle);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* queue_ = nullptr;
    jack_ringbuffer_t* stamps_ = nullptr;
};

void print(const char* what, const DelaySummary& d, int lost)
{
    std::printf("  %-10s n=%zu  p50 %7.0f us  p95 %7.0f us  p99 %7.0f us  max %7.0f us  mean %7.0f us  lost %d\n", what,
                d.count, d.medianUs, d.p95Us, d.p99Us, d.maxUs, d.meanUs, lost);
}

void store(ResultFile& r, const std::string& key, const DelaySummary& d, int lost)
{
    r.set(key + ".count", static_cast<double>(d.count));
    r.set(key + ".p50_us", d.medianUs);
    r.set(key + ".p95_us", d.p95Us);
    r.set(key + ".p99_us", d.p99Us);
    r.set(key + ".max_us", d.maxUs);
    r.set(key + ".lost", lost);
}

// The next channel message for that note (on: velocity > 0), passing others
// over; false when none came by the deadline.
bool awaitNote(MidiRecorder& sink, uint8_t note, bool on, MidiEvent& got)
{
    // One deadline of 1 s for the whole search: messages passed over do not extend it.
    const jack_time_t deadline = jack_get_time() + 1000000;
    while (sink.next(got, deadline))
        if (got.data1() == note && (on ? got.isNoteOn() : got.isNoteOff()))
            return true;
    return false;
}

// Thread counters only grow, so the load is the difference between two samples. The time is
// measured rather than taken from idleSeconds, because the sleep may last longer. All threads are
// printed, but only the main thread's wakeups go to the results.
void sampleIdle(const ThroughOptions& o, ResultFile& results, const char* key, const char* what)
{
    const std::vector<ThreadCounters> before = probe::threadsOf(o.pid);
    const auto start = std::chrono::steady_clock::now();
    sleepMs(o.idleSeconds * 1000);
    const std::vector<ThreadCounters> after = probe::threadsOf(o.pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  idle %s over %.1f s, per thread:\n", what, seconds);
    for (const ThreadIdle& t : probe::idleBetween(o.pid, before, after, seconds)) {
        std::printf("    %-16s %s cpu %6.3f %%  wakeups %8.1f /s\n", t.name.c_str(), t.main ? "(main)" : "      ",
                    t.cpuPercent, t.wakeupsPerSecond);
        if (t.main)
            results.set(std::string(key) + ".main.wakeups_per_s", t.wakeupsPerSecond);
    }
}

} // namespace

// Returns 1 when a JACK client can't open or the output port doesn't appear, and 0 otherwise: lost
// or reordered notes show up in the figures, not in the return value. The steps build on each
// other, as the first idle sample has to be taken before the sender is connected.
int runThrough(const ThroughOptions& o)
{
    StampedSender keys("bench-keys");
    MidiRecorder sink;
    if (!keys.ready() || !sink.open("bench-sink")) {
        std::fprintf(stderr, "no JACK server, or the bench's clients could not open\n");
        return 1;
    }
    ResultFile results;
    results.set("label", o.label);
    std::printf("%s: %s -> %s, %u frames at %u Hz\n", o.label.c_str(), o.input.c_str(), o.output.c_str(),
                sink.bufferSize(), sink.sampleRate());
    if (!sink.connectFrom(o.output, 5000)) {
        std::fprintf(stderr, "no output port %s\n", o.output.c_str());
        return 1;
    }
    // The program idles once its main window is up (the splash's timers
    // have run out by then).
    XSession desk{XSession::OnCallersDisplay{}};
    std::optional<WindowInfo> window;
    if (o.pid > 0 && o.windowWidth > 0 && desk.open())
        window = desk.waitForWindow(o.pid, o.windowWidth, o.windowHeight, 15000);
    if (o.pid > 0 && o.windowWidth > 0 && !window)
        std::fprintf(stderr, "the program's main window did not show\n");
    sleepMs(1000);
    if (o.pid > 0 && o.idleSeconds > 0)
        sampleIdle(o, results, "idle_unconnected", "with no input connected");
    // Tries for about 5 s, 100 times with 50 ms between, as the input port may appear later than
    // the output.
    for (int i = 0; i < 100 && !keys.connect(o.input); ++i)
        sleepMs(50);
    sleepMs(300);
    if (o.pid > 0 && o.idleSeconds > 0)
        sampleIdle(o, results, "idle_connected", "with a sender connected");
    // Starts the measurement with empty queues, so that whatever the program sent until now can't
    // be matched to a note.
    sink.drain();
    keys.dropStamps();

    // The same seed gives the same notes, gaps and velocities as long as the draws stay in this
    // order: note, gap, velocity, gap.
    std::mt19937 random(o.seed);
    // Velocity starts at 1 because a note-on with velocity 0 counts as a note-off. The uneven gaps
    // spread the sends over different points of the JACK cycle.
    std::uniform_int_distribution<int> gapMs(3, 30), noteOf(48, 83), velocityOf(1, 127);
    std::vector<double> onUs, offUs;
    int lostOn = 0, lostOff = 0;
    for (int32_t i = 0; i < o.notes; ++i) {
        const auto note = static_cast<uint8_t>(noteOf(random));
        sleepMs(gapMs(random));
        keys.send(0x90, note, static_cast<uint8_t>(velocityOf(random)));
        jack_time_t sent = 0;
        MidiEvent got;
        // The delay runs from the cycle the message left in to the frame it came back at. Sent at
        // 1000000 us and received at 1005333 us, it is 5333 us, one cycle of 256 frames at 48 kHz.
        // Converting before subtracting keeps the unsigned times from wrapping. A message without
        // a stamp is counted as lost at once, without waiting for its return.
        if (keys.sentAt(sent) && awaitNote(sink, note, true, got))
            onUs.push_back(static_cast<double>(got.frameUs) - static_cast<double>(sent));
        else
            ++lostOn;
        sleepMs(gapMs(random));
        // Sent even when the note-on was lost, so that no note is left sounding before the next
        // one.
        keys.send(0x80, note, 0);
        if (keys.sentAt(sent) && awaitNote(sink, note, false, got))
            offUs.push_back(static_cast<double>(got.frameUs) - static_cast<double>(sent));
        else
            ++lostOff;
    }
    const DelaySummary on = summarise(onUs), off = summarise(offUs);
    print("note-on", on, lostOn);
    print("note-off", off, lostOff);
    store(results, "on", on, lostOn);
    store(results, "off", off, lostOff);
    results.set("xruns", sink.xruns());

    if (o.burst > 0) {
        ScreenPicture before;
        // The keyboard's area is given relative to the window, and the grab adds the window's
        // position to it.
        if (window)
            before = desk.grab(window->x + o.keysX, window->y + o.keysY, o.keysWidth, o.keysHeight);
        sleepMs(300);
        sink.drain();
        keys.dropStamps();
        // Note-on and note-off of each note at even steps: two messages per
        // step of burstMs / burst.
        std::vector<std::string> expected;
        // The recorder counts xruns from its opening, so the burst's share is a difference.
        const uint32_t xrunsBefore = sink.xruns();
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < o.burst; ++i) {
            // Runs through notes 48 to 83 and starts again at 48 on the 37th.
            const auto note = static_cast<uint8_t>(48 + i % 36);
            keys.send(0x90, note, 100);
            // Each wait aims at a time counted from the start, so late wakeups don't add up. With
            // 100 notes in 1000 ms, note 0 goes on at 0 ms and off at 5 ms, note 1 on at 10 ms and
            // off at 15 ms. 1000LL makes the product 64 bits wide.
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(1000LL * o.burstMs * (2 * i + 1) / (2 * o.burst)));
            keys.send(0x80, note, 0);
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(1000LL * o.burstMs * (2 * i + 2) / (2 * o.burst)));
            expected.push_back("on " + std::to_string(note));
            expected.push_back("off " + std::to_string(note));
        }
        // Everything until half a second passes with nothing more.
        std::vector<std::string> got;
        MidiEvent e;
        // The deadline is renewed for each event, so a long burst is read to its end. Nothing is
        // read while the burst is being sent, so until here the recorder's queue has to hold what
        // came out.
        while (sink.next(e, jack_get_time() + 500000))
            if (e.isNoteOn() || e.isNoteOff())
                got.push_back((e.isNoteOn() ? "on " : "off ") + std::to_string(e.data1()));
        // Length of the common beginning, and so the index of the first difference. If the last of
        // four messages is missing, it is 3 and whole is false, as the lengths differ too.
        size_t inOrder = 0;
        while (inOrder < got.size() && inOrder < expected.size() && got[inOrder] == expected[inOrder])
            ++inOrder;
        const bool whole = got == expected;
        const uint32_t xruns = sink.xruns() - xrunsBefore;
        std::printf("  burst: %d notes in %d ms: %zu of %zu note-ons/offs came out, the first %zu in order: %s "
                    "(server xruns meanwhile: %u)\n",
                    o.burst, o.burstMs, got.size(), expected.size(), inOrder,
                    whole ? "all, in order" : "NOT all in order", xruns);
        results.set("burst.xruns", xruns);
        if (!whole) {
            std::printf("    from the first difference on, sent | came out:\n");
            // Shows at most eight rows; the shorter list is padded with blanks.
            for (size_t i = inOrder; i < inOrder + 8 && (i < expected.size() || i < got.size()); ++i)
                std::printf("      %-8s | %s\n", i < expected.size() ? expected[i].c_str() : "",
                            i < got.size() ? got[i].c_str() : "");
        }
        results.set("burst.sent", static_cast<double>(expected.size()));
        results.set("burst.received", static_cast<double>(got.size()));
        results.set("burst.in_order", whole ? "yes" : "no");
        if (window) {
            // Gives the program time to redraw the last released key before the second picture.
            sleepMs(300);
            const ScreenPicture after = desk.grab(window->x + o.keysX, window->y + o.keysY, o.keysWidth, o.keysHeight);
            int differing = 0;
            for (int y = 0; y < after.height && y < before.height; ++y)
                for (int x = 0; x < after.width && x < before.width; ++x)
                    differing += after.at(x, y) != before.at(x, y);
            std::printf("  keyboard after the burst: %d pixels differ from before it: %s\n", differing,
                        differing == 0 ? "no key pressed" : "A KEY IS DRAWN PRESSED");
            results.set("burst.keys_pixels_changed", differing);
        }
    }
    if (!o.resultsPath.empty())
        results.write(o.resultsPath);
    return 0;
}

// ============================================================== the floor

namespace {

// Shared by the callback and the thread in runMidiFloor(). Each ring buffer has one writer and one
// reader, in opposite directions, so neither side needs a lock.
struct Floor {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    jack_ringbuffer_t* arrived = nullptr; // callback -> thread
    jack_ringbuffer_t* leaving = nullptr; // thread -> callback
    sem_t wake;
};

// The type a signal handler may write to; the loop in runMidiFloor() reads it.
volatile std::sig_atomic_t floorStop = 0;

void stopFloor(int)
{
    floorStop = 1;
}

// Sends what the thread has queued before it reads the input, so a message received in one cycle
// leaves in the next at the earliest.
int floorProcess(jack_nframes_t frames, void* self)
{
    auto* f = static_cast<Floor*>(self);
    void* out = jack_port_get_buffer(f->out, frames);
    jack_midi_clear_buffer(out);
    uint8_t m[3];
    while (jack_ringbuffer_read_space(f->leaving) >= 3) {
        jack_ringbuffer_read(f->leaving, reinterpret_cast<char*>(m), 3);
        jack_midi_event_write(out, 0, m, 3);
    }
    void* in = jack_port_get_buffer(f->in, frames);
    bool any = false;
    for (jack_nframes_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
        jack_midi_event_t e;
        // Passes on three-byte messages only: both ring buffers carry bare groups of three bytes
        // with no length.
        if (jack_midi_event_get(&e, in, i) == 0 && e.size == 3 && jack_ringbuffer_write_space(f->arrived) >= 3) {
            jack_ringbuffer_write(f->arrived, reinterpret_cast<const char*>(e.buffer), 3);
            any = true;
        }
    }
    // One post per cycle is enough, as the thread empties the queue each time it wakes.
    if (any)
        sem_post(&f->wake);
    return 0;
}

} // namespace

int runMidiFloor()
{
    std::signal(SIGTERM, stopFloor);
    Floor f;
    sem_init(&f.wake, 0, 0);
    f.arrived = jack_ringbuffer_create(1 << 14);
    f.leaving = jack_ringbuffer_create(1 << 14);
    f.client = jack_client_open("midi-floor", JackNoStartServer, nullptr);
    if (!f.client)
        return 1;
    f.in = jack_port_register(f.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    f.out = jack_port_register(f.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(f.client, floorProcess, &f);
    if (!f.in || !f.out || jack_activate(f.client) != 0)
        return 1;
    // The thread between: wakes on the semaphore, moves what came in to the
    // output's queue.
    while (!floorStop) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        // Wakes at least every 200 ms to look at floorStop, since the signal may be delivered to
        // another thread and not interrupt this wait. The sum can pass one second only once:
        // 850000000 + 200000000 becomes one second and 50000000 ns.
        until.tv_nsec += 200000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        // A timeout and an interrupted wait both lead back to the test of floorStop.
        if (sem_timedwait(&f.wake, &until) != 0)
            continue;
        uint8_t m[3];
        while (jack_ringbuffer_read_space(f.arrived) >= 3) {
            jack_ringbuffer_read(f.arrived, reinterpret_cast<char*>(m), 3);
            jack_ringbuffer_write(f.leaving, reinterpret_cast<const char*>(m), 3);
        }
    }
    // The callback holds a pointer to f, so it must have stopped before f goes out of scope.
    jack_deactivate(f.client);
    jack_client_close(f.client);
    return 0;
}
