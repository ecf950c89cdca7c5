// MIDI output on Windows (platform/MidiDevices.h).
//
// What the system gives: winmm's midiOut calls, which the seam copies one
// for one (ids, the mapper, reset, result codes are winmm's own).
//
// What it lacks: nothing the seam asks for.
//
// How it differs: nothing to list or find by name (ids stand still while
// the program runs), no ports of our own, and the driver's reset ends every
// note where the other backends track what they left sounding.
#include "platform/MidiDevices.h"

#include "platform/win32/Win32Api.h"

#include <mmsystem.h>

int32_t plat::midiOutNumDevs()
{
    return static_cast<int32_t>(::midiOutGetNumDevs());
}

bool plat::midiOutDeviceName(int32_t id, AnsiString& name)
{
    if (id < 0)
        return false;
    MIDIOUTCAPSA caps{};
    if (::midiOutGetDevCapsA(static_cast<UINT_PTR>(id), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    caps.szPname[sizeof caps.szPname - 1] = 0; // a driver may fill all 32 bytes
    name = caps.szPname;
    return true;
}

uint32_t plat::midiOutOpen(MidiHandle& handle, int32_t id)
{
    handle = 0;
    HMIDIOUT out = nullptr;
    UINT device = id == midiMapperId ? MIDI_MAPPER : static_cast<UINT>(id);
    MMRESULT r = ::midiOutOpen(&out, device, 0, 0, CALLBACK_NULL);
    if (r == MMSYSERR_NOERROR)
        handle = reinterpret_cast<MidiHandle>(out);
    return r;
}

uint32_t plat::midiOutReset(MidiHandle handle)
{
    return ::midiOutReset(reinterpret_cast<HMIDIOUT>(handle));
}
uint32_t plat::midiOutClose(MidiHandle handle)
{
    return ::midiOutClose(reinterpret_cast<HMIDIOUT>(handle));
}

uint32_t plat::midiOutShortMsg(MidiHandle handle, uint32_t message)
{
    return ::midiOutShortMsg(reinterpret_cast<HMIDIOUT>(handle), message);
}
