#pragma once
// The built-in General MIDI synthesiser behind "Midi Mapper": FluidSynth with
// a SoundFont, its sound played on the desktop's sound server (PulseStream)
// or, where there is none or SDL_AUDIODRIVER names one of SDL's drivers,
// through SDL audio.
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
// Only the samples of the instruments in use are held: a program change
// loads its instrument's samples first on a second synthesiser that never
// plays (on the loader thread, which stays to do this), and the one that
// plays finds them loaded. Its own program change then costs microseconds,
// where the load would hold the lock its rendering needs for up to a
// twentieth of a second, a gap in the sound. Messages sent after a program
// change wait behind it, so a note plays on the instrument chosen before it.
// A channel other than 0 has no instrument (and no samples) until it first
// plays a note or is given a program.
//
// The SoundFont: the file named by the environment variable
// KELVARA_SOUNDFONT when it is set and not empty (that file alone); else
// FluidSynth's configured default, then the system's General MIDI SoundFont.
// KELVARA_AUDIO_FRAMES, when set, is the stream's length in frames, kept
// even on dropouts (for measuring what a shorter or longer stream gives);
// KELVARA_AUDIO_GROW_ONLY=1 keeps every length the stream grows to (for
// measuring what shrinking back costs).
#include <SDL.h>

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct FluidApi;
class PulseStream;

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
    void run();
    void load();
    void serveProgramChanges();
    bool openAudio();
    bool openSdlAudio();
    bool loadSoundFont(_fluid_synth_t* synth);
    void apply(uint32_t message);
    void applyLoadingFirst(uint32_t message);
    bool needsDefaultProgram(uint32_t message); // under mutex_
    void renderInto(float* out, int frames);
    static void renderSdl(void* self, Uint8* stream, int bytes);
    static void renderPulse(void* self, float* out, int frames);

    std::mutex mutex_;
    std::condition_variable changed_;
    Stage stage_ = Stage::Loading;
    std::vector<uint32_t> pending_; // sent while loading
    std::vector<uint32_t> queued_;  // a program change and what came after it
    std::bitset<16> programmed_;    // channels with an instrument selected
    bool ending_ = false;
    std::thread loader_;
    // Read from the environment at creation, before SDL's start may change it.
    std::string chosenSoundFont_;
    bool sdlDriverChosen_ = false;
    int streamFrames_ = 0;
    bool fixedLength_ = false;
    bool growOnly_ = false;

    const FluidApi* fluid_ = nullptr; // set on the loader thread before Ready
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_hashtable_t* preloadSettings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_synth_t* preloader_ = nullptr;           // loads an instrument's samples, never plays
    std::atomic<_fluid_synth_t*> playing_{nullptr}; // what the audio callback renders
    float limiterGain_ = 1.0f;                      // the audio thread's alone
    std::unique_ptr<PulseStream> pulse_;
    SDL_AudioDeviceID device_ = 0;
    bool audioUp_ = false;
};
