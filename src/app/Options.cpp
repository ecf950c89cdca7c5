#include "app/Options.h"

#include "app/SettingsFiles.h"
#include "platform/Files.h"

Options::Options() : path(optionsPath())
{
    setDefaults();
    const AnsiString from = readPath(path);
    if (!isReadableSettingsFile(from, maxOptionsFileBytes) || !load(header, from))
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
    // Without an input device chosen the file has the lines it always had.
    if (!writing || !midiInputName.empty())
        exchangeText("midiInputName", midiInputName);
    exchangeBool("showKeyAssignment", showKeyAssignment);
    exchangeBool("whiteModel", whiteModel);
}

void Options::setDefaults()
{
    midiDevice = -2;
    midiDeviceName.clear();
    midiInputName.clear();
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

AnsiString Options::readPath(const AnsiString& savePath)
{
    // The user's own copy wins. Until there is one, a copy placed beside a
    // program the user cannot write (by whoever installed it) gives the
    // starting values; the end of the run then writes the user's copy.
    const AnsiString beside = plat::joinPath(plat::programFolder(), fileName);
    if (savePath == beside || isReadableSettingsFile(savePath, maxOptionsFileBytes))
        return savePath;
    if (isReadableSettingsFile(beside, maxOptionsFileBytes))
        return beside;
    return savePath;
}
