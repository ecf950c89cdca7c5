/*
 * Converts numbers and booleans to and from text, and cuts text at separators. Real numbers go
 * through to_chars and from_chars, which use a point whatever the locale, so the wanted separator
 * is put in after formatting and turned back into a point before parsing. The overloads without a
 * separator ask the C locale on each call. The textTo functions report no failure: unusable text
 * gives 0, 1.0 or false.
 */
#include "base/Conversions.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

bool isBlankOrControl(char c)
{
    // Without the cast, bytes from 128 up would be negative where char is signed, and parts of
    // UTF-8 letters would count as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Drops trailing zero decimals, and the point when no decimals remain.
void dropTrailingZeros(AnsiString& number)
{
    // Zeros of a whole number carry value: "100" must stay, while "12.50" becomes "12.5" and
    // "3.000" becomes "3".
    if (number.find('.') == AnsiString::npos)
        return;
    while (!number.empty() && number.back() == '0')
        number.pop_back();
    if (!number.empty() && number.back() == '.')
        number.pop_back();
}

AnsiString fixedText(double value, int decimals)
{
    // Room for the largest double, 309 digits before the point, with the few decimals asked for
    // here.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    AnsiString text(buffer, result.ptr);
    dropTrailingZeros(text);
    return text;
}

// "1.235e+04" becomes "1.235e+4"; "1.000e-03" becomes "1e-3".
AnsiString scientificText(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 3);
    AnsiString text(buffer, result.ptr);
    const size_t e = text.find('e');
    if (e == AnsiString::npos)
        return text; // infinity
    AnsiString mantissa = text.substr(0, e);
    dropTrailingZeros(mantissa);
    const char sign = text[e + 1];
    size_t digits = e + 2;
    // Stops before the last digit, so an exponent of zero keeps one: "e+00" becomes "e+0".
    while (digits + 1 < text.size() && text[digits] == '0')
        ++digits;
    return mantissa + "e" + sign + text.substr(digits);
}

// The whole text, blanks around it aside, must be a number in the given
// notation: sign, digits, separator, digits, exponent.
bool parseReal(const AnsiString& text, char separator, double& value)
{
    const AnsiString trimmed = trimBlanks(text);
    // Rebuilt in the form from_chars accepts, with a point and no leading plus: with a comma as
    // separator, "+1,5e3" becomes "1.5e3".
    AnsiString plain;
    size_t i = 0;
    const size_t n = trimmed.size();
    if (i < n && (trimmed[i] == '+' || trimmed[i] == '-')) {
        if (trimmed[i] == '-')
            plain += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && isDigit(trimmed[i])) {
        plain += trimmed[i++];
        ++mantissaDigits;
    }
    if (i < n && trimmed[i] == separator) {
        plain += '.';
        ++i;
        while (i < n && isDigit(trimmed[i])) {
            plain += trimmed[i++];
            ++mantissaDigits;
        }
    }
    // Digits on one side of the separator are enough, so "5." and ".5" pass, but a lone separator
    // does not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < n && (trimmed[i] == '+' || trimmed[i] == '-'))
            plain += trimmed[i++];
        int exponentDigits = 0;
        while (i < n && isDigit(trimmed[i])) {
            plain += trimmed[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    double parsed = 0;
    auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    // A number out of double's range, such as 1e999, is refused here too; value is set only on
    // success.
    if (result.ec != std::errc() || result.ptr != plain.data() + plain.size())
        return false;
    value = parsed;
    return true;
}

} // namespace

char decimalSeparator()
{
    const std::lconv* conventions = std::localeconv();
    if (conventions == nullptr || conventions->decimal_point == nullptr || conventions->decimal_point[0] == 0)
        return '.';
    return conventions->decimal_point[0];
}

AnsiString trimLeftBlanks(const AnsiString& text)
{
    size_t first = 0;
    while (first < text.size() && isBlankOrControl(text[first]))
        ++first;
    return text.substr(first);
}

AnsiString trimBlanks(const AnsiString& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlankOrControl(text[first]))
        ++first;
    while (last > first && isBlankOrControl(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

AnsiString intToText(int32_t value)
{
    return std::to_string(value);
}

AnsiString doubleToText(double value)
{
    return doubleToText(value, decimalSeparator());
}

AnsiString doubleToText(double value, char separator)
{
    if (std::isnan(value))
        return "nan";
    // Also catches negative zero, which would otherwise keep its sign.
    if (value == 0)
        return "0";
    const double magnitude = std::fabs(value);
    // Ranges are chosen on the single-precision magnitude, so that 0.01
    // (just below 0.01 in single precision) still lands in the five-decimal
    // range: hence its lower bound of 0.009999999.
    AnsiString text;
    // Takes infinity and whatever is too large for the cast to float below.
    if (magnitude >= FLT_MAX) {
        text = scientificText(value);
    } else {
        const double rounded = static_cast<float>(magnitude);
        // The decimals shrink as the number grows, leaving about four significant digits: 123.456
        // gives "123.5", 12346 gives "1.235e+4". The range is picked before the decimals are
        // rounded, so 999.96 gives "1000" but 1000 itself "1e+3".
        if (rounded >= 100 && rounded < 1000)
            text = fixedText(value, 1);
        else if (rounded >= 10 && rounded < 100)
            text = fixedText(value, 2);
        else if (rounded >= 1 && rounded < 10)
            text = fixedText(value, 3);
        else if (rounded >= 0.1 && rounded < 1)
            text = fixedText(value, 4);
        else if (rounded >= 0.009999999 && rounded < 0.1)
            text = fixedText(value, 5);
        else
            text = scientificText(value);
    }
    // Comes last, because the trimming of zeros looks for a point.
    if (separator != '.') {
        const size_t point = text.find('.');
        if (point != AnsiString::npos)
            text[point] = separator;
    }
    return text;
}

AnsiString boolToText(bool value)
{
    return value ? "true" : "false";
}

// Reads the leading integer and ignores what follows: "12abc" gives 12, "abc" gives 0. Values out
// of range end at the nearest int32_t limit.
int32_t textToInt(const AnsiString& text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    while (i < text.size() && isDigit(text[i])) {
        // Once past INT32_MAX the value stops growing and further digits are only skipped, so the
        // 64-bit sum cannot overflow however long the text.
        if (value <= INT32_MAX)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

double textToDouble(const AnsiString& text)
{
    return textToDouble(text, decimalSeparator());
}

double textToDouble(const AnsiString& text, char separator)
{
    double value = 0;
    if (parseReal(text, separator, value))
        return value;
    // Second try for text written with the other separator: the first point becomes a comma or,
    // without a point, the first comma a point. With a point as separator, "1,234" is thus read as
    // 1.234, not as thousands.
    AnsiString retry = text;
    const size_t point = retry.find('.');
    if (point != AnsiString::npos) {
        retry[point] = ',';
    } else {
        const size_t comma = retry.find(',');
        if (comma != AnsiString::npos)
            retry[comma] = '.';
    }
    if (parseReal(retry, separator, value))
        return value;
    return 1.0;
}

bool textToBool(const AnsiString& text)
{
    // The match is exact apart from surrounding blanks: "True" and "1" are false.
    return trimBlanks(text) == "true";
}

bool splitAt(const AnsiString& text, char separator, AnsiString& left, AnsiString& right)
{
    // Only the first separator counts: "a=b=c" gives "a" and "b=c".
    const size_t at = text.find(separator);
    if (at == AnsiString::npos) {
        left = text;
        right.clear();
        return false;
    }
    AnsiString before = text.substr(0, at); // text may be left or right itself
    right = text.substr(at + 1);
    left = std::move(before);
    return true;
}

void splitList(const AnsiString& text, char separator, Llist<AnsiString>& pieces)
{
    pieces.resize(0);
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == AnsiString::npos) {
            // The rest after the last separator is always a piece, even when empty: "a,,b" gives
            // three pieces, "a," two, and empty text one empty piece.
            pieces.append(text.substr(start));
            return;
        }
        pieces.append(text.substr(start, at - start));
        start = at + 1;
    }
}
