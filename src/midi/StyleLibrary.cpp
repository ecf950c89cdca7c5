/*
 * Locates the style file and reads it into two fixed arrays, one named section per slot.
 */
#include "midi/StyleLibrary.h"

#include "base/Conversions.h"
#include "platform/Files.h"

StyleLibrary::StyleLibrary() : StyleLibrary(libraryPath())
{
}

StyleLibrary::StyleLibrary(const AnsiString& path)
{
    load(header, path);
}

AnsiString StyleLibrary::libraryPath()
{
    const AnsiString found = plat::findDataFile(fileName);
    return found.empty() ? plat::joinPath(plat::programFolder(), fileName) : found;
}

void StyleLibrary::exchange()
{
    // The section name carries the slot's index, so arp7 belongs to arpeggioStyles[7] wherever a
    // style is referred to by number.
    for (int32_t i = 0; i < arpeggioCount; ++i)
        exchangeSection("arp" + intToText(i), arpeggioStyles[i]);
    for (int32_t j = 0; j < baseStyleCount; ++j)
        exchangeSection("style" + intToText(j), baseStyles[j]);
}
