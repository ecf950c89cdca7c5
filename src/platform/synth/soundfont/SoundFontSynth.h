#pragma once
// A SoundFont 2 synthesiser of our own: General MIDI on 16 channels from a
// .sf2 file in memory, rendered to float stereo. It makes no system call, so
// the same code plays on every system; the caller maps the file
// (plat::MappedFile) and drives the sound device. Where FluidSynth reads the
// format differently from its text, this engine does as FluidSynth does, so
// that both play a SoundFont alike.
//
// Threading: messages and rendering come from one thread (the device's: it
// takes the messages from its ring before each render), so nothing here locks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sf2 {

struct Engine;

class SoundFontSynth {
  public:
    SoundFontSynth();
    ~SoundFontSynth();
    SoundFontSynth(const SoundFontSynth&) = delete;
    SoundFontSynth& operator=(const SoundFontSynth&) = delete;

    // Parses the whole file's bytes, which must outlive the synthesiser (the
    // samples are read from them while playing). False, with a one-line
    // reason in error, for a file that is not a usable SoundFont 2; the
    // synthesiser then keeps what it had.
    bool load(const uint8_t* bytes, size_t size, std::string& error);
    // The output rate, 22050 to 192000 (others are clamped); set before
    // rendering.
    void setSampleRate(float rate);
    // A packed MIDI short message: status | data1 << 8 | data2 << 16.
    void handleMessage(uint32_t message);
    // Interleaved left, right; overwrites. Never allocates or locks.
    void render(float* stereo, size_t frames);
    // Every sound off at once, every controller and program to its default.
    void reset();

  private:
    std::unique_ptr<Engine> engine_;
};

} // namespace sf2
