#pragma once
// TextStream: the base of every class kept as keyed text. A derived class
// lists its fields once in exchange(); the same list reads the fields while
// loading and writes them while saving, so the file follows its order.
//
// File layout: "<header>", one "key=value" line per field, nested records as
// "<name>" ... "</name>", then "</header>"; every line ends with CR LF.
#include "base/Text_.h"
#include "platform/Types.h"

#include <cstdint>

class TextStream {
  public:
    Text_ lines;
    bool writing = false;

    virtual void exchange() {}

    // False when the file cannot be read, is blank, or does not start with
    // the header tag; no field is touched then. An empty path works on the
    // lines already held.
    bool load(const AnsiString& header, const AnsiString& path);
    // Composes the lines; with a path, writes them (false on failure).
    bool save(const AnsiString& header, const AnsiString& path);

    void exchangeSection(const AnsiString& name, TextStream& child);
    // Loading: true when the key was found and the value replaced.
    // Saving: writes the line and answers false.
    bool exchangeBool(const AnsiString& key, bool& value);
    bool exchangeInt(const AnsiString& key, int32_t& value);
    bool exchangeDouble(const AnsiString& key, double& value);
    bool exchangeText(const AnsiString& key, AnsiString& value);

    void addLine(const AnsiString& line);
    // The key-line writing or the key lookup behind the four typed
    // exchanges. The first line whose key matches wins; a key is the text
    // before the first "=", blanks and control characters before it ignored.
    bool exchangeValue(const AnsiString& key, AnsiString& valueText);
    // Copies the lines strictly between the last "<name>" before the first
    // "</name>" that follows one; tags match anywhere in a line. Empty when
    // there is no such pair.
    void extractSection(const AnsiString& name, Text_& target);
};
