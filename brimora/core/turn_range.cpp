/*
 * Keeps a turn's first and last frame inside a list of count pictures, each setter holding its end
 * against the other. The pair moves shift both ends and so keep the frame count.
 */
#include "turn_range.h"

#include <algorithm>

namespace brimora {

void TurnRange::setAll(int count)
{
    first = 0;
    last = std::max(count - 1, 0);
}

void TurnRange::setFirst(int value)
{
    first = std::min(std::max(value, 0), last);
}

void TurnRange::setLast(int value, int count)
{
    // With count 0, count - 1 is -1, and the max with first keeps last from going below first.
    last = std::max(std::min(value, count - 1), first);
}

void TurnRange::limitTo(int count)
{
    const int top = std::max(count - 1, 0);
    first = std::min(first, top);
    last = std::min(last, top);
}

bool TurnRange::previousPair()
{
    if (first <= 0)
        return false;
    --first;
    --last;
    return true;
}

bool TurnRange::nextPair(int count)
{
    if (last >= count - 1)
        return false;
    ++first;
    ++last;
    return true;
}

} // namespace brimora
