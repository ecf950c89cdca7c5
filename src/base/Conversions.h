#pragma once
// Numbers and flags to text and back, and splitting text at a separator.
// These fix how values look in the keyed text files.
//
// Real numbers use the process's regional decimal separator (the
// LC_NUMERIC locale). The overloads that take a separator exist so the two
// notations can be exercised without switching the locale.
#include "base/Llist.h"
#include "platform/Types.h"

#include <cstdint>

AnsiString intToText(int32_t value);
AnsiString doubleToText(double value);
AnsiString doubleToText(double value, char separator);
AnsiString boolToText(bool value);

// Leading blanks, an optional sign, then digits up to the first other
// character; no digits give 0. Values beyond 32 bits are held at the limit.
int32_t textToInt(const AnsiString& text);
// Unreadable text gives 1.0, after a retry with the other separator.
double textToDouble(const AnsiString& text);
double textToDouble(const AnsiString& text, char separator);
// True only for "true" (case matters) once blanks and control characters
// around it are removed.
bool textToBool(const AnsiString& text);

bool splitAt(const AnsiString& text, char separator, AnsiString& left, AnsiString& right);
void splitList(const AnsiString& text, char separator, Llist<AnsiString>& pieces);

// The process's decimal separator.
char decimalSeparator();
// Removes bytes 0 to 32 (blanks and control characters) from the start.
AnsiString trimLeftBlanks(const AnsiString& text);
// Removes bytes 0 to 32 from both ends.
AnsiString trimBlanks(const AnsiString& text);
