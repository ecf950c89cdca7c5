/*
 * Exchanges a base style's settings as keyed values, its parts under numbered keys.
 */
#include "midi/BaseStyle.h"

#include "base/Conversions.h"

void BaseStyle::exchange()
{
    exchangeText("name", name);
    exchangeInt("bpm", bpm);
    exchangeDouble("shuffle", shuffle);
    exchangeInt("stepsPerBeat", stepsPerBeat);
    for (int32_t i = 0; i < partCount; ++i) {
        // The zero-based part index ends each key: part 2 uses prog2, vol2, key2, mode2 and arp2.
        const AnsiString number = intToText(i);
        exchangeInt("prog" + number, prog[i]);
        exchangeInt("vol" + number, vol[i]);
        exchangeInt("key" + number, key[i]);
        exchangeInt("mode" + number, mode[i]);
        exchangeInt("arp" + number, arp[i]);
    }
}
