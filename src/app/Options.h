#pragma once
// Options: the settings kept between runs in "options.cfg" (header
// "Kelvara Options"): the MIDI output device (its index and its name), the
// MIDI input device (its name), the key labels and the colour scheme. Read once when the object is built,
// written once when it is destroyed at a normal end. A file that is no plain
// file of a size an options file can have is not read (SettingsFiles.h).
//
// The file lives beside the program when that folder is writable (a
// portable copy); otherwise in the user's configuration folder, so that an
// installed program keeps its settings too. A user without a copy of their
// own then starts from one that sits beside the program.
#include "base/TextStream.h"
#include "platform/Types.h"

#include <cstdint>

class Options final : public TextStream {
  public:
    static constexpr const char* header = "Kelvara Options";
    static constexpr const char* fileName = "options.cfg";

    // Device index of the output list; -1 the MIDI mapper, -2 not chosen yet.
    int32_t midiDevice = -2;
    // The chosen device's name as the Output menu shows it, so the device is
    // found again when the list has moved; empty (a file written before the
    // name was kept, or no choice made in the menu): the index alone counts.
    // Written only when not empty.
    AnsiString midiDeviceName;
    // The chosen MIDI input device by the name the Output menu shows; empty
    // for none. Written only when not empty.
    AnsiString midiInputName;
    bool showKeyAssignment = false;
    bool whiteModel = true;

    // The file read at construction and written at destruction.
    AnsiString path;

    Options();
    ~Options();
    // One instance, saved once: never copied.
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    void exchange() override;
    void setDefaults();

    // Where options.cfg is kept; creates the configuration folder when that
    // is the place.
    static AnsiString optionsPath();
    // The file to read at construction when options.cfg is kept at
    // savePath: that one, or while it does not exist yet, the one beside
    // the program.
    static AnsiString readPath(const AnsiString& savePath);
};
