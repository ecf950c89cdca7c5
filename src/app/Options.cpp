#include "app/Options.h"

#include "app/SettingsFiles.h"
#include "platform/Files.h"

Options::Options() : path(optionsPath())
{
    setDefaults();
    if (!isReadableSettingsFile(path, maxOptionsFileBytes) || !load(header, path))
        setDefaults();
}

Options::~Options()
{
    save(header, path);
}

void Options::exchange()
{
    exchangeInt("midiDevice", midiDevice);
    // A file without the name stays as it was: five lines.
    if (!writing || !midiDeviceName.empty())
        exchangeText("midiDeviceName", midiDeviceName);
    exchangeBool("showKeyAssignment", showKeyAssignment);
    exchangeBool("whiteModel", whiteModel);
}

void Options::setDefaults()
{
    midiDevice = -2;
    midiDeviceName.clear();
    showKeyAssignment = false;
    whiteModel = true;
}

AnsiString Options::optionsPath()
{
    const AnsiString programFolder = plat::programFolder();
    if (plat::isFolderWritable(programFolder))
        return plat::joinPath(programFolder, fileName);
    const AnsiString configFolder = plat::userConfigFolder();
    if (configFolder.empty())
        return plat::joinPath(programFolder, fileName);
    plat::makeFolders(configFolder);
    return plat::joinPath(configFolder, fileName);
}
