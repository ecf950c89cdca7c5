/*
 * Converts an arpeggio pattern to and from text: name and length go through keyed exchanges, while
 * the notes are written as semicolon-separated lines and rebuilt from such lines on reading.
 */
#include "midi/ArpeggioStyle.h"

#include "base/Conversions.h"

void ArpeggioStyle::exchange()
{
    exchangeText("name", name);
    exchangeInt("length", length);
    if (writing) {
        for (const ArpeggioNote& note : notes)
            addLine(intToText(note.key) + ";" + intToText(note.vel) + ";" + intToText(note.pos) + ";" +
                    doubleToText(note.len));
        // Going on would empty the notes just written.
        return;
    }
    // Reading replaces the old notes instead of adding to them.
    notes.resize(0);
    Llist<AnsiString> fields;
    for (const AnsiString& line : lines) {
        if (line.find(';') == AnsiString::npos)
            continue;
        splitList(line, ';', fields);
        // A missing field reads as empty text: 0, or 1.0 for the length.
        ArpeggioNote note;
        note.key = textToInt(fields.at(0));
        note.vel = textToInt(fields.at(1));
        note.pos = textToInt(fields.at(2));
        note.len = textToDouble(fields.at(3));
        notes.append(note);
    }
}
