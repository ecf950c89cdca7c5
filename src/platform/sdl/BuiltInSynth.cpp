#include "BuiltInSynth.h"

#include "LibraryNoise.h"
#include "SdlDesktop.h"

#include <fluidsynth.h>

#include <cstring>

namespace {

// Debian's fluid-soundfont-gm puts its General MIDI SoundFont here; the
// library's own default, where it names one, comes first.
constexpr const char* systemSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr int wantedRate = 48000;
// 256 frames at 48 kHz: 5.3 ms from a key to its sound, without dropouts.
constexpr Uint16 bufferFrames = 256;
// The library's default gain leaves a piano note near -30 dBFS.
constexpr double synthGain = 0.5;

} // namespace

BuiltInSynth::BuiltInSynth()
{
    sdldesk::quietLibraries();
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
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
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
        fluid_synth_noteoff(synth_, channel, data1);
        break;
    case 0x90:
        if (data2 == 0)
            fluid_synth_noteoff(synth_, channel, data1);
        else
            fluid_synth_noteon(synth_, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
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
    fluid_settings_setnum(settings_, "synth.sample-rate", have.freq);
    return true;
}

void BuiltInSynth::load()
{
    bool ready = false;
    settings_ = new_fluid_settings();
    if (settings_ && openAudio()) {
        fluid_settings_setnum(settings_, "synth.gain", synthGain);
        synth_ = new_fluid_synth(settings_);
        char* named = nullptr;
        if (fluid_settings_dupstr(settings_, "synth.default-soundfont", &named) != FLUID_OK)
            named = nullptr;
        const char* path = named && *named ? named : systemSoundFont;
        ready = synth_ && fluid_synth_sfload(synth_, path, 1) != FLUID_FAILED;
        if (!ready && named && std::strcmp(named, systemSoundFont) != 0)
            ready = synth_ && fluid_synth_sfload(synth_, systemSoundFont, 1) != FLUID_FAILED;
        fluid_free(named);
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
    fluid_synth_write_float(synth, frames, out, 0, 2, out, 1, 2);
}
