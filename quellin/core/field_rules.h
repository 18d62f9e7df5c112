#pragma once
// The values the main window's number fields accept: what a field's text means when the
// user leaves it, brought into the field's range. The window writes the value back into the
// field, so a typed value reaches the model, and any division, only once it is in range.

#include <QString>

namespace quellin {

struct FieldRule {
    int fallback; // for a text that is no integer
    int min, max;
};

inline constexpr FieldRule kCellSizeRule{200, 50, 600};
inline constexpr FieldRule kAreaRule{200, 10, 500};
inline constexpr FieldRule kHintOffsetRule{0, -1000, 1000};
inline constexpr FieldRule kHintWidthRule{0, 50, 1000};
inline constexpr FieldRule kHintHeightRule{0, 20, 1000};
inline constexpr FieldRule kShiftRule{0, -1000, 1000};

// The centre column (row) of a grid with count columns (rows).
constexpr FieldRule centreRule(int count)
{
    return {200, 0, count - 1};
}

// The integer text holds (blanks before it allowed, nothing after it), or the rule's
// fallback, clamped into the rule's range.
int fieldValue(const QString &text, FieldRule rule);

} // namespace quellin
