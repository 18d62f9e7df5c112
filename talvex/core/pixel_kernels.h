#pragma once
// The byte kernels of the panorama edits: the plain C++ reference of each, and the form the
// edits call, which picks a hand-written SIMD version where the processor has one. Both forms
// give the same bytes for every input (the tests compare them).

#include <QtGlobal>

namespace talvex {

// Swaps two non-overlapping byte ranges of n bytes.
void swapBytes(unsigned char *a, unsigned char *b, qint64 n);

// Reverses the order of `count` 3-byte pixels starting at p: one pixel a step.
void reversePixelsPlain(unsigned char *p, qint64 count);
// The same, 16 pixels a step with SSSE3 byte shuffles when the processor has them.
void reversePixels(unsigned char *p, qint64 count);

} // namespace talvex
