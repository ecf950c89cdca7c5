#include "windows/PageLinks.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Shell.h"

#include <filesystem>
#include <system_error>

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

namespace {

AnsiString helpPageIn(const AnsiString& folder)
{
    return plat::joinPath(plat::joinPath(folder, "Help"), plat::appTitle() + ".html");
}

bool fileExists(const AnsiString& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

void openHelpPage()
{
    AnsiString page = helpPageIn(plat::programFolder());
    // A program run from its build or portable folder carries its own copy;
    // an installed one finds the page among the shared data.
    if (!fileExists(page)) {
        AnsiString data = plat::installedDataFolder();
        if (!data.empty() && fileExists(helpPageIn(data)))
            page = helpPageIn(data);
    }
    plat::shellOpen(page);
}

void openWebPage()
{
    plat::shellOpen(siteAddress + "/" + pageName);
}
