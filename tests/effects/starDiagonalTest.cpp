// Star's diagonal rays, made a strip of diagonals at a time, against the blur of the whole
// sheared picture that they replace: equal sample for sample on odd shapes, in both directions,
// at 8 and 16 bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "effectkit/blurFilter.h"
#include "effects/starDiagonal.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"
#include "tests/support/poolSize.h"

namespace {

fx::PixelBufferPtr blank(int width, int height, int bytesPerChannel) {
    fx::PixelBufferPtr b(new fx::PixelBuffer(width, height, 1, bytesPerChannel));
    b->clear();
    return b;
}

// The diagonal blur as it was first written: the whole band sheared into (w + h - 1) x h
// samples, blurred at once and sheared back, then weighed.
fx::PixelBufferPtr shearedWhole(const fx::PixelBuffer& m, const fx::Rect& rect, bool rising,
                                float straight, BlurFilter& blur) {
    const float radius = float(straight * 0.70710678118654752);
    const int w = rect.width(), h = rect.height();
    const size_t bytes = size_t(m.bytesPerChannel);
    const fx::PixelBufferPtr sheared = blank(w + h - 1, h, m.bytesPerChannel);
    auto shift = [&](int row) { return rising ? row : h - 1 - row; };
    for (int y = 0; y < h; ++y)
        std::memcpy(sheared->pixelAddress(shift(y), y), m.pixelAddress(rect.left, rect.top + y),
                    size_t(w) * bytes);
    blur.setRadius(0, radius);
    blur.blur(*sheared, sheared->bounds);
    const fx::PixelBufferPtr out = blank(m.width, m.height, m.bytesPerChannel);
    for (int y = 0; y < h; ++y)
        std::memcpy(out->pixelAddress(rect.left, rect.top + y), sheared->pixelAddress(shift(y), y),
                    size_t(w) * bytes);
    const double factor = (double(radius) + 1.0) / (double(straight) + 1.0);
    const uint32_t f = uint32_t(std::clamp(factor, 0.0, 1.0) * 65536.0 + 0.5);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            if (out->bytesPerChannel == 1) {
                uint8_t* p = out->pixelAddress(x, y);
                *p = uint8_t((*p * f + 32768) >> 16);
            } else {
                uint16_t* p = reinterpret_cast<uint16_t*>(out->pixelAddress(x, y));
                *p = uint16_t((uint64_t(*p) * f + 32768) >> 16);
            }
        }
    return out;
}

// A matte of scattered highlights, some at full scale, with a border outside `rect` that the
// blur must not read.
fx::PixelBufferPtr matte(int width, int height, int bytesPerChannel, uint32_t seed) {
    const fx::PixelBufferPtr m = blank(width, height, bytesPerChannel);
    const int full = bytesPerChannel == 1 ? 255 : 32768;
    uint32_t s = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const uint32_t r = s >> 24;
            const int v = r < 20   ? full
                          : r < 60 ? int(uint64_t(s >> 8 & 0xffff) * full / 0xffff)
                                   : 0;
            if (bytesPerChannel == 1)
                *m->pixelAddress(x, y) = uint8_t(v);
            else
                *reinterpret_cast<uint16_t*>(m->pixelAddress(x, y)) = uint16_t(v);
        }
    return m;
}

struct Shape {
    const char* name;
    int width, height;  // the buffer; the rectangle is inset by `inset` on every side
    int inset;
    float straight;
    int iterations;
};

const Shape kShapes[] = {
    {"OneByOne", 1, 1, 0, 20.0f, 2},
    {"OneColumn", 1, 700, 0, 60.0f, 2},
    {"OneRow", 700, 1, 0, 60.0f, 2},
    {"TallThin", 5, 1500, 0, 100.0f, 3},
    {"WideShort", 1500, 6, 0, 100.0f, 3},
    {"Tall", 40, 900, 3, 35.0f, 1},
    {"Wide", 900, 40, 3, 35.0f, 1},
    {"SquareShortRays", 300, 300, 7, 3.0f, 0},
    {"RaysLongerThanPicture", 30, 500, 2, 500.0f, 3},
    {"FractionalRay", 257, 611, 1, 17.3f, 2},
};

void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

class StarDiagonal : public ::testing::TestWithParam<Shape> {};

TEST_P(StarDiagonal, StripsEqualTheWholeShearedBlur) {
    const Shape& s = GetParam();
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr m =
            matte(s.width, s.height, bytes, uint32_t(s.width * 31 + s.height));
        const fx::Rect rect{s.inset, s.inset, std::max(s.inset, s.height - s.inset),
                            std::max(s.inset, s.width - s.inset)};
        for (bool rising : {false, true}) {
            SCOPED_TRACE(std::string(rising ? "rising" : "falling") + " at " +
                         std::to_string(bytes * 8) + " bits");
            BlurFilter a, b;
            a.setIterations(s.iterations);
            b.setIterations(s.iterations);
            const fx::PixelBufferPtr want = shearedWhole(*m, rect, rising, s.straight, a);
            const fx::PixelBufferPtr got = starDiagonalBlur(*m, rect, rising, s.straight, b);
            ASSERT_TRUE(got);
            int differences = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < s.height; ++y)
                if (std::memcmp(want->scanLine(y), got->scanLine(y), want->pixelRowBytes()) != 0) {
                    if (differences++ == 0) firstY = y;
                }
            if (firstY >= 0)
                for (int x = 0; x < s.width && firstX < 0; ++x)
                    if (std::memcmp(want->pixelAddress(x, firstY), got->pixelAddress(x, firstY),
                                    size_t(bytes)) != 0)
                        firstX = x;
            EXPECT_EQ(differences, 0)
                << "rows differ, the first at (" << firstX << ", " << firstY << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, StarDiagonal, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return i.param.name; });

// The rays reach the matte's highlights: a lone highlight in the middle lights both diagonals
// through it and nothing off them, so a strip that lost its diagonals' samples would show.
TEST(StarDiagonalRays, ALoneHighlightLightsItsDiagonalOnly) {
    const fx::PixelBufferPtr m = blank(61, 61, 2);
    *reinterpret_cast<uint16_t*>(m->pixelAddress(30, 30)) = 32768;
    for (bool rising : {false, true}) {
        BlurFilter blur;
        const fx::PixelBufferPtr out = starDiagonalBlur(*m, m->bounds, rising, 20.0f, blur);
        ASSERT_TRUE(out);
        auto at = [&](int x, int y) {
            return *reinterpret_cast<uint16_t*>(out->pixelAddress(x, y));
        };
        const int dy = rising ? -1 : 1;
        EXPECT_GT(at(33, 30 + 3 * dy), 0) << rising;
        EXPECT_GT(at(27, 30 - 3 * dy), 0) << rising;
        EXPECT_EQ(at(33, 30 - 3 * dy), 0) << rising;
        EXPECT_EQ(at(33, 30), 0) << rising;
    }
}

// Callbacks that count their calls and ask to stop from call `stopAfter` + 1 on (-1: never).
class StopAfter final : public fx::BlurFilter::Callbacks {
public:
    explicit StopAfter(int stopAfter) : stopAfter_(stopAfter) {}
    bool progress(int, int) override {
        ++calls_;
        return stopAfter_ >= 0 && calls_ > stopAfter_;
    }
    int calls() const { return calls_; }

private:
    int stopAfter_, calls_ = 0;
};

// Every step of the rays (the clearing, each strip's gathering, blur and putting back, the
// weighing) asks the blur's callbacks as it goes: told to stop at any of its polls, the blur
// gives nothing and asks no more, so no later step runs on a half-made strip or result.
TEST(StarDiagonalRays, AStopAtAnyPollEndsTheBlurThere) {
    vtest::PoolSize oneThread(1);  // the calling thread polls every chunk: counts are fixed
    for (int bytes : {1, 2}) {
        // Wide enough for several strips, each taller than a chunk of rows.
        const fx::PixelBufferPtr m = matte(300, 90, bytes, 7u);
        const fx::Rect rect{2, 3, 88, 297};
        for (bool rising : {false, true}) {
            SCOPED_TRACE(std::string(rising ? "rising" : "falling") + " at " +
                         std::to_string(bytes * 8) + " bits");
            StopAfter never(-1);
            BlurFilter whole;
            whole.setIterations(2);
            whole.setCallbacks(&never);
            ASSERT_TRUE(starDiagonalBlur(*m, rect, rising, 40.0f, whole));
            const int polls = never.calls();
            for (int stopAt = 0; stopAt < polls; ++stopAt) {
                StopAfter stop(stopAt);
                BlurFilter blur;
                blur.setIterations(2);
                blur.setCallbacks(&stop);
                EXPECT_FALSE(starDiagonalBlur(*m, rect, rising, 40.0f, blur))
                    << "stopped after " << stopAt << " of " << polls << " polls";
                EXPECT_EQ(stop.calls(), stopAt + 1) << "polls after a stop at " << stopAt;
            }
        }
    }
}

}  // namespace
