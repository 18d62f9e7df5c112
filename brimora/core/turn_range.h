#pragma once
// The run of pictures that makes one turn: the first and last frame, indexes into the
// picture list, held so that 0 <= first <= last <= count - 1 (first = last = 0 for an empty
// list).

namespace brimora {

struct TurnRange {
    int first = 0, last = 0;

    // The number of frames of the turn.
    int frames() const { return last - first + 1; }
    // The whole list.
    void setAll(int count);
    // A new first frame: below 0 becomes 0, past last becomes last.
    void setFirst(int value);
    // A new last frame: past count - 1 becomes count - 1, below first becomes first.
    void setLast(int value, int count);
    // After entries were deleted: both held at count - 1, or 0 for an empty list.
    void limitTo(int count);
    // "Previous pair" and "Next pair": both move by one; false, nothing moved, at the list's
    // ends.
    bool previousPair();
    bool nextPair(int count);
};

} // namespace brimora
