/*
 * Reads the integer or the fallback and clamps it; a max below min collapses the range to min.
 */
#include "field_rules.h"

#include "key_value_file.h"

#include <algorithm>

namespace quellin {

int fieldValue(const QString &text, FieldRule rule)
{
    return std::clamp(keyValueInt(text, rule.fallback), rule.min, std::max(rule.min, rule.max));
}

} // namespace quellin
