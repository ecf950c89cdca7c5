// MIDI output through winmm, one call each, with the built-in synthesiser
// (platform/synth/WindowsSynth.h) as device 0 when its SoundFont loads: the
// system's devices then follow it, each one place further on.
#include "platform/MidiDevices.h"

#include "platform/synth/WindowsSynth.h"
#include "platform/win32/Win32Api.h"

#include <mmsystem.h>

namespace {

// Our synthesiser's handle: an address of ours, which no open winmm handle
// can be.
const plat::MidiHandle synthHandle = [] {
    static char marker;
    return reinterpret_cast<plat::MidiHandle>(&marker);
}();

// The winmm id behind a device id of the seam; -1 for our synthesiser.
int32_t systemId(int32_t id)
{
    return winsynth::available() ? id - 1 : id;
}

} // namespace

int32_t plat::midiOutNumDevs()
{
    return static_cast<int32_t>(::midiOutGetNumDevs()) + (winsynth::available() ? 1 : 0);
}

int32_t plat::midiOutPreferredDevice()
{
    return winsynth::available() ? 0 : -2;
}

bool plat::midiOutDeviceName(int32_t id, AnsiString& name)
{
    if (id < 0)
        return false;
    const int32_t system = systemId(id);
    if (system < 0) {
        name = winsynth::deviceName;
        return true;
    }
    MIDIOUTCAPSA caps{};
    if (::midiOutGetDevCapsA(static_cast<UINT_PTR>(system), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    caps.szPname[sizeof caps.szPname - 1] = 0; // a driver may fill all 32 bytes
    name = caps.szPname;
    return true;
}

uint32_t plat::midiOutOpen(MidiHandle& handle, int32_t id)
{
    handle = 0;
    if (id != midiMapperId && id >= 0 && systemId(id) < 0) {
        if (!winsynth::open())
            return midiResultAllocated;
        handle = synthHandle;
        return midiResultOk;
    }
    HMIDIOUT out = nullptr;
    UINT device = id == midiMapperId ? MIDI_MAPPER : static_cast<UINT>(systemId(id));
    MMRESULT r = ::midiOutOpen(&out, device, 0, 0, CALLBACK_NULL);
    if (r == MMSYSERR_NOERROR)
        handle = reinterpret_cast<MidiHandle>(out);
    return r;
}

uint32_t plat::midiOutReset(MidiHandle handle)
{
    if (handle == synthHandle) {
        winsynth::reset();
        return midiResultOk;
    }
    return ::midiOutReset(reinterpret_cast<HMIDIOUT>(handle));
}
uint32_t plat::midiOutClose(MidiHandle handle)
{
    if (handle == synthHandle) {
        winsynth::close();
        return midiResultOk;
    }
    return ::midiOutClose(reinterpret_cast<HMIDIOUT>(handle));
}

uint32_t plat::midiOutShortMsg(MidiHandle handle, uint32_t message)
{
    if (handle == synthHandle) {
        winsynth::send(message);
        return midiResultOk;
    }
    return ::midiOutShortMsg(reinterpret_cast<HMIDIOUT>(handle), message);
}
