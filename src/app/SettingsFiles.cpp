/*
 * Finds the style library among the data files and passes its path on only if readable.
 */
#include "app/SettingsFiles.h"

#include "midi/StyleLibrary.h"
#include "platform/Files.h"

AnsiString readableStyleLibraryPath()
{
    const AnsiString path = plat::findDataFile(StyleLibrary::fileName);
    if (path.empty())
        return AnsiString();
    return isReadableSettingsFile(path, maxStyleLibraryBytes) ? path : AnsiString();
}
