#pragma once
// The number texts of the key table and the tuning grid, read and written in the C locale
// ("." as the decimal point) whatever the user's locale.

#include <QString>

namespace brimora {

// The leading integer of text, as C's atoi reads it: leading blanks skipped, an optional sign,
// decimal digits; whatever follows is ignored. No digits gives 0 ("-0.7" gives 0, "1e3" 1,
// "0x10" 0); a value beyond the int range is held at its end.
int cLeadingInt(const QString &text);

// The leading decimal number of text, as C's atof reads it (sign, digits, a "." fraction, an
// exponent) without its hexadecimal, "inf" and "nan" forms: no number, or one that does not fit
// a finite double, gives 0. " 60.00" gives 60, "1e3" 1000, "12abc" 12.
double cLeadingNumber(const QString &text);

// The key table's form: up to 15 significant digits, no trailing zeros ("%.15g").
QString keyNumberText(double value);
// The tuning grid's form: up to 6 significant digits ("%g").
QString gridNumberText(double value);
// The form a drag writes an offset in: width 6, two decimals ("%6.2f", " 60.00").
QString dragNumberText(double value);

} // namespace brimora
