// Contents
//   helpers          options file, printing, results keys
//   phases           start-up, idle, memory, key presses, the end
//   runMeasure       the phases in order
#include "Measure.h"

#include "ChildProcess.h"
#include "KeyLatency.h"
#include "MidiRecorder.h"
#include "ProcessProbe.h"
#include "ResultFile.h"
#include "StartupWatch.h"
#include "Stats.h"
#include "XSession.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

// ============================================================== helpers

constexpr const char* recorderName = "kelvara-latency";

// Replaces any options.cfg in the folder as a whole. Binary mode keeps the \r\n line ends exactly
// as written. A folder that does not exist gives false, because the stream never opens.
bool writeOptionsFile(const std::string& dir, int32_t device)
{
    std::ofstream out(dir + "/options.cfg", std::ios::binary | std::ios::trunc);
    out << "<Kelvara Options>\r\n"
        << "midiDevice=" << device << "\r\n"
        << "showKeyAssignment=false\r\n"
        << "whiteModel=true\r\n"
        << "</Kelvara Options>\r\n";
    return static_cast<bool>(out);
}

// A time of 0 means the moment was never seen and gives -1. Otherwise microseconds become
// milliseconds: 5,000,000 to 5,250,000 gives 250.0. The subtraction is unsigned, so a nonzero "to"
// must not lie before "from".
double msSince(jack_time_t from, jack_time_t to)
{
    return to ? static_cast<double>(to - from) / 1000.0 : -1.0;
}

// Stores microseconds, as the _us endings say, while printDelays shows milliseconds. The
// comparison finds its figures by these exact endings.
void storeDelays(ResultFile& results, const std::string& prefix, const DelaySummary& s)
{
    results.set(prefix + ".count", static_cast<double>(s.count));
    results.set(prefix + ".min_us", s.minUs);
    results.set(prefix + ".median_us", s.medianUs);
    results.set(prefix + ".p95_us", s.p95Us);
    results.set(prefix + ".p99_us", s.p99Us);
    results.set(prefix + ".max_us", s.maxUs);
    results.set(prefix + ".mean_us", s.meanUs);
}

void printDelays(const char* what, const DelaySummary& s)
{
    std::printf("    %-22s n=%zu  median %7.3f  p95 %7.3f  p99 %7.3f  max %7.3f  (min %.3f) ms\n", what, s.count,
                s.medianUs / 1000, s.p95Us / 1000, s.p99Us / 1000, s.maxUs / 1000, s.minUs / 1000);
}

// ============================================================== phases

struct Session {
    // Held by reference, so the caller's options must outlive the session. runMeasure fills the
    // members by position, so a change of their order must be made there too. They are destroyed
    // in reverse: the child goes before the recorder and the desk it was measured with.
    const MeasureOptions& o;
    XSession desk;
    MidiRecorder recorder;
    ChildProcess child;
    ResultFile results;
    // Stays 0 until startProgram has found the program's window; the later phases focus and click
    // this one.
    Window window = 0;
};

// Does everything that must be in place before the program starts: the display, the recorder, the
// results header and the options file the program is to read. On false no child exists yet, so
// runMeasure has nothing to end.
bool prepare(Session& s)
{
    const MeasureOptions& o = s.o;
    if (!s.desk.open()) {
        std::fprintf(stderr, "kelvara-latency: %s\n", s.desk.error().c_str());
        return false;
    }
    if (!s.recorder.open(recorderName)) {
        std::fprintf(stderr, "kelvara-latency: %s\n", s.recorder.error().c_str());
        return false;
    }
    // The pointer stays clear of the windows, which open in the middle.
    s.desk.moveTo(0, 0);
    s.results.set("label", o.label);
    s.results.set("device", o.device);
    s.results.set("jack.rate", static_cast<double>(s.recorder.sampleRate()));
    s.results.set("jack.period", static_cast<double>(s.recorder.bufferSize()));
    // The first two fields are the load averages over one and five minutes. If the file cannot be
    // read the strings stay empty and the run goes on.
    std::ifstream loadFile("/proc/loadavg");
    std::string load1, load5;
    loadFile >> load1 >> load5;
    s.results.set("load.start", load1 + " " + load5);
    std::printf("== %s (load average %s %s)\n", o.label.c_str(), load1.c_str(), load5.c_str());
    // The period in milliseconds is frames over rate: 1024 frames at 48000 Hz make 21.333 ms.
    std::printf("  JACK %u Hz, period %u frames (%.3f ms)\n", s.recorder.sampleRate(), s.recorder.bufferSize(),
                1000.0 * s.recorder.bufferSize() / s.recorder.sampleRate());
    if (!o.optionsDir.empty()) {
        // Written as it stands for any device choice other than "jack".
        int32_t device = -1;
        if (o.device == "jack") {
            // ALSA sequencer ports would come before the JACK inputs; the
            // connection check after the start tells whether we guessed right.
            device = s.recorder.indexAmongMidiInputs();
            if (access("/dev/snd/seq", F_OK) == 0)
                std::printf("  note: an ALSA sequencer is present; its ports come first in the device list\n");
        }
        if (!writeOptionsFile(o.optionsDir, device)) {
            std::fprintf(stderr, "kelvara-latency: cannot write options.cfg in %s\n", o.optionsDir.c_str());
            return false;
        }
        s.results.set("options.midiDevice", static_cast<double>(device));
    }
    return true;
}

// Launches the program, finds its window, connects its output and gives it the focus, in that
// order. A false result can leave the child running; runMeasure ends it in that case as well.
bool startProgram(Session& s)
{
    const MeasureOptions& o = s.o;
    StartupWatch watch(s.desk, o.mainWidth, o.mainHeight);
    // The watch begins before the launch, so that windows created right after it are not missed.
    if (o.watchStartup && !watch.begin()) {
        std::fprintf(stderr, "kelvara-latency: %s\n", watch.error().c_str());
        return false;
    }
    // The zero point of the start-up times. It is read before the launch, so the cost of starting
    // the process is included.
    jack_time_t exec = jack_get_time();
    if (!s.child.start(o.command, logTo(o.logPath))) {
        std::fprintf(stderr, "kelvara-latency: cannot start %s\n", o.command[0].c_str());
        return false;
    }
    if (o.watchStartup) {
        // An absolute deadline on JACK's microsecond clock, counted from the launch. The cast
        // comes before the multiplication because 32 bits would overflow above 2,147,483 ms.
        watch.follow(s.child.pid(), exec + static_cast<jack_time_t>(o.windowWaitMs) * 1000);
        const StartupTimes& t = watch.times();
        s.results.set("startup.first_window_created_ms", msSince(exec, t.firstCreated));
        s.results.set("startup.first_window_mapped_ms", msSince(exec, t.firstMapped));
        s.results.set("startup.splash_mapped_ms", msSince(exec, t.splashMapped));
        s.results.set("startup.splash_shown_ms", msSince(exec, t.splashShown));
        s.results.set("startup.main_sized_ms", msSince(exec, t.mainSized));
        s.results.set("startup.main_shown_ms", msSince(exec, t.mainShown));
        std::printf("  start-up from exec (ms; -1 = not seen):\n");
        std::printf("    first window created %8.1f   first window mapped %8.1f\n", msSince(exec, t.firstCreated),
                    msSince(exec, t.firstMapped));
        std::printf("    splash mapped        %8.1f   splash shown        %8.1f\n", msSince(exec, t.splashMapped),
                    msSince(exec, t.splashShown));
        std::printf("    main window sized    %8.1f   main window shown   %8.1f\n", msSince(exec, t.mainSized),
                    msSince(exec, t.mainShown));
    }
    // This wait is given the full windowWaitMs again, whatever the start-up watch has already used
    // of its own.
    s.window = s.desk.waitForLargestWindow(s.child.pid(), o.mainWidth > 0 ? o.mainWidth : 2, o.windowWaitMs);
    if (!s.window) {
        std::fprintf(stderr, "kelvara-latency: %s showed no window within %d ms\n", o.command[0].c_str(),
                     o.windowWaitMs);
        return false;
    }
    // With no output named, nothing is connected here; measureKeys later checks that some
    // connection exists.
    if (!o.connectOutput.empty() && !s.recorder.connectFrom(o.connectOutput, o.windowWaitMs)) {
        std::fprintf(stderr, "kelvara-latency: cannot connect %s to the recorder\n", o.connectOutput.c_str());
        return false;
    }
    // A refused focus does not stop the run; it is noted in the results so that odd figures can be
    // explained.
    bool focused = s.desk.focus(s.window);
    s.results.set("window.focused", focused ? "yes" : "no");
    // Lets the work of starting up die down before the idle phase takes its first counters.
    sleepMs(o.settleMs);
    return true;
}

// Processor use and wakeups per thread over a quiet stretch, stored under
// the given key prefix.
void sampleIdle(Session& s, const std::string& key, const char* what, int32_t idleSeconds)
{
    pid_t pid = s.child.pid();
    std::vector<ThreadCounters> before = probe::threadsOf(pid);
    auto start = std::chrono::steady_clock::now();
    sleepMs(idleSeconds * 1000);
    std::vector<ThreadCounters> after = probe::threadsOf(pid);
    // The rates are worked out over the time that really passed, not the time asked for, since a
    // sleep can overrun and reading the counters takes time too.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<ThreadIdle> idle = probe::idleBetween(pid, before, after, seconds);
    // Looked up after the stretch, so a focus lost during it and not regained shows in the
    // results.
    bool focused = s.desk.focusedWindow() == s.window;
    std::printf("  %s over %.2f s (window %s the focus), per thread:\n", what, seconds, focused ? "kept" : "lost");
    s.results.set(key + ".seconds", seconds);
    s.results.set(key + ".focus_kept", focused ? "yes" : "no");
    double cpu = 0, wakeups = 0;
    int index = 0;
    for (const ThreadIdle& t : idle) {
        std::printf("    %-16s tid %-7d %s cpu %6.3f %%  wakeups %8.1f /s  voluntary switches %8.1f /s\n",
                    t.name.c_str(), t.tid, t.main ? "(main)" : "      ", t.cpuPercent, t.wakeupsPerSecond,
                    t.voluntaryPerSecond);
        // A longer line is cut to fit: snprintf never writes past the size given.
        char line[160];
        std::snprintf(line, sizeof line, "%s %d %s cpu=%.3f wakeups=%.1f voluntary=%.1f", t.name.c_str(), t.tid,
                      t.main ? "main" : "-", t.cpuPercent, t.wakeupsPerSecond, t.voluntaryPerSecond);
        // Threads are numbered in list order: idle.thread.0, idle.thread.1 and so on. The line
        // itself carries the name and tid, because the number says nothing about which thread it
        // is.
        s.results.set(key + ".thread." + std::to_string(index++), line);
        // The main thread's figures are stored a second time under fixed keys, so they can be
        // found without parsing the thread lines.
        if (t.main) {
            s.results.set(key + ".main.cpu_percent", t.cpuPercent);
            s.results.set(key + ".main.wakeups_per_s", t.wakeupsPerSecond);
        }
        cpu += t.cpuPercent;
        wakeups += t.wakeupsPerSecond;
    }
    std::printf("    all threads: cpu %.3f %%, wakeups %.1f /s\n", cpu, wakeups);
    s.results.set(key + ".all.cpu_percent", cpu);
    s.results.set(key + ".all.wakeups_per_s", wakeups);
}

// Zero or negative seconds leave the phase out, and its keys are then absent from the results.
void measureIdle(Session& s)
{
    if (s.o.idleSeconds > 0)
        sampleIdle(s, "idle", "idle", s.o.idleSeconds);
}

// The pop-up menu opened by a click and left alone, then closed by Escape
// (which a menu takes for itself: the program runs on).
void measureMenuIdle(Session& s)
{
    const MeasureOptions& o = s.o;
    if (o.menuIdleSeconds <= 0)
        return;
    s.desk.focus(s.window);
    s.desk.clickIn(s.window, o.menuX, o.menuY);
    // Gives the menu time to open, so the work of opening it stays out of the idle figures.
    sleepMs(500);
    sampleIdle(s, "menu_idle", "idle with the menu open", o.menuIdleSeconds);
    unsigned int escape = s.desk.keycodeOf("Escape");
    s.desk.keyCode(escape, true);
    s.desk.keyCode(escape, false);
    // Gives the menu time to close before the memory reading and the key presses that follow.
    sleepMs(500);
}

void measureMemory(Session& s)
{
    MemoryUse m = probe::memoryOf(s.child.pid());
    // Without a valid reading no memory keys are stored, so a missing figure cannot be mistaken
    // for zero.
    if (!m.valid)
        return;
    // Printed in MiB but stored in KiB: 51,200 KiB prints as 50.00. VmHWM is the peak since the
    // process started, so it covers start-up and the menu as well as this moment.
    std::printf("  memory: VmRSS %.2f MiB = RssAnon %.2f + RssFile %.2f + RssShmem %.2f MiB; VmHWM %.2f MiB\n",
                m.rssKiB / 1024.0, m.anonKiB / 1024.0, m.fileKiB / 1024.0, m.shmemKiB / 1024.0, m.peakRssKiB / 1024.0);
    s.results.set("memory.rss_kib", static_cast<double>(m.rssKiB));
    s.results.set("memory.anon_kib", static_cast<double>(m.anonKiB));
    s.results.set("memory.file_kib", static_cast<double>(m.fileKiB));
    s.results.set("memory.shmem_kib", static_cast<double>(m.shmemKiB));
    s.results.set("memory.peak_kib", static_cast<double>(m.peakRssKiB));
}

// Times the key presses and stores their figures. Leaving the phase out counts as success; a
// missing connection or an unknown key makes the whole run fail. Missed notes do not: they are
// counted and stored.
bool measureKeys(Session& s)
{
    const MeasureOptions& o = s.o;
    if (o.presses <= 0)
        return true;
    // Checked first because an unconnected recorder would let each wait run to its timeout. With
    // the plan's defaults of 1000 ms, 5 warm-ups and 200 presses, that is 205 rounds of two waits,
    // about 410 seconds.
    if (s.recorder.connectionCount() == 0) {
        std::fprintf(stderr, "kelvara-latency: nothing is connected to %s; check the device choice\n",
                     s.recorder.portName().c_str());
        return false;
    }
    KeyLatencyPlan plan;
    plan.key = static_cast<KeyCode>(s.desk.keycodeOf(o.keysym));
    plan.note = o.note;
    plan.presses = o.presses;
    // The same seed repeats the same gaps and holds, so two programs can be measured with the same
    // rhythm.
    plan.seed = o.seed;
    // Key code 0 is X's answer for a keysym that no key produces.
    if (!plan.key) {
        std::fprintf(stderr, "kelvara-latency: no key code for %s\n", o.keysym.c_str());
        return false;
    }
    // Asked for again, since the idle and menu phases may have ended without the focus, and the
    // presses go to whichever window has it.
    s.desk.focus(s.window);
    uint32_t xrunsBefore = s.recorder.xruns();
    KeyLatencyResult r = measureKeyLatency(s.desk, s.recorder, plan);
    // The recorder counts xruns from its own start, so the difference leaves just those of this
    // phase, warm-up rounds included.
    uint32_t xruns = s.recorder.xruns() - xrunsBefore;
    DelaySummary down = summarise(r.downUs), up = summarise(r.upUs);
    DelaySummary downEvent = summarise(r.downEventUs), upEvent = summarise(r.upEventUs);
    std::printf("  key '%s' -> note %d, %d presses after %d unrecorded ones; velocity %d; missed on %d, off %d; "
                "other events %d; xruns %u\n"
                "  by the recorder's clock reading in the cycle that brought the event:\n",
                o.keysym.c_str(), o.note, o.presses, plan.warmUps, r.velocity, r.missedOn, r.missedOff, r.otherEvents,
                xruns);
    printDelays("key-down -> note-on", down);
    printDelays("key-up -> note-off", up);
    std::printf("  by JACK's estimated event time (note-ons placed %.1f frames into the cycle on average):\n",
                r.meanOnOffset);
    printDelays("key-down -> note-on", downEvent);
    printDelays("key-up -> note-off", upEvent);
    // The comparison builds these same prefixes: "down" and "up" for the clock reading, with
    // "_event" added for JACK's estimated time.
    storeDelays(s.results, "down", down);
    storeDelays(s.results, "up", up);
    storeDelays(s.results, "down_event", downEvent);
    storeDelays(s.results, "up_event", upEvent);
    s.results.set("keys.mean_on_offset_frames", r.meanOnOffset);
    s.results.set("keys.presses", static_cast<double>(o.presses));
    s.results.set("keys.velocity", static_cast<double>(r.velocity));
    s.results.set("keys.missed_on", static_cast<double>(r.missedOn));
    s.results.set("keys.missed_off", static_cast<double>(r.missedOff));
    s.results.set("keys.other_events", static_cast<double>(r.otherEvents));
    s.results.set("keys.xruns", static_cast<double>(xruns));
    return true;
}

// Tries the gentle way first: the quit key, if one is named and the program still runs. Otherwise,
// or if the program does not react in time, it is stopped. The results record which of the two it
// was.
void endProgram(Session& s)
{
    const MeasureOptions& o = s.o;
    bool byItself = false;
    if (!o.quitKeysym.empty() && s.child.running()) {
        unsigned int quit = s.desk.keycodeOf(o.quitKeysym);
        // The quit key reaches the program only if its window has the focus.
        s.desk.focus(s.window);
        s.desk.keyCode(quit, true);
        s.desk.keyCode(quit, false);
        byItself = s.child.waitExit(5000).has_value();
    }
    if (!byItself)
        s.child.stop(3000);
    std::printf("  ended: %s%s\n", s.child.endState().c_str(), byItself ? " after the quit key" : " (terminated)");
    s.results.set("end", s.child.endState() + (byItself ? " quit-key" : " terminated"));
}

} // namespace

// ============================================================== runMeasure

int runMeasure(const MeasureOptions& options)
{
    Session s{options, XSession{XSession::OnCallersDisplay{}}, {}, {}, {}, 0};
    // A failed prepare keeps startProgram from running at all.
    bool ok = prepare(s) && startProgram(s);
    if (ok) {
        measureIdle(s);
        // Comes before the memory reading, which therefore includes whatever the program keeps
        // after showing its menu.
        measureMenuIdle(s);
        measureMemory(s);
        ok = measureKeys(s);
    }
    // Also reached when startProgram failed after the launch, for example because no window
    // appeared. The id is positive only once a launch has succeeded.
    if (s.child.pid() > 0)
        endProgram(s);
    // Written after a failed run too, so the figures gathered up to the failure are kept; the
    // return value tells the two cases apart.
    if (!options.resultsPath.empty())
        s.results.write(options.resultsPath);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
