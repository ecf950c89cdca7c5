// MIDI input on Windows (platform/MidiInput.h).
//
// What the system gives: every midiIn device can be the chosen one; the
// driver calls back on a thread of its own with whole messages (MIM_DATA)
// and says when the device closes (MIM_CLOSE), also when it vanishes.
//
// What it lacks: ports of our own that other programs connect to. In the
// callback only a few system calls are allowed: it queues the event under a
// critical section and wakes the main loop (an event object).
//
// How it differs: messages come as words, not bytes, so no stream is read
// here; the driver's MIM_CLOSE for our own close is passed over and the
// close says "gone" itself, after the driver has stopped calling back.
#include "platform/midi/Win32MidiInput.h"

#include "platform/Application.h"
#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"
#include "platform/MidiMessage.h"

#include <deque>

namespace {

struct InputState {
    InputState() { ::InitializeCriticalSection(&lock); }
    // Guards queue and closing, which winmm's thread and the main thread
    // both use.
    CRITICAL_SECTION lock;
    std::deque<plat::MidiInEvent> queue;
    // Our own midiInClose also makes the driver send MIM_CLOSE; that is no
    // device going away, and the close says "gone" itself.
    bool closing = false;
    HMIDIIN open = nullptr; // main thread only
};

InputState& state()
{
    static InputState s;
    return s;
}

// Queues the event unless it is the driver's word on our own close;
// false when it was dropped.
bool queue(const plat::MidiInEvent& event)
{
    InputState& s = state();
    ::EnterCriticalSection(&s.lock);
    const bool kept = !(s.closing && event.gone);
    if (kept)
        s.queue.push_back(event);
    ::LeaveCriticalSection(&s.lock);
    return kept;
}

void setClosing(bool closing)
{
    InputState& s = state();
    ::EnterCriticalSection(&s.lock);
    s.closing = closing;
    ::LeaveCriticalSection(&s.lock);
}

// Lets go of a device handle; the driver's MIM_CLOSE that follows is ours.
void closeHandle(HMIDIIN handle)
{
    setClosing(true);
    ::midiInStop(handle);
    ::midiInReset(handle);
    ::midiInClose(handle);
    setClosing(false);
}

} // namespace

void CALLBACK win32::midiInCallback(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    plat::MidiInEvent event;
    event.source = plat::MidiInSource::ChosenDevice;
    if (message == MIM_DATA) {
        // A sequencer's clock comes 24 times a beat and active sensing every
        // 300 ms: neither may wake the main loop, which acts on channel
        // messages alone.
        event.message = static_cast<uint32_t>(param1 & 0xFFFFFF);
        if (!plat::isChannelMessage(plat::statusOf(event.message)))
            return;
    } else if (message == MIM_CLOSE) {
        event.gone = true;
    } else {
        return;
    }
    if (queue(event))
        plat::wakeMainLoop();
}

int32_t plat::midiInNumDevs()
{
    return static_cast<int32_t>(::midiInGetNumDevs());
}

bool plat::midiInDeviceName(int32_t id, AnsiString& name)
{
    if (id < 0)
        return false;
    MIDIINCAPSA caps{};
    if (::midiInGetDevCapsA(static_cast<UINT_PTR>(id), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    caps.szPname[sizeof caps.szPname - 1] = 0; // a driver may fill all 32 bytes
    name = caps.szPname;
    return true;
}

void plat::midiInOpenOwnPorts()
{
    // Windows gives a program no ports of its own to be connected to.
}

uint32_t plat::midiInOpen(int32_t id)
{
    midiInClose();
    if (id < 0)
        return midiResultBadDevice;
    HMIDIIN handle = nullptr;
    const MMRESULT r = ::midiInOpen(&handle, static_cast<UINT>(id), reinterpret_cast<DWORD_PTR>(&win32::midiInCallback),
                                    0, CALLBACK_FUNCTION);
    if (r != MMSYSERR_NOERROR)
        return r;
    const MMRESULT started = ::midiInStart(handle);
    if (started != MMSYSERR_NOERROR) {
        closeHandle(handle);
        return started;
    }
    state().open = handle;
    return midiResultOk;
}

void plat::midiInClose()
{
    InputState& s = state();
    if (s.open == nullptr)
        return;
    closeHandle(s.open);
    s.open = nullptr;
    // After everything the device sent: its callback runs no more.
    plat::MidiInEvent gone;
    gone.source = MidiInSource::ChosenDevice;
    gone.gone = true;
    queue(gone);
    wakeMainLoop();
}

void plat::midiInCloseAll()
{
    midiInClose();
}

bool plat::midiInRead(MidiInEvent& event)
{
    InputState& s = state();
    ::EnterCriticalSection(&s.lock);
    const bool any = !s.queue.empty();
    if (any) {
        event = s.queue.front();
        s.queue.pop_front();
    }
    ::LeaveCriticalSection(&s.lock);
    return any;
}
