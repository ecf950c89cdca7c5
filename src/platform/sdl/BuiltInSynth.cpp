#include "BuiltInSynth.h"

#include "LibraryNoise.h"
#include "SdlDesktop.h"

// For the types of the calls only: the library is opened at run time.
#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

// The few FluidSynth calls the synthesiser makes, found in the library when
// it is first needed. Taking each type from the library's own declaration
// keeps a changed signature a compile error.
struct FluidApi {
    decltype(&::fluid_set_log_function) setLogFunction;
    decltype(&::new_fluid_settings) newSettings;
    decltype(&::delete_fluid_settings) deleteSettings;
    decltype(&::fluid_settings_setnum) settingsSetNum;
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
constexpr int wantedRate = 48000;
// 256 frames at 48 kHz: 5.3 ms from a key to its sound, without dropouts.
constexpr Uint16 bufferFrames = 256;
// The library's default gain leaves a piano note near -30 dBFS.
constexpr double synthGain = 0.5;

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

template <class Fn> bool bind(void* library, const char* name, Fn& slot)
{
    slot = reinterpret_cast<Fn>(dlsym(library, name));
    return slot != nullptr;
}

bool bindAll(void* library, FluidApi& api)
{
    return bind(library, "fluid_set_log_function", api.setLogFunction) &&
           bind(library, "new_fluid_settings", api.newSettings) &&
           bind(library, "delete_fluid_settings", api.deleteSettings) &&
           bind(library, "fluid_settings_setnum", api.settingsSetNum) &&
           bind(library, "fluid_settings_dupstr", api.settingsDupStr) && bind(library, "fluid_free", api.free) &&
           bind(library, "new_fluid_synth", api.newSynth) && bind(library, "delete_fluid_synth", api.deleteSynth) &&
           bind(library, "fluid_synth_sfload", api.sfload) && bind(library, "fluid_synth_noteon", api.noteOn) &&
           bind(library, "fluid_synth_noteoff", api.noteOff) &&
           bind(library, "fluid_synth_key_pressure", api.keyPressure) && bind(library, "fluid_synth_cc", api.cc) &&
           bind(library, "fluid_synth_program_change", api.programChange) &&
           bind(library, "fluid_synth_channel_pressure", api.channelPressure) &&
           bind(library, "fluid_synth_pitch_bend", api.pitchBend) &&
           bind(library, "fluid_synth_write_float", api.writeFloat);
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

BuiltInSynth::BuiltInSynth()
{
    sdldesk::quietLibraries();
    if (const char* chosen = std::getenv(soundFontVariable))
        chosenSoundFont_ = chosen;
    try {
        loader_ = std::thread([this] { load(); });
    } catch (...) {
        stage_ = Stage::Silent;
    }
}

BuiltInSynth::~BuiltInSynth()
{
    waitUntilLoaded();
    if (device_)
        SDL_CloseAudioDevice(device_); // the callback has stopped once this returns
    playing_.store(nullptr);
    if (synth_)
        fluid_->deleteSynth(synth_);
    if (settings_)
        fluid_->deleteSettings(settings_);
    if (audioUp_) {
        std::lock_guard<std::mutex> lock(sdldesk::sdlInitLock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void BuiltInSynth::waitUntilLoaded()
{
    if (loader_.joinable())
        loader_.join();
}

BuiltInSynth::Stage BuiltInSynth::stage()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stage_;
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

bool BuiltInSynth::openAudio()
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
    want.samples = bufferFrames;
    want.callback = &BuiltInSynth::render;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0)
        return false;
    fluid_->settingsSetNum(settings_, "synth.sample-rate", have.freq);
    return true;
}

bool BuiltInSynth::loadSoundFont()
{
    auto tryFile = [this](const char* path) {
        return plainFile(path) && fluid_->sfload(synth_, path, 1) != FLUID_FAILED;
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
        synth_ = fluid_->newSynth(settings_);
        ready = synth_ && loadSoundFont();
    }
    if (!ready && device_) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ready)
            for (uint32_t m : pending_)
                apply(m);
        pending_.clear();
        pending_.shrink_to_fit();
        stage_ = ready ? Stage::Ready : Stage::Silent;
    }
    if (ready) {
        playing_.store(synth_, std::memory_order_release);
        SDL_PauseAudioDevice(device_, 0);
    }
}

void BuiltInSynth::render(void* self, Uint8* stream, int bytes)
{
    auto* me = static_cast<BuiltInSynth*>(self);
    _fluid_synth_t* synth = me->playing_.load(std::memory_order_acquire);
    int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (!synth) {
        std::memset(stream, 0, static_cast<size_t>(bytes));
        return;
    }
    auto* out = reinterpret_cast<float*>(stream);
    me->fluid_->writeFloat(synth, frames, out, 0, 2, out, 1, 2);
}
