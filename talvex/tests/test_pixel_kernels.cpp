// The edits' byte kernels: the SIMD form gives the bytes of the plain reference for every
// length around its 16-pixel steps, and both give what a reversal or swap means.

#include "pixel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using talvex::reversePixels;
using talvex::reversePixelsPlain;
using talvex::swapBytes;

namespace {

// count pixels, one guard pixel either side; pixel i is (i, i * 7, 255 - i).
std::vector<unsigned char> pixels(int count)
{
    std::vector<unsigned char> v(size_t(count + 2) * 3, 0xEE);
    for (int i = 0; i < count; ++i) {
        v[size_t(i + 1) * 3] = (unsigned char)i;
        v[size_t(i + 1) * 3 + 1] = (unsigned char)(i * 7);
        v[size_t(i + 1) * 3 + 2] = (unsigned char)(255 - i);
    }
    return v;
}

} // namespace

TEST(PixelKernels, ReverseMatchesThePlainReference)
{
    // 0 .. 100 pixels covers no step, one step and several, each with every remainder.
    for (int count = 0; count <= 100; ++count) {
        SCOPED_TRACE(count);
        std::vector<unsigned char> fast = pixels(count), plain = pixels(count), want = pixels(count);
        reversePixels(fast.data() + 3, count);
        reversePixelsPlain(plain.data() + 3, count);
        for (int i = 0; i < count; ++i)
            std::copy_n(pixels(count).data() + size_t(count - i) * 3, 3, want.data() + size_t(i + 1) * 3);
        EXPECT_EQ(plain, want);
        EXPECT_EQ(fast, plain);
    }
}

TEST(PixelKernels, SwapBytes)
{
    for (int n : {0, 1, 63, 64, 65, 128, 200}) {
        SCOPED_TRACE(n);
        std::vector<unsigned char> a(size_t(n) + 1), b(size_t(n) + 1);
        for (int i = 0; i <= n; ++i) {
            a[size_t(i)] = (unsigned char)i;
            b[size_t(i)] = (unsigned char)(200 - i);
        }
        const std::vector<unsigned char> a0 = a, b0 = b;
        swapBytes(a.data(), b.data(), n);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, b0.begin()));
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + n, a0.begin()));
        EXPECT_EQ(a[size_t(n)], a0[size_t(n)]); // the byte after the range stays
        EXPECT_EQ(b[size_t(n)], b0[size_t(n)]);
    }
}
