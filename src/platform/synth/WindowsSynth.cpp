// The Windows built-in synthesiser: SoundFont, message ring and stream.
#include "platform/synth/WindowsSynth.h"

#include "base/SpscRing.h"
#include "platform/Files.h"
#include "platform/MappedFile.h"
#include "platform/synth/WasapiStream.h"
#include "platform/synth/soundfont/SoundFontSynth.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char* soundFontVariable = "KELVARA_SOUNDFONT";
constexpr const char* bundledSoundFont = "SoundFont\\TimGM6mb.sf2";
// Far more than a player sends between two periods of a few milliseconds.
constexpr size_t ringMessages = 4096;
// Until the device tells its own.
constexpr float firstRate = 48000;

struct Synth {
    plat::MappedFile file;
    sf2::SoundFontSynth engine;
    SpscRing<uint32_t> messages{ringMessages};
    WasapiStream stream;
    int rate = 0; // the stream thread's alone while it plays
    bool loaded = false;
    bool playing = false;

    // On the stream's thread.
    static void render(void* self, float* stereo, int frames, int rate)
    {
        auto& s = *static_cast<Synth*>(self);
        uint32_t message = 0;
        while (s.messages.pop(message))
            s.engine.handleMessage(message);
        if (frames <= 0)
            return;
        if (rate != s.rate) {
            s.engine.setSampleRate(static_cast<float>(rate));
            s.rate = rate;
        }
        s.engine.render(stereo, static_cast<size_t>(frames));
    }
};

std::string soundFontPath()
{
    const char* chosen = std::getenv(soundFontVariable);
    if (chosen && *chosen)
        return chosen;
    return plat::joinPath(plat::programFolder(), bundledSoundFont);
}

// Never destroyed: the port may be closed during static destruction.
Synth& synth()
{
    static Synth* s = [] {
        auto* made = new Synth;
        std::string error;
        made->loaded =
            made->file.open(soundFontPath()) && made->engine.load(made->file.data(), made->file.size(), error);
        if (made->loaded)
            made->engine.setSampleRate(firstRate);
        else
            made->file.close();
        return made;
    }();
    return *s;
}

} // namespace

bool winsynth::available()
{
    return synth().loaded;
}

bool winsynth::open()
{
    Synth& s = synth();
    if (!s.loaded || s.playing)
        return false;
    s.playing = s.stream.start(&Synth::render, &s);
    return s.playing;
}

void winsynth::send(uint32_t message)
{
    Synth& s = synth();
    if (s.playing)
        s.messages.push(message);
}

void winsynth::reset()
{
    for (uint32_t channel = 0; channel < 16; ++channel) {
        send(0xB0u | channel | (64u << 8));  // pedal up
        send(0xB0u | channel | (123u << 8)); // all notes off
    }
}

void winsynth::close()
{
    Synth& s = synth();
    if (!s.playing)
        return;
    s.stream.stop();
    // The stream's thread has ended: this thread may take its part.
    s.messages.clear();
    s.engine.reset();
    s.rate = 0;
    s.playing = false;
}
