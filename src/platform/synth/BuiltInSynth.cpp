// The built-in synthesiser: FluidSynth opened at run time, the SoundFont
// loaded on a thread of its own, which then stays to load the samples of each
// instrument chosen; the sound on the sound server's stream or SDL's.
//
// Contents
//   library      the FluidSynth calls, found at run time
//   lifetime     creation, the end, stage and messages
//   loading      audio, SoundFont, and the instruments chosen later
//   sound        rendering, with a limiter for many notes at once
#include "platform/synth/BuiltInSynth.h"

#include "platform/posix/LibraryNoise.h"
#include "platform/posix/RuntimeSymbol.h"
#include "platform/sdl/SdlDesktop.h"
#include "platform/synth/PulseStream.h"

// For the types of the calls only: the library is opened at run time.
#include <dlfcn.h>
#include <fluidsynth.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// ============================================================== library

// The few FluidSynth calls the synthesiser makes, found in the library when
// it is first needed. Taking each type from the library's own declaration
// keeps a changed signature a compile error.
struct FluidApi {
    decltype(&::fluid_set_log_function) setLogFunction;
    decltype(&::new_fluid_settings) newSettings;
    decltype(&::delete_fluid_settings) deleteSettings;
    decltype(&::fluid_settings_setnum) settingsSetNum;
    decltype(&::fluid_settings_setint) settingsSetInt;
    decltype(&::fluid_settings_dupstr) settingsDupStr;
    decltype(&::fluid_free) free;
    decltype(&::new_fluid_synth) newSynth;
    decltype(&::delete_fluid_synth) deleteSynth;
    decltype(&::fluid_synth_sfload) sfload;
    decltype(&::fluid_synth_noteon) noteOn;
    decltype(&::fluid_synth_noteoff) noteOff;
    decltype(&::fluid_synth_key_pressure) keyPressure;
    decltype(&::fluid_synth_cc) cc;
    decltype(&::fluid_synth_program_change) programChange;
    decltype(&::fluid_synth_unset_program) unsetProgram;
    decltype(&::fluid_synth_channel_pressure) channelPressure;
    decltype(&::fluid_synth_pitch_bend) pitchBend;
    decltype(&::fluid_synth_write_float) writeFloat;
};

namespace {

// The library's major version 3 is the interface the table above is built
// against.
constexpr const char* fluidLibrary = "libfluidsynth.so.3";
// Debian's fluid-soundfont-gm puts its General MIDI SoundFont here; the
// library's own default, where it names one, comes first.
constexpr const char* systemSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr const char* soundFontVariable = "KELVARA_SOUNDFONT";
constexpr const char* framesVariable = "KELVARA_AUDIO_FRAMES";
constexpr const char* growOnlyVariable = "KELVARA_AUDIO_GROW_ONLY";
constexpr int wantedRate = 48000;
// The sound server's stream: 768 frames at 48 kHz (16 ms, of which the
// server queues about 12) to start with, so a key sounds within about 14 ms,
// a quarter of what a General MIDI player with a typical buffer takes. A
// dropout makes it long enough to bridge the wait that caused it, up to 2048
// (43 ms), so on a machine that stops now and then for 10-20 ms the stream
// grows to those stops instead of clicking at each, and shrinks back slowly
// once a minute has passed without them (StreamLength). Stops that no such
// length bridges leave it alone (bench/synth measures the curve, and the
// gaps of the way back against a stream that never shrinks).
constexpr int serverStreamFrames = 768;
constexpr int longestStreamFrames = 2048;
// SDL's own drivers (the disk and dummy ones of the tests, ALSA where no
// sound server runs) keep the buffer they have always had.
constexpr int sdlBufferFrames = 256;
// A middle C at velocity 100 and the volume the program starts with peaks
// near -12 dBFS, as other General MIDI synthesisers play it (the library's
// default gain, 0.2, leaves it near -28 dBFS).
constexpr double synthGain = 1.25;
// Many loud notes together would go past full scale: above this peak the
// limiter turns the whole buffer down (it sees a buffer before it is played,
// so no sample goes over), and lets it back up over about a second.
constexpr float limiterCeiling = 0.89f; // -1 dBFS
constexpr float limiterReleasePerFrame = 0.99998f;

void fluidNothing(int, const char*, void*)
{
}

// glib, which the library brings along, has a message channel of its own:
// a damaged SoundFont makes the library's DLS reader print a "CRITICAL" line
// there. The types are glib's, declared here so that its headers are not
// needed.
using GlibLogHandler = void (*)(const char* domain, int level, const char* message, void* data);
using GlibSetDefaultHandler = GlibLogHandler (*)(GlibLogHandler handler, void* data);

void glibNothing(const char*, int, const char*, void*)
{
}

bool bindAll(void* library, FluidApi& api)
{
    return sdldesk::bindSymbol(library, "fluid_set_log_function", api.setLogFunction) &&
           sdldesk::bindSymbol(library, "new_fluid_settings", api.newSettings) &&
           sdldesk::bindSymbol(library, "delete_fluid_settings", api.deleteSettings) &&
           sdldesk::bindSymbol(library, "fluid_settings_setnum", api.settingsSetNum) &&
           sdldesk::bindSymbol(library, "fluid_settings_setint", api.settingsSetInt) &&
           sdldesk::bindSymbol(library, "fluid_settings_dupstr", api.settingsDupStr) &&
           sdldesk::bindSymbol(library, "fluid_free", api.free) &&
           sdldesk::bindSymbol(library, "new_fluid_synth", api.newSynth) &&
           sdldesk::bindSymbol(library, "delete_fluid_synth", api.deleteSynth) &&
           sdldesk::bindSymbol(library, "fluid_synth_sfload", api.sfload) &&
           sdldesk::bindSymbol(library, "fluid_synth_noteon", api.noteOn) &&
           sdldesk::bindSymbol(library, "fluid_synth_noteoff", api.noteOff) &&
           sdldesk::bindSymbol(library, "fluid_synth_key_pressure", api.keyPressure) &&
           sdldesk::bindSymbol(library, "fluid_synth_cc", api.cc) &&
           sdldesk::bindSymbol(library, "fluid_synth_program_change", api.programChange) &&
           sdldesk::bindSymbol(library, "fluid_synth_unset_program", api.unsetProgram) &&
           sdldesk::bindSymbol(library, "fluid_synth_channel_pressure", api.channelPressure) &&
           sdldesk::bindSymbol(library, "fluid_synth_pitch_bend", api.pitchBend) &&
           sdldesk::bindSymbol(library, "fluid_synth_write_float", api.writeFloat);
}

// The library, opened once per process and never closed (glib, which it
// brings, cannot be unloaded); null when it is missing or incomplete.
const FluidApi* fluidApi()
{
    static const FluidApi* loaded = []() -> const FluidApi* {
        void* library = dlopen(fluidLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static FluidApi api{};
        if (!bindAll(library, api))
            return nullptr;
        // Its messages about a missing file or a damaged SoundFont would go
        // to the error stream.
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            api.setLogFunction(level, fluidNothing, nullptr);
        // Found among the library's own dependencies.
        if (auto setGlibHandler = reinterpret_cast<GlibSetDefaultHandler>(dlsym(library, "g_log_set_default_handler")))
            setGlibHandler(glibNothing, nullptr);
        return &api;
    }();
    return loaded;
}

// Only a plain file goes to the library: a pipe or a device would block
// its read, and with it the end of the program, which waits for the load.
bool plainFile(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// ============================================================== lifetime

BuiltInSynth::BuiltInSynth()
{
    sdldesk::quietLibraries();
    if (const char* chosen = std::getenv(soundFontVariable))
        chosenSoundFont_ = chosen;
    const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
    sdlDriverChosen_ = sdlDriver && *sdlDriver;
    streamFrames_ = sdlDriverChosen_ ? sdlBufferFrames : serverStreamFrames;
    if (const char* frames = std::getenv(framesVariable)) {
        long wanted = std::strtol(frames, nullptr, 10);
        if (wanted >= 32 && wanted <= 8192) {
            streamFrames_ = static_cast<int>(wanted);
            fixedLength_ = true;
        }
    }
    if (const char* growOnly = std::getenv(growOnlyVariable))
        growOnly_ = std::string(growOnly) == "1";
    try {
        loader_ = std::thread([this] { run(); });
    } catch (...) {
        stage_ = Stage::Silent;
    }
}

BuiltInSynth::~BuiltInSynth()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (loader_.joinable())
        loader_.join(); // a load in progress ends first
    pulse_.reset();     // no callback runs once these return
    if (device_)
        SDL_CloseAudioDevice(device_);
    playing_.store(nullptr);
    if (preloader_)
        fluid_->deleteSynth(preloader_);
    if (synth_)
        fluid_->deleteSynth(synth_);
    if (settings_)
        fluid_->deleteSettings(settings_);
    if (preloadSettings_)
        fluid_->deleteSettings(preloadSettings_);
    if (audioUp_) {
        std::lock_guard<std::mutex> lock(sdldesk::sdlInitLock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void BuiltInSynth::waitUntilLoaded()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stage_ != Stage::Loading; });
}

BuiltInSynth::Stage BuiltInSynth::stage()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stage_;
}

namespace {

// A program change, or the bank select before one: what decides which
// samples are needed.
bool choosesInstrument(uint32_t message)
{
    int kind = message & 0xF0;
    int controller = (message >> 8) & 0x7F;
    return kind == 0xC0 || (kind == 0xB0 && (controller == 0 || controller == 32));
}

// A note on a channel that has no instrument yet: it gets the General MIDI
// default (program 0, or the drum kit on the drum channel) first.
bool playsNote(uint32_t message)
{
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
}

constexpr uint32_t defaultProgram(int channel)
{
    return 0xC0u | static_cast<uint32_t>(channel);
}

} // namespace

bool BuiltInSynth::needsDefaultProgram(uint32_t message)
{
    const int channel = message & 0x0F;
    if ((message & 0xF0) == 0xC0)
        programmed_.set(channel);
    if (programmed_.test(channel) || !playsNote(message))
        return false;
    programmed_.set(channel);
    return true;
}

void BuiltInSynth::send(uint32_t message)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stage_ == Stage::Loading) {
            pending_.push_back(message);
            return;
        }
        if (stage_ == Stage::Silent)
            return;
        if (needsDefaultProgram(message))
            queued_.push_back(defaultProgram(message & 0x0F));
        if (!queued_.empty() || choosesInstrument(message)) {
            queued_.push_back(message);
            changed_.notify_all();
            return;
        }
    }
    // The library's calls are safe against the audio thread rendering.
    apply(message);
}

void BuiltInSynth::apply(uint32_t message)
{
    int status = message & 0xFF;
    int data1 = (message >> 8) & 0x7F;
    int data2 = (message >> 16) & 0x7F;
    int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_->noteOff(synth_, channel, data1);
        break;
    case 0x90:
        if (data2 == 0)
            fluid_->noteOff(synth_, channel, data1);
        else
            fluid_->noteOn(synth_, channel, data1, data2);
        break;
    case 0xA0:
        fluid_->keyPressure(synth_, channel, data1, data2);
        break;
    case 0xB0:
        fluid_->cc(synth_, channel, data1, data2);
        break;
    case 0xC0:
        fluid_->programChange(synth_, channel, data1);
        break;
    case 0xD0:
        fluid_->channelPressure(synth_, channel, data1);
        break;
    case 0xE0:
        fluid_->pitchBend(synth_, channel, data1 | (data2 << 7));
        break;
    default:
        break; // system messages mean nothing to the synthesiser
    }
}

// ============================================================== loading

void BuiltInSynth::applyLoadingFirst(uint32_t message)
{
    if (preloader_ && choosesInstrument(message)) {
        int channel = message & 0x0F;
        int data1 = (message >> 8) & 0x7F;
        int data2 = (message >> 16) & 0x7F;
        // The samples come into the library's cache, shared by both
        // synthesisers: the one that plays then only counts a reference.
        if ((message & 0xF0) == 0xC0)
            fluid_->programChange(preloader_, channel, data1);
        else
            fluid_->cc(preloader_, channel, data1, data2);
    }
    apply(message);
}

void BuiltInSynth::run()
{
    load();
    if (stage() == Stage::Ready)
        serveProgramChanges();
}

void BuiltInSynth::serveProgramChanges()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return ending_ || !queued_.empty(); });
        if (ending_)
            return;
        uint32_t message = queued_.front();
        lock.unlock();
        applyLoadingFirst(message);
        // The samples of the instrument left are free now: give their pages
        // back, here rather than on the audio thread.
        if ((message & 0xF0) == 0xC0)
            malloc_trim(0);
        lock.lock();
        // Taken off only now: until then, what the main thread sends waits
        // behind it.
        queued_.erase(queued_.begin());
    }
}

bool BuiltInSynth::openAudio()
{
    if (!sdlDriverChosen_) {
        auto stream = std::make_unique<PulseStream>();
        bool opened = false;
        {
            // The sound server's library reads the environment, which SDL's
            // start changes for a moment under this lock.
            std::lock_guard<std::mutex> lock(sdldesk::sdlInitLock());
            opened = stream->open(wantedRate, streamFrames_, fixedLength_ ? streamFrames_ : longestStreamFrames,
                                  !growOnly_, &BuiltInSynth::renderPulse, this);
        }
        if (opened) {
            fluid_->settingsSetNum(settings_, "synth.sample-rate", stream->rate());
            pulse_ = std::move(stream);
            return true;
        }
    }
    return openSdlAudio();
}

bool BuiltInSynth::openSdlAudio()
{
    {
        std::lock_guard<std::mutex> lock(sdldesk::sdlInitLock());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        audioUp_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = wantedRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(streamFrames_);
    want.callback = &BuiltInSynth::renderSdl;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0)
        return false;
    fluid_->settingsSetNum(settings_, "synth.sample-rate", have.freq);
    return true;
}

bool BuiltInSynth::loadSoundFont(_fluid_synth_t* synth)
{
    auto tryFile = [this, synth](const char* path) {
        return plainFile(path) && fluid_->sfload(synth, path, 1) != FLUID_FAILED;
    };
    // A file the user named is the one wanted: another in its place would
    // hide the mistake.
    if (!chosenSoundFont_.empty())
        return tryFile(chosenSoundFont_.c_str());
    char* named = nullptr;
    if (fluid_->settingsDupStr(settings_, "synth.default-soundfont", &named) != FLUID_OK)
        named = nullptr;
    bool loaded = named && *named && tryFile(named);
    if (!loaded && !(named && std::strcmp(named, systemSoundFont) == 0))
        loaded = tryFile(systemSoundFont);
    fluid_->free(named);
    return loaded;
}

void BuiltInSynth::load()
{
    bool ready = false;
    fluid_ = fluidApi();
    if (fluid_)
        settings_ = fluid_->newSettings();
    if (settings_ && openAudio()) {
        fluid_->settingsSetNum(settings_, "synth.gain", synthGain);
        // Only the instruments selected on a channel have their samples in
        // memory: the piano, not the whole 148 MB of the General MIDI font.
        fluid_->settingsSetInt(settings_, "synth.dynamic-sample-loading", 1);
        synth_ = fluid_->newSynth(settings_);
        ready = synth_ && loadSoundFont(synth_);
        // Without the second synthesiser a program change loads on the
        // playing one, with the gap that brings, but it still plays.
        if (ready) {
            // It never sounds: one voice, no effects.
            preloadSettings_ = fluid_->newSettings();
            if (preloadSettings_) {
                fluid_->settingsSetInt(preloadSettings_, "synth.dynamic-sample-loading", 1);
                fluid_->settingsSetInt(preloadSettings_, "synth.polyphony", 1);
                fluid_->settingsSetInt(preloadSettings_, "synth.reverb.active", 0);
                fluid_->settingsSetInt(preloadSettings_, "synth.chorus.active", 0);
                preloader_ = fluid_->newSynth(preloadSettings_);
            }
            if (preloader_ && !loadSoundFont(preloader_)) {
                fluid_->deleteSynth(preloader_);
                preloader_ = nullptr;
            }
        }
        // Loading selected the piano on every channel and the drum kit on
        // the drum channel; only channel 0 keeps its instrument, the others
        // get theirs when they first play (needsDefaultProgram).
        if (ready) {
            for (int channel = 1; channel < 16; ++channel) {
                fluid_->unsetProgram(synth_, channel);
                if (preloader_)
                    fluid_->unsetProgram(preloader_, channel);
            }
            malloc_trim(0);
        }
    }
    if (!ready) {
        pulse_.reset();
        if (device_) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        programmed_.reset();
        programmed_.set(0);
        if (ready)
            for (uint32_t m : pending_) {
                if (needsDefaultProgram(m))
                    applyLoadingFirst(defaultProgram(m & 0x0F));
                applyLoadingFirst(m);
            }
        pending_.clear();
        pending_.shrink_to_fit();
        stage_ = ready ? Stage::Ready : Stage::Silent;
    }
    changed_.notify_all();
    if (ready) {
        playing_.store(synth_, std::memory_order_release);
        if (pulse_)
            pulse_->countDropoutsFromNow();
        if (device_)
            SDL_PauseAudioDevice(device_, 0);
    }
}

// ============================================================== sound

void BuiltInSynth::renderInto(float* out, int frames)
{
    _fluid_synth_t* synth = playing_.load(std::memory_order_acquire);
    if (!synth) {
        std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(float));
        return;
    }
    fluid_->writeFloat(synth, frames, out, 0, 2, out, 1, 2);
    const int samples = 2 * frames;
    float peak = 0;
    for (int i = 0; i < samples; ++i)
        peak = std::max(peak, std::fabs(out[i]));
    float gain = limiterGain_;
    if (peak * gain > limiterCeiling) {
        gain = limiterCeiling / peak;
        for (int i = 0; i < samples; ++i)
            out[i] *= gain;
    } else if (gain < 1.0f) {
        for (int i = 0; i < samples; i += 2) {
            gain = std::min(1.0f, gain / limiterReleasePerFrame);
            // Rising, the gain may not pass what this buffer allows.
            gain = std::min(gain, peak > 0 ? limiterCeiling / peak : 1.0f);
            out[i] *= gain;
            out[i + 1] *= gain;
        }
    }
    limiterGain_ = gain;
}

void BuiltInSynth::renderSdl(void* self, Uint8* stream, int bytes)
{
    static_cast<BuiltInSynth*>(self)->renderInto(reinterpret_cast<float*>(stream),
                                                 bytes / static_cast<int>(2 * sizeof(float)));
}

void BuiltInSynth::renderPulse(void* self, float* out, int frames)
{
    static_cast<BuiltInSynth*>(self)->renderInto(out, frames);
}
