// Our SoundFont reader and synthesiser fed arbitrary bytes as a .sf2 file: a
// file it takes is then played (notes on several channels and the drum
// channel, controllers, a bend) for a few blocks. Neither reading nor playing
// may read outside the bytes, crash, hang or leak.
#include "platform/synth/soundfont/SoundFontSynth.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so that a read past its end is caught.
    std::vector<uint8_t> file(data, data + size);
    sf2::SoundFontSynth synth;
    synth.setSampleRate(44100);
    std::string error;
    if (!synth.load(file.data(), file.size(), error))
        return 0;
    const uint32_t messages[] = {0x6445B0u, 0x007F0B0u, 0x643C90u, 0x7F2E99u, 0x402A99u, 0x7F45C0u,
                                 0x7F7FE0u, 0x7F40B0u,  0x7F1591u, 0x006C92u, 0x003C80u};
    float out[2 * 300];
    for (uint32_t m : messages) {
        synth.handleMessage(m);
        synth.render(out, 300);
    }
    return 0;
}
