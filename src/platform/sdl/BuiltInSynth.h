#pragma once
// The built-in General MIDI synthesiser behind "Midi Mapper": FluidSynth with
// a SoundFont, its sound played through SDL audio.
//
// Loading the SoundFont takes most of a second and over 100 MB, so it starts
// only when the synthesiser is created, and on a thread of its own: nothing
// waits for it. The FluidSynth library itself is loaded on that thread too,
// at run time: its dependencies (glib, sndfile, the codecs, PulseAudio) would
// otherwise cost every start several milliseconds before the first window.
// Messages sent meanwhile are kept and applied in their order once it is
// ready, so a program change or a volume sent at start-up still holds.
// Without the library, an audio device or a usable SoundFont the synthesiser
// stays silent and takes messages as before.
//
// The SoundFont: the file named by the environment variable
// KELVARA_SOUNDFONT when it is set and not empty (that file alone); else
// FluidSynth's configured default, then the system's General MIDI SoundFont.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct FluidApi;

class BuiltInSynth {
  public:
    BuiltInSynth();
    ~BuiltInSynth(); // waits for a load in progress
    BuiltInSynth(const BuiltInSynth&) = delete;
    BuiltInSynth& operator=(const BuiltInSynth&) = delete;

    // status | data1 << 8 | data2 << 16, any channel message.
    void send(uint32_t message);

    enum class Stage { Loading, Ready, Silent };
    Stage stage();
    // Blocks until the load has ended either way (for tests and shutdown).
    void waitUntilLoaded();

  private:
    void load();
    bool openAudio();
    bool loadSoundFont();
    void apply(uint32_t message);
    static void render(void* self, Uint8* stream, int bytes);

    std::mutex mutex_;
    Stage stage_ = Stage::Loading;
    std::vector<uint32_t> pending_;
    std::thread loader_;
    std::string chosenSoundFont_; // read from the environment at creation

    const FluidApi* fluid_ = nullptr; // set on the loader thread before Ready
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    std::atomic<_fluid_synth_t*> playing_{nullptr}; // what the audio callback renders
    SDL_AudioDeviceID device_ = 0;
    bool audioUp_ = false;
};
