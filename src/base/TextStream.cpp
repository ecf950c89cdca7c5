/*
 * Turns objects into lines of keyed text and back, one field list serving both directions. load
 * and save set the direction, then run exchange through exchangeSection, which cuts a nested
 * record's lines out of the parent's when loading and appends them when saving. The typed
 * exchanges meet in exchangeValue, which answers true only when a value was read, so while saving
 * they leave the caller's value alone.
 */
#include "base/TextStream.h"

#include "base/Conversions.h"

bool TextStream::load(const AnsiString& header, const AnsiString& path)
{
    if (!path.empty() && !lines.readFile(path, true))
        return false;
    if (lines.count() == 0)
        return false;
    // Here the whole line must equal the tag. On refusal, lines already holds the new text.
    if (lines.at(0) != "<" + header + ">")
        return false;
    writing = false;
    // Parent and child are the same object here, so exchangeSection cuts lines down to what lies
    // inside the header; this copy brings the full text back.
    const Text_ whole = lines;
    exchangeSection(header, *this);
    lines = whole;
    return true;
}

bool TextStream::save(const AnsiString& header, const AnsiString& path)
{
    writing = true;
    exchangeSection(header, *this);
    if (path.empty())
        return true;
    return lines.writeFile(path);
}

void TextStream::exchangeSection(const AnsiString& name, TextStream& child)
{
    child.writing = writing;
    if (writing) {
        // Must come before the opening tag: when save passes this stream as its own child,
        // clearing later would remove the tag.
        child.lines.resize(0);
        if (!name.empty())
            addLine("<" + name + ">");
        child.exchange();
        if (&child != this)
            lines.appendAll(child.lines);
        if (!name.empty())
            addLine("</" + name + ">");
    } else {
        if (name.empty())
            child.lines = lines;
        else
            extractSection(name, child.lines);
        child.exchange();
    }
}

bool TextStream::exchangeBool(const AnsiString& key, bool& value)
{
    AnsiString text = writing ? boolToText(value) : AnsiString();
    if (!exchangeValue(key, text))
        return false;
    value = textToBool(text);
    return true;
}

bool TextStream::exchangeInt(const AnsiString& key, int32_t& value)
{
    AnsiString text = writing ? intToText(value) : AnsiString();
    if (!exchangeValue(key, text))
        return false;
    value = textToInt(text);
    return true;
}

bool TextStream::exchangeDouble(const AnsiString& key, double& value)
{
    AnsiString text = writing ? doubleToText(value) : AnsiString();
    if (!exchangeValue(key, text))
        return false;
    // Saving has returned by now, so a number is never rounded by a trip through text.
    value = textToDouble(text);
    return true;
}

bool TextStream::exchangeText(const AnsiString& key, AnsiString& value)
{
    AnsiString text = writing ? value : AnsiString();
    if (!exchangeValue(key, text))
        return false;
    value = text;
    return true;
}

void TextStream::addLine(const AnsiString& line)
{
    lines.append(line);
}

bool TextStream::exchangeValue(const AnsiString& key, AnsiString& valueText)
{
    if (writing) {
        addLine(key + "=" + valueText);
        return false;
    }
    // Each lookup restarts at the top, so keys need not stand in the order exchange asks for them;
    // lines inside nested sections are searched too.
    lines.cursor = -1;
    while (lines.next()) {
        AnsiString left, right;
        if (!splitAt(lines.at(lines.cursor), '=', left, right))
            continue;
        if (trimLeftBlanks(left) == key) {
            valueText = right;
            return true;
        }
    }
    return false;
}

void TextStream::extractSection(const AnsiString& name, Text_& target)
{
    // Built apart first: the target may be this stream's own lines.
    Text_ section;
    section.growthStep = 1000; // sections can be long: no reallocation per line
    const AnsiString opening = "<" + name + ">";
    const AnsiString closing = "</" + name + ">";
    int32_t start = -1;
    for (int32_t i = 0; i <= lines.top; ++i) {
        const AnsiString& line = lines.items[i];
        if (line.find(opening) != AnsiString::npos)
            start = i;
        // A line holding both tags has just become the start: an empty section.
        if (start >= 0 && line.find(closing) != AnsiString::npos) {
            // Storage for the whole section at once: grown step by step it
            // is copied again at every step, minutes for a million lines.
            section.resize(i - start - 1);
            for (int32_t j = start + 1; j < i; ++j)
                section.append(lines.items[j]);
            break;
        }
    }
    section.resize(section.count());
    // Assignment copies the step along with the lines, so the target's own step is carried over
    // first.
    section.growthStep = target.growthStep;
    target = section;
}
