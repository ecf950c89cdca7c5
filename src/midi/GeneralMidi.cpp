/*
 * Turns a program number from 0 to 127 into the name of its General MIDI instrument or of its
 * instrument family. Two constant tables hold the texts. Instrument names are copied into a shared
 * list on the first valid lookup and read from there, while family names come straight from their
 * table. Numbers outside the range give an empty text.
 */
#include "midi/GeneralMidi.h"

namespace {

// Indexed by the zero-based program number, so the order of the entries must not change. Each run
// of eight forms one family, in the order of familyNameTable: program 40, Violin, opens the sixth
// run, Strings.
constexpr const char* programNameTable[128] = {
    // Piano
    "Acoustic Grand Piano",
    "Bright Acoustic Piano",
    "Electric Grand Piano",
    "Honky-tonk Piano",
    "Electric Piano 1",
    "Electric Piano 2",
    "Harpsichord",
    "Clavi",
    // Chromatic Percussion
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular Bells",
    "Dulcimer",
    // Organ
    "Drawbar Organ",
    "Percussive Organ",
    "Rock Organ",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    // Guitar
    "Nylon-String Guitar",
    "Steel-String Guitar",
    "Jazz Guitar",
    "Clean Electric Guitar",
    "Muted Electric Guitar",
    "Overdriven Guitar",
    "Distortion Guitar",
    "Guitar Harmonics",
    // Bass
    "Acoustic Bass",
    "Electric Bass - Finger",
    "Electric Bass - Pick",
    "Fretless Bass",
    "Slap Bass 1",
    "Slap Bass 2",
    "Synth Bass 1",
    "Synth Bass 2",
    // Strings
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Orchestral Harp",
    "Timpani",
    // Ensemble
    "String Ensemble 1",
    "String Ensemble 2",
    "Synth Strings 1",
    "Synth Strings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Voice",
    "Orchestra Hit",
    // Brass
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass Section",
    "Synth Brass 1",
    "Synth Brass 2",
    // Reed
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    // Pipe
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Blown Bottle",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    // Synth Lead
    "Square",
    "Sawtooth",
    "Synth Calliope",
    "Chiff",
    "Charang",
    "Voice",
    "Fifths",
    "Bass + Lead",
    // Synth Pad
    "New Age Pad",
    "Warm Pad",
    "Polysynth Pad",
    "Choir Pad",
    "Bowed Pad",
    "Metallic Pad",
    "Halo Pad",
    "Sweep Pad",
    // Synth Effects
    "Rain",
    "Soundtrack",
    "Crystal",
    "Atmosphere",
    "Brightness",
    "Goblins",
    "Echoes",
    "Sci-fi",
    // Ethnic
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bag pipe",
    "Fiddle",
    "Shanai",
    // Percussive
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko Drum",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    // Sound Effects
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird Tweet",
    "Telephone Ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

// One entry per eight programs, read across each row: index 2 is Organ.
constexpr const char* familyNameTable[16] = {
    "Piano",         "Chromatic Percussion",
    "Organ",         "Guitar",
    "Bass",          "Strings",
    "Ensemble",      "Brass",
    "Reed",          "Pipe",
    "Synth Lead",    "Synth Pad",
    "Synth Effects", "Ethnic",
    "Percussive",    "Sound Effects",
};

} // namespace

// Hands out the one shared list by reference without filling it; the names go in during the first
// programName call with a valid number.
Llist<AnsiString>& programNames()
{
    static Llist<AnsiString> names;
    return names;
}

AnsiString programName(int32_t program)
{
    if (program < 0 || program > 127)
        return AnsiString();
    Llist<AnsiString>& names = programNames();
    // Only an empty list is filled, so entries already present are kept and returned by later
    // lookups.
    if (names.count() == 0) {
        names.resize(0);
        names.resize(128);
        for (const char* name : programNameTable)
            names.append(name);
    }
    return names.at(program);
}

AnsiString familyName(int32_t program)
{
    // Both bounds matter: -1 / 8 truncates to 0 and would pass for Piano, while 128 / 8 is 16, one
    // past the table.
    if (program < 0 || program > 127)
        return AnsiString();
    // Program 25 gives 25 / 8 = 3, Guitar.
    return familyNameTable[program / 8];
}
