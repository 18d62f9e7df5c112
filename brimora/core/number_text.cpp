/*
 * Reads the leading decimal number of a text the way C's conversion functions do, and writes
 * numbers as text in three fixed forms through std::to_chars. Parsing never fails: a text without
 * a leading number, or with one out of double range, gives 0, and integers are clamped to the int
 * range. The three formatters differ only in precision and layout: 15 significant digits for keys,
 * 6 for the grid, and two fixed decimals padded to width 6 for drags.
 */
#include "number_text.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace brimora {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

QString charsText(double value, std::chars_format format, int precision)
{
    char buffer[400]; // "%f" of the largest double
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

} // namespace

int cLeadingInt(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end && isBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    long long value = 0;
    for (; p < end && isDigit(*p); ++p) {
        // Accumulation stops once the value passes INT_MAX + 1, which keeps the long long from
        // overflowing on long digit runs; the clamp then maps the result. Example: "-2147483648"
        // gives INT_MIN and "99999999999" gives INT_MAX.
        if (value <= qint64(INT_MAX) + 1)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double cLeadingNumber(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end && isBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // The longest prefix of the form digits [. digits] [e [sign] digits] with a digit in the
    // mantissa; from_chars then reads exactly that prefix.
    const char *start = p;
    int mantissaDigits = 0;
    while (p < end && isDigit(*p))
        ++p, ++mantissaDigits;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p))
            ++p, ++mantissaDigits;
    }
    // A sign or point with no digit, as in "-.e5", reads as 0.
    if (mantissaDigits == 0)
        return 0.0;
    // The exponent is taken only when a digit follows it, so "2e" and "2e+" both read as 2.
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q < end && isDigit(*q)) {
            while (q < end && isDigit(*q))
                ++q;
            p = q;
        }
    }
    double value = 0.0;
    // The sign was consumed above because from_chars accepts no leading plus; an out-of-range
    // exponent such as "1e400" returns an error code and gives 0.
    const auto result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

QString keyNumberText(double value)
{
    // Gives the same text as printf "%.15g" in the C locale.
    return charsText(value, std::chars_format::general, 15);
}

QString gridNumberText(double value)
{
    // Like "%g": 1.23456789 becomes "1.23457".
    return charsText(value, std::chars_format::general, 6);
}

QString dragNumberText(double value)
{
    // Two fixed decimals, padded on the left to at least six characters: 3.5 gives "  3.50", and
    // longer texts are not cut.
    return charsText(value, std::chars_format::fixed, 2).rightJustified(6, QLatin1Char(' '));
}

} // namespace brimora
