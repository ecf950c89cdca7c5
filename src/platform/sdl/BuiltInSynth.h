#pragma once
// The built-in General MIDI synthesiser behind "Midi Mapper": FluidSynth with
// the system's SoundFont, its sound played through SDL audio.
//
// Loading the SoundFont takes most of a second and over 100 MB, so it starts
// only when the synthesiser is created, and on a thread of its own: nothing
// waits for it. Messages sent meanwhile are kept and applied in their order
// once it is ready, so a program change or a volume sent at start-up still
// holds. Without an audio device or a SoundFont the synthesiser stays silent
// and takes messages as before.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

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
    void apply(uint32_t message);
    static void render(void* self, Uint8* stream, int bytes);

    std::mutex mutex_;
    Stage stage_ = Stage::Loading;
    std::vector<uint32_t> pending_;
    std::thread loader_;

    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    std::atomic<_fluid_synth_t*> playing_{nullptr}; // what the audio callback renders
    SDL_AudioDeviceID device_ = 0;
    bool audioUp_ = false;
};
