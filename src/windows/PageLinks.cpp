#include "windows/PageLinks.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Shell.h"

// A reserved name: no real site answers it until the project has one.
const AnsiString siteAddress = "http://www.kelvara.example";
AnsiString pageName = "index.html";

AnsiString shownSiteAddress()
{
    for (const char* scheme : {"https://", "http://"}) {
        const AnsiString prefix = scheme;
        if (siteAddress.compare(0, prefix.size(), prefix) == 0)
            return siteAddress.substr(prefix.size());
    }
    return siteAddress;
}

void openHelpPage()
{
    const AnsiString name = plat::joinPath("Help", plat::appTitle() + ".html");
    const AnsiString found = plat::findDataFile(name);
    // Missing everywhere: the desktop's handler says so in its own words.
    plat::shellOpen(found.empty() ? plat::joinPath(plat::programFolder(), name) : found);
}

void openWebPage()
{
    plat::shellOpen(siteAddress + "/" + pageName);
}
