#pragma once
// The two documents the program opens with the desktop's handler: the local
// help page and the program's page on the maker's web site.
#include "platform/Types.h"

// The maker's web site (no trailing slash); drawn in the panel and the splash.
extern const AnsiString siteAddress;
// The address as the splash writes it in large type: without its scheme,
// so that the text fits the splash's link area, which reacts to the pointer.
AnsiString shownSiteAddress();
// The page of this program on that site; the engine sets it at construction.
extern AnsiString pageName;

// <program folder>/Help/<application title>.html, else the installed copy.
void openHelpPage();
// siteAddress + "/" + pageName
void openWebPage();
