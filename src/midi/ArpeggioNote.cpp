/*
 * Passes a note's four fields through the TextStream exchange under fixed keys.
 */
#include "midi/ArpeggioNote.h"

void ArpeggioNote::exchange()
{
    exchangeInt("key", key);
    exchangeInt("vel", vel);
    exchangeInt("pos", pos);
    exchangeDouble("len", len);
}
