// MIDI input through winmm: every midiIn device can be the chosen one;
// Windows has no ports of ours. The driver calls back on a thread of its
// own, where only a few system calls are allowed: the callback queues the
// event under a critical section and signals an event object, which ends
// the main thread's wait at once.
#include "platform/midi/Win32MidiInput.h"

#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"

#include <deque>

namespace {

struct InputState {
    InputState() { ::InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    std::deque<plat::MidiInEvent> queue;
    HMIDIIN open = nullptr;
    // Our own midiInClose also makes the driver send MIM_CLOSE; that is no
    // device going away.
    bool closing = false;
};

InputState& state()
{
    static InputState s;
    return s;
}

void queue(const plat::MidiInEvent& event)
{
    InputState& s = state();
    ::EnterCriticalSection(&s.lock);
    const bool closing = s.closing;
    if (!(closing && event.gone))
        s.queue.push_back(event);
    ::LeaveCriticalSection(&s.lock);
    if (!(closing && event.gone))
        ::SetEvent(win32::midiInWakeEvent());
}

} // namespace

HANDLE win32::midiInWakeEvent()
{
    // Auto-reset: the wait that sees it clears it, and one set while the
    // main thread is busy still ends its next wait.
    static const HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return event;
}

void CALLBACK win32::midiInCallback(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    plat::MidiInEvent event;
    event.source = plat::MidiInSource::ChosenDevice;
    if (message == MIM_DATA) {
        event.message = static_cast<uint32_t>(param1 & 0xFFFFFF);
    } else if (message == MIM_CLOSE) {
        event.gone = true;
    } else {
        return;
    }
    queue(event);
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
        state().closing = true;
        ::midiInClose(handle);
        state().closing = false;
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
    ::EnterCriticalSection(&s.lock);
    s.closing = true;
    ::LeaveCriticalSection(&s.lock);
    ::midiInStop(s.open);
    ::midiInReset(s.open);
    ::midiInClose(s.open);
    s.open = nullptr;
    ::EnterCriticalSection(&s.lock);
    s.closing = false;
    ::LeaveCriticalSection(&s.lock);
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
