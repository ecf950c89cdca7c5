#pragma once
// What the two Linux device lists share, and what their tests see of them.
//   LinuxMidiOutput.cpp  builds the output list from its table of sources
//                        (Port, Device) and defines everything here
//   LinuxMidiInput.cpp   shows its ports by the same names (shownPortName)
//                        and answers by id the same way (nameAt)
//   the output's component tests (tests/platform/midi) read which source each
//                        device came from (listedDevices) and stand in for
//                        the ALSA sequencer's device file
//                        (setSequencerDevice), so the sources that depend on
//                        it run on a machine without one.
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat::midi {

// What a source lists: the port it opens again (empty for a port of our
// own) and the name the device list shows.
struct Port {
    std::string id;
    AnsiString name;
};

struct Device {
    std::string source; // the source's name in the table
    std::string port;
    AnsiString name;
};

// Lists the devices again, as midiOutNumDevs does.
const std::vector<Device>& listedDevices();
// The file whose presence means "the ALSA sequencer exists"
// ("/dev/snd/seq" unless a test says otherwise).
void setSequencerDevice(const std::string& path);

// The name of device id of a list; false when there is no such device.
template <typename Device> bool nameAt(const std::vector<Device>& devices, int32_t id, AnsiString& name)
{
    if (id < 0 || id >= static_cast<int32_t>(devices.size()))
        return false;
    name = devices[static_cast<size_t>(id)].name;
    return true;
}

// How a device list shows a port: an ALSA port (RtMidi's "client:port
// 128:0") by the port's own name, a JACK port as "client:port"; 8-bit text,
// at most 31 characters.
AnsiString shownPortName(bool alsa, const std::string& port);

} // namespace plat::midi
