// MIDI input on Linux. Placeholder until the JACK and ALSA input ports land:
// no devices, nothing arrives.
#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"

int32_t plat::midiInNumDevs()
{
    return 0;
}

bool plat::midiInDeviceName(int32_t, AnsiString&)
{
    return false;
}

void plat::midiInOpenOwnPorts()
{
}

uint32_t plat::midiInOpen(int32_t)
{
    return midiResultBadDevice;
}

void plat::midiInClose()
{
}

void plat::midiInCloseAll()
{
}

bool plat::midiInRead(MidiInEvent&)
{
    return false;
}
