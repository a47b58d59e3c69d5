// A view of a one-channel mask writes grey into the colour channels inside its rectangle only
// and keeps the fourth channel, the host's layer mask.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "effectkit/maskView.h"
#include "tests/support/pictures.h"

namespace {

using vtest::sample;

fx::PixelBufferPtr greyRamp(int width, int height, int bytes, int full) {
    fx::PixelBufferPtr g(new fx::PixelBuffer(width, height, 1, bytes));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Levels past full scale too, where the depth has room for them.
            const int v = (x * 37 + y * 101) % (bytes == 1 ? 256 : full + 200);
            if (bytes == 1)
                g->scanLine(y)[x] = uint8_t(v);
            else
                std::memcpy(g->scanLine(y) + 2 * x, &v, 2);
        }
    return g;
}

TEST(MaskView, GreyInTheColourChannelsInsideTheRectangleOnly) {
    const fx::Rect rects[] = {
        {0, 0, 6, 9},    // the whole picture
        {2, 3, 5, 7},    // inside
        {-4, -5, 3, 4},  // over the top-left corner
        {4, 7, 60, 90},  // over the bottom-right corner
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {3, 3, 3, 8},  // empty
        {5, 8, 1, 2},  // inverted
    };
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        const fx::PixelBufferPtr grey = greyRamp(9, 6, bytes, full);
        for (const fx::Rect& rect : rects) {
            SCOPED_TRACE(testing::Message()
                         << 8 * bytes << " bits, rect " << rect.top << "," << rect.left << ","
                         << rect.bottom << "," << rect.right);
            const fx::PixelBufferPtr before = vtest::makeScene(9, 6, bytes, 4);
            const fx::PixelBufferPtr target = before->clone();
            fx::showGreyView(*grey, *target, rect);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 9; ++x) {
                    const bool inside = rect.contains(fx::Point{x, y});
                    const int g = std::min(sample(*grey, x, y, 0), full);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(sample(*target, x, y, c), inside ? g : sample(*before, x, y, c))
                            << x << "," << y << " channel " << c;
                    ASSERT_EQ(sample(*target, x, y, 3), sample(*before, x, y, 3));
                }
        }
    }
}

// Buffers that do not fit (another depth, a grey of four channels, a smaller grey, no pixels)
// are written only where both hold the pixel, or not at all.
TEST(MaskView, MismatchedBuffersWriteNothingOutsideBoth) {
    const fx::PixelBufferPtr before = vtest::makeScene(8, 5, 1, 2);
    auto unchanged = [&](const fx::PixelBuffer& grey) {
        const fx::PixelBufferPtr target = before->clone();
        fx::showGreyView(grey, *target, target->bounds);
        return vtest::maxDifference(*target, *before) == 0;
    };
    EXPECT_TRUE(unchanged(*greyRamp(8, 5, 2, 32768)));
    EXPECT_TRUE(unchanged(*vtest::makeScene(8, 5, 1, 3)));
    EXPECT_TRUE(unchanged(fx::PixelBuffer(0, 0, 1, 1)));

    const fx::PixelBufferPtr small = greyRamp(3, 2, 1, 255);
    const fx::PixelBufferPtr target = before->clone();
    fx::showGreyView(*small, *target, target->bounds);
    EXPECT_EQ(vtest::maxDifference(*target, *before, fx::Rect{2, 0, 5, 8}), 0);
    EXPECT_EQ(vtest::maxDifference(*target, *before, fx::Rect{0, 3, 2, 8}), 0);
    EXPECT_EQ(sample(*target, 2, 1, 1), sample(*small, 2, 1, 0));
}

}  // namespace
