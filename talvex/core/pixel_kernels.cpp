#include "pixel_kernels.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace talvex {

// Swaps two non-overlapping byte ranges, 64 bytes a step.
void swapBytes(unsigned char *a, unsigned char *b, qint64 n)
{
    typedef unsigned char Block __attribute__((vector_size(16)));
    while (n >= 64) {
        Block x[4], y[4];
        std::memcpy(x, a, 64);
        std::memcpy(y, b, 64);
        std::memcpy(a, y, 64);
        std::memcpy(b, x, 64);
        a += 64;
        b += 64;
        n -= 64;
    }
    for (qint64 i = 0; i < n; ++i)
        std::swap(a[i], b[i]);
}

// Reverses the order of `count` 3-byte pixels starting at p, one pixel a step.
void reversePixelsPlain(unsigned char *p, qint64 count)
{
    unsigned char *l = p;
    unsigned char *r = p + (count - 1) * 3;
    while (l < r) {
        const unsigned char b = l[0], g = l[1], c = l[2];
        l[0] = r[0];
        l[1] = r[1];
        l[2] = r[2];
        r[0] = b;
        r[1] = g;
        r[2] = c;
        l += 3;
        r -= 3;
    }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Byte shuffles that reverse 16 pixels held in three 16-byte vectors: output vector j takes
// from input vector s the bytes that mask[j][s] names (0x80 gives zero).
struct ReverseMasks
{
    alignas(16) unsigned char mask[3][3][16];
    constexpr ReverseMasks() : mask{}
    {
        for (int j = 0; j < 3; ++j)
            for (int t = 0; t < 16; ++t) {
                const int out = 16 * j + t;
                const int from = 3 * (15 - out / 3) + out % 3;
                for (int s = 0; s < 3; ++s)
                    mask[j][s][t] = (unsigned char)(from / 16 == s ? from % 16 : 0x80);
            }
    }
};
constexpr ReverseMasks kReverseMasks;

struct Pixels16
{
    __m128i v[3];
};

// The bytes of input vector s that go to output vector j.
__attribute__((target("ssse3"), always_inline)) inline __m128i
shuffle(__m128i in, int j, int s)
{
    const auto *mask = reinterpret_cast<const __m128i *>(kReverseMasks.mask[j][s]);
    return _mm_shuffle_epi8(in, _mm_load_si128(mask));
}

// 16 pixels in reverse order: the first output vector takes bytes of inputs 2 and 1, the
// second of all three, the third of inputs 1 and 0 (the masks of the other pairs are empty).
__attribute__((target("ssse3"), always_inline)) inline Pixels16 reverse16(const unsigned char *src)
{
    const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i in1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    const __m128i in2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
    return {{_mm_or_si128(shuffle(in2, 0, 2), shuffle(in1, 0, 1)),
             _mm_or_si128(_mm_or_si128(shuffle(in2, 1, 2), shuffle(in1, 1, 1)), shuffle(in0, 1, 0)),
             _mm_or_si128(shuffle(in1, 2, 1), shuffle(in0, 2, 0))}};
}

// Swaps reversed blocks of 16 pixels from both ends inwards, then reverses the middle.
__attribute__((target("ssse3"))) void reversePixelsSsse3(unsigned char *p, qint64 count)
{
    unsigned char *l = p;
    unsigned char *r = p + count * 3;
    while (r - l >= 96) {
        const Pixels16 a = reverse16(l);
        const Pixels16 b = reverse16(r - 48);
        for (int j = 0; j < 3; ++j) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(l + 16 * j), b.v[j]);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(r - 48 + 16 * j), a.v[j]);
        }
        l += 48;
        r -= 48;
    }
    reversePixelsPlain(l, (r - l) / 3);
}

#endif

} // namespace

#if defined(__x86_64__) || defined(__i386__)
void reversePixels(unsigned char *p, qint64 count)
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        reversePixelsSsse3(p, count);
    else
        reversePixelsPlain(p, count);
}
#else
void reversePixels(unsigned char *p, qint64 count)
{
    reversePixelsPlain(p, count);
}
#endif

} // namespace talvex
