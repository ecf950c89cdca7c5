#include "midi/MidiPort.h"

#include "midi/MidiCapture.h"
#include "platform/MidiDevices.h"
#include "platform/Time.h"

namespace {

// Constant-initialised: the engine opens the port during static start-up.
constinit plat::MidiHandle outputHandle = 0;
constinit bool portOpen = false;
// What selectOutput last opened, found again in a later list by these.
constinit int32_t selectedIndex = -2;
AnsiString& selectedName()
{
    static AnsiString name;
    return name;
}

// ids receives the system device id of each listed name. A device whose name
// cannot be queried is left out of the list, so positions and ids can
// differ; opening by position goes through ids so that the device chosen by
// name is the one opened.
void buildDeviceList(Llist<AnsiString>& names, Llist<int32_t>& ids)
{
    names.resize(0);
    ids.resize(0);
    const int32_t count = plat::midiOutNumDevs();
    for (int32_t id = 0; id < count; ++id) {
        AnsiString name;
        if (plat::midiOutDeviceName(id, name)) {
            names.append(name);
            ids.append(id);
        }
    }
}

int32_t firstContaining(const Llist<AnsiString>& names, const char* pattern)
{
    for (int32_t i = 0; i <= names.top; ++i) {
        if (names.at(i).find(pattern) != AnsiString::npos)
            return i;
    }
    return -1;
}

// The index of the device with that name, preferring the given index; -2
// when no device has it.
int32_t findByName(const Llist<AnsiString>& names, int32_t index, const AnsiString& name)
{
    if (index == -1 && name == midiMapperName)
        return -1;
    if (index >= 0 && index < names.count() && names.at(index) == name)
        return index;
    if (name == midiMapperName)
        return -1;
    for (int32_t i = 0; i <= names.top; ++i) {
        if (names.at(i) == name)
            return i;
    }
    return -2;
}

bool inRange(int32_t value, int32_t high)
{
    return value >= 0 && value <= high;
}

} // namespace

void listOutputDevices(Llist<AnsiString>& names)
{
    Llist<int32_t> ids;
    buildDeviceList(names, ids);
}

int32_t defaultOutputDevice()
{
    Llist<AnsiString> names;
    Llist<int32_t> ids;
    buildDeviceList(names, ids);
    const int32_t preferred = plat::midiOutPreferredDevice();
    for (int32_t i = 0; preferred >= 0 && i <= ids.top; ++i)
        if (ids.at(i) == preferred)
            return i;
    for (const char* pattern : {"Microsoft", "MS", "GS"}) {
        const int32_t found = firstContaining(names, pattern);
        if (found >= 0)
            return found;
    }
    return -1;
}

void selectOutput(int32_t index)
{
    Llist<AnsiString> names;
    Llist<int32_t> ids;
    buildDeviceList(names, ids);
    if (index < 0 || index >= names.count()) {
        selectedIndex = -1;
        selectedName() = midiMapperName;
        openOutput(plat::midiMapperId);
    } else {
        selectedIndex = index;
        selectedName() = names.at(index);
        openOutput(ids.at(index));
    }
}

int32_t findOutputDevice(int32_t index, const AnsiString& name)
{
    if (name.empty())
        return index;
    Llist<AnsiString> names;
    listOutputDevices(names);
    const int32_t found = findByName(names, index, name);
    return found == -2 ? -1 : found;
}

int32_t selectedOutputDevice(const Llist<AnsiString>& names)
{
    if (selectedIndex == -2)
        return -2;
    return findByName(names, selectedIndex, selectedName());
}

uint32_t openOutput(int32_t deviceId)
{
    if (portOpen)
        closeOutput();
    portOpen = false;
    plat::MidiHandle handle = 0;
    const uint32_t result = plat::midiOutOpen(handle, deviceId);
    if (result == 0) {
        outputHandle = handle;
        portOpen = true;
    }
    return result;
}

void resetOutput()
{
    if (portOpen)
        plat::midiOutReset(outputHandle);
}

void closeOutput()
{
    if (!portOpen)
        return;
    plat::midiOutReset(outputHandle);
    plat::midiOutClose(outputHandle);
    outputHandle = 0;
    portOpen = false;
}

bool outputIsOpen()
{
    return portOpen;
}

void sendShortMessage(int32_t status, int32_t data1, int32_t data2)
{
    const uint32_t message = (static_cast<uint32_t>(status) & 0xFF) | ((static_cast<uint32_t>(data1) & 0xFF) << 8) |
                             ((static_cast<uint32_t>(data2) & 0xFF) << 16);
#if KELVARA_CAPTURE
    // Kept also while no device is open: what was played is the player's.
    performanceCapture().record(message, plat::timeGetTime());
#endif
    if (!portOpen)
        return;
    plat::midiOutShortMsg(outputHandle, message);
}

void sendProgramChange(int32_t program, int32_t channel)
{
    if (inRange(program, 127) && inRange(channel, 15))
        sendShortMessage(0xC0 + channel, program, 0);
}

void sendChannelVolume(int32_t volume, int32_t channel)
{
    if (inRange(volume, 127) && inRange(channel, 15))
        sendShortMessage(0xB0 + channel, 7, volume);
}

void sendNote(int32_t pitch, int32_t velocity, int32_t channel)
{
    if (inRange(pitch, 127) && inRange(velocity, 127) && inRange(channel, 15))
        sendShortMessage(0x90 + channel, pitch, velocity);
}

void sendSustain(bool on, int32_t channel)
{
    if (inRange(channel, 15))
        sendShortMessage(0xB0 + channel, 64, on ? 127 : 0);
}
