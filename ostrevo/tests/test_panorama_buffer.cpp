// The growing panorama: columns kept and blackened as it shrinks and widens, the doubling of
// its spare columns, refused allocations, and strips pasted across its edges.
#include "panorama_buffer.h"
#include "strip_pictures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ostrevo;
using namespace strip_pictures;

#ifdef __SANITIZE_ADDRESS__
// Allocations that cannot be had are part of what is tested here.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace {

// Blue of every column along row r (the labelled pictures' source column, 0 where black).
std::vector<int> blueAlong(const PanoramaBuffer &b, int r)
{
    std::vector<int> out;
    for (int x = 0; x < b.width(); ++x)
        out.push_back(b.row(r)[x * 3]);
    return out;
}

} // namespace

TEST(OstrevoPanoramaBuffer, ColumnsThatRemainKeepTheirPixelsAndNewOnesAreBlack)
{
    PanoramaBuffer b;
    b.reset(4);
    ASSERT_TRUE(b.resize(6));
    EXPECT_EQ(blueAlong(b, 3), std::vector<int>(6, 0));
    b.paste(labelled(10, 4), 1, 6, 0); // columns 1 .. 6 of the source
    EXPECT_EQ(blueAlong(b, 3), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(b.resize(3));
    ASSERT_TRUE(b.resize(5)); // the cut columns do not come back
    EXPECT_EQ(blueAlong(b, 2), (std::vector<int>{1, 2, 3, 0, 0}));
    EXPECT_EQ(rowsOf(b.view()), (std::vector<int>{0, 1, 2, 3}));
    // The view shows the buffer itself, not a copy.
    EXPECT_EQ(b.view().constBits(), b.row(0));
    EXPECT_EQ(b.view(2).width(), 2);
    EXPECT_EQ(b.view(99).width(), 5);
}

TEST(OstrevoPanoramaBuffer, SpareColumnsDoubleSoThatAppendsRarelyMove)
{
    PanoramaBuffer b;
    b.reset(3);
    int moves = 0, capacity = b.capacity();
    for (int w = 1; w <= 100000; ++w) {
        ASSERT_TRUE(b.resize(w));
        if (b.capacity() != capacity) {
            ++moves;
            capacity = b.capacity();
        }
    }
    EXPECT_LE(moves, 10); // 256, 512, ... 131072
    EXPECT_LT(b.capacity(), 2 * 100000 + 256);
}

TEST(OstrevoPanoramaBuffer, MemoryThatCannotBeHadChangesNothing)
{
    // 65536 rows of 700 million columns: 137 TB, more than any address space holds.
    PanoramaBuffer b;
    b.reset(1 << 16);
    ASSERT_TRUE(b.resize(10));
    EXPECT_FALSE(b.resize(700000000));
    EXPECT_FALSE(b.reserve(std::numeric_limits<int>::max()));
    EXPECT_EQ(b.width(), 10);
    EXPECT_EQ(b.capacity(), 256);
}

TEST(OstrevoPanoramaBuffer, PasteSkipsWhatFallsOutsideEitherPicture)
{
    struct Case {
        int srcLeft, count, x;
        std::vector<int> blue; // along row 0 of an 8-column panorama, 0 where nothing landed
    };
    const Case cases[] = {
        {0, 3, 2, {0, 0, 0, 1, 2, 0, 0, 0}},   // source column 0 is blue 0 too
        {-2, 6, 0, {0, 0, 0, 1, 2, 3, 0, 0}},  // a strip wider than its source lands centred
        {3, 4, 6, {0, 0, 0, 0, 0, 0, 3, 4}},   // cut at the panorama's right edge
        {1, 4, -2, {3, 4, 0, 0, 0, 0, 0, 0}},  // and at its left edge
        {2, 3, 9, {0, 0, 0, 0, 0, 0, 0, 0}},   // wholly outside
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcLeft << ", " << c.count << " at " << c.x);
        PanoramaBuffer b;
        b.reset(2);
        ASSERT_TRUE(b.resize(8));
        b.paste(labelled(5, 3), c.srcLeft, c.count, c.x); // 3 rows into 2
        EXPECT_EQ(blueAlong(b, 0), c.blue);
        EXPECT_EQ(blueAlong(b, 1), c.blue);
    }
}
