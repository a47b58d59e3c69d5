// The reach an effect reports against what its steps really read: a single bright pixel sent
// through the real blurs, the selection matte and the edge filter spreads no further than the
// reach says, and a band rendered alone with that reach as its margin equals the same band of the
// whole render. Sums and growing are capped; pattern origins come from the same margins.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

#include "effectkit/matte.h"
#include "effectkit/reach.h"
#include "effectkit/sobelFilter.h"
#include "fx/blurFilter.h"
#include "tests/support/pictures.h"

namespace {

using vtest::sample;

struct Request : fx::Plugin::RenderInfo {
    Request() {
        fullWidth = 1000;
        fullHeight = 1000;  // sizes in thousandths of the height are then pixels
    }
    bool isCanceled() override { return false; }
    bool progress(int, int) override { return true; }
    fx::PixelBuffer* sourceTile(const fx::Point&, fx::Rect&) override { return nullptr; }
};

// A step under test: renders `source` into a new buffer (1 or 4 channels, same size and depth).
using Step = std::function<fx::PixelBufferPtr(const fx::PixelBuffer& source)>;

fx::PixelBufferPtr crop(const fx::PixelBuffer& picture, const fx::Rect& r) {
    fx::PixelBufferPtr out(
        new fx::PixelBuffer(r.width(), r.height(), picture.channels, picture.bytesPerChannel));
    const size_t bytes = size_t(r.width()) * size_t(picture.bytesPerPixel);
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(out->scanLine(y - r.top), picture.pixelAddress(r.left, y), bytes);
    return out;
}

// How far the response to a bright (or, on a bright ground, dark) pixel in the middle of a
// picture spreads from it, per axis: the largest distance of a sample that differs from the
// response far away in the corner.
struct Spread {
    int x = 0, y = 0;
};
Spread measure(const Step& step, const fx::Reach& reach, int bytes, bool darkPixel = false) {
    const int full = bytes == 1 ? 255 : 32768;
    const int w = 2 * reach.x() + 31, h = 2 * reach.y() + 31;
    const int cx = w / 2, cy = h / 2;
    const fx::PixelBufferPtr picture = vtest::makePicture(w, h, bytes, [&](int x, int y, int c) {
        if (c == 3) return full;
        const bool lit = x == cx && y == cy;
        return lit != darkPixel ? full : 0;
    });
    const fx::PixelBufferPtr out = step(*picture);
    Spread s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < out->channels; ++c)
                if (sample(*out, x, y, c) != sample(*out, 0, 0, c)) {
                    s.x = std::max(s.x, std::abs(x - cx));
                    s.y = std::max(s.y, std::abs(y - cy));
                }
    return s;
}

// The band of the whole render against the band rendered alone from the picture cut to the band
// grown by the reach (and clipped to the picture), as the final render cuts it.
std::string bandAgainstWhole(const Step& step, const fx::Reach& reach,
                             const fx::PixelBuffer& picture, const fx::Rect& band) {
    const fx::PixelBufferPtr whole = step(picture);
    fx::Rect grown = reach.grow(band);
    grown.intersect(picture.bounds);
    const fx::PixelBufferPtr alone = step(*crop(picture, grown));
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = band.left; x < band.right; ++x)
            for (int c = 0; c < whole->channels; ++c) {
                const int a = sample(*whole, x, y, c);
                const int b = sample(*alone, x - grown.left, y - grown.top, c);
                if (a != b) {
                    std::ostringstream s;
                    s << "(" << x << ", " << y << ") channel " << c << ": whole " << a << ", band "
                      << b;
                    return s.str();
                }
            }
    return {};
}

const fx::Rect kBands[] = {
    {0, 0, 9, 70},     // the top rows
    {23, 0, 31, 70},   // a band in the middle
    {52, 0, 60, 70},   // the bottom rows
    {20, 17, 40, 45},  // a rectangle inside
};

void checkStep(const Step& step, const fx::Reach& reach, bool darkPixel = false) {
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bytes << " bits");
        const Spread s = measure(step, reach, bytes, darkPixel);
        EXPECT_LE(s.x, reach.x()) << "measured spread beyond the reach";
        EXPECT_LE(s.y, reach.y()) << "measured spread beyond the reach";
        EXPECT_GT(s.x + s.y, 0) << "the step did nothing to measure";
        const fx::PixelBufferPtr picture = vtest::makeScene(70, 60, bytes, 3);
        for (const fx::Rect& band : kBands)
            EXPECT_EQ(bandAgainstWhole(step, reach, *picture, band), "")
                << "band " << band.top << ".." << band.bottom << " x " << band.left << ".."
                << band.right;
    }
}

struct BlurCase {
    bool gaussian;
    float radiusX, radiusY;
    int iterations;
};

void PrintTo(const BlurCase& c, std::ostream* os) {
    *os << (c.gaussian ? "gaussian " : "box ") << c.radiusX << " x " << c.radiusY << ", "
        << c.iterations << " iterations";
}

Step blurStep(const BlurCase& c) {
    return [c](const fx::PixelBuffer& source) {
        fx::PixelBufferPtr out = source.clone();
        fx::BlurFilter blur;
        blur.setGaussian(c.gaussian ? 1 : 0);
        blur.setIterations(c.iterations);
        blur.setRadius(c.radiusX, c.radiusY);
        blur.blur(*out, out->bounds);
        return out;
    };
}

class BlurReach : public testing::TestWithParam<BlurCase> {};

TEST_P(BlurReach, CoversTheMeasuredSpreadAndBandsEqualTheWhole) {
    const BlurCase& c = GetParam();
    const fx::Reach reach = fx::Reach().blur(c.radiusX, c.radiusY, c.gaussian, c.iterations);
    checkStep(blurStep(c), reach);
}

INSTANTIATE_TEST_SUITE_P(Blurs, BlurReach,
                         testing::Values(BlurCase{false, 2, 2, 0}, BlurCase{false, 5, 5, 0},
                                         BlurCase{false, 5, 3, 1}, BlurCase{false, 3, 6, 2},
                                         BlurCase{false, 7.5f, 1.5f, 3}, BlurCase{false, 1, 1, 5},
                                         BlurCase{true, 1, 1, 0}, BlurCase{true, 2.5f, 1.5f, 0},
                                         BlurCase{true, 4, 4, 2}, BlurCase{true, 0, 3, 0}));

// Two blurs one after another read as far as both together.
TEST(Reach, StepsInSequenceAdd) {
    const BlurCase first{false, 4, 4, 1}, second{true, 1.5f, 2.5f, 0};
    const fx::Reach reach = fx::Reach()
                                .blur(first.radiusX, first.radiusY, false, first.iterations)
                                .blur(second.radiusX, second.radiusY, true, 0);
    const fx::Reach a = fx::Reach().blur(4, 4, false, 1), b = fx::Reach().blur(1.5f, 2.5f, true);
    EXPECT_EQ(reach.x(), a.x() + b.x());
    EXPECT_EQ(reach.y(), a.y() + b.y());
    EXPECT_EQ(fx::Reach(a).then(b).x(), reach.x());
    const Step both = [&](const fx::PixelBuffer& source) {
        return blurStep(second)(*blurStep(first)(source));
    };
    checkStep(both, reach);
    // Neither alone covers what the two read.
    const Spread s = measure(both, reach, 2);
    EXPECT_GT(s.x, std::max(a.x(), b.x()) / 2);
}

struct MatteCase {
    float shrinkGrow, blur;
    int iterations;
    float proxyScaleX, proxyScaleY;
};

void PrintTo(const MatteCase& c, std::ostream* os) {
    *os << "shrink/grow " << c.shrinkGrow << ", blur " << c.blur << ", " << c.iterations
        << " iterations, proxy " << c.proxyScaleX << " x " << c.proxyScaleY;
}

class MatteReach : public testing::TestWithParam<MatteCase> {};

// A selection of the brightest levels only, so that a single pixel selects a single pixel (or, on
// a bright ground, a single hole), then shrunk or grown and blurred.
TEST_P(MatteReach, CoversTheMeasuredSpreadAndBandsEqualTheWhole) {
    const MatteCase& c = GetParam();
    Request request;
    request.intParam0 = c.iterations;
    request.proxyScaleX = c.proxyScaleX;
    request.proxyScaleY = c.proxyScaleY;
    Matte matte;
    matte.setPosition(1.0f);
    matte.setRange(0.5f);
    matte.updateCurve();
    matte.setShrinkGrow(c.shrinkGrow);
    matte.setBlur(c.blur);
    const fx::Reach reach = fx::Reach().matte(matte, request);
    const Step step = [&](const fx::PixelBuffer& source) {
        matte.extractor().setDepth(source.bytesPerChannel);
        matte.updateCurve();
        return matte.render(source, source.bounds, &request);
    };
    // Growing spreads a bright pixel, shrinking a dark one.
    checkStep(step, reach, c.shrinkGrow < 0);
}

INSTANTIATE_TEST_SUITE_P(Mattes, MatteReach,
                         testing::Values(MatteCase{3, 0, 1, 1, 1}, MatteCase{-3, 0, 1, 1, 1},
                                         MatteCase{2, 4, 0, 1, 1}, MatteCase{0, 5, 2, 1, 1},
                                         MatteCase{-2.5f, 3, 1, 1, 1}, MatteCase{4, 6, 1, 0.5f, 1},
                                         MatteCase{1.5f, 2, 3, 1, 0.5f}));

// The reach from the matte group's records, before the matte has read them, is the reach of the
// matte that reads them.
TEST(Reach, MatteRecordsGiveTheReachOfTheMatteThatReadsThem) {
    fx::ParamRecord group[Matte::kRecordCount];
    Matte defined;
    defined.defineParameters(group, Matte::kRecordCount);
    group[5].v.range.value = -4;  // shrink
    group[6].v.range.value = 7;   // blur
    group[7].v.range.value = 2;
    int ys[2] = {};
    for (bool gang : {true, false}) {
        group[8].v.toggle.value = gang;
        Request request;
        request.intParam0 = 2;
        request.proxyScaleX = 0.5f;
        Matte matte;
        const fx::Reach before = fx::Reach().matte(group, Matte::kRecordCount, request);
        matte.readParameters(group, Matte::kRecordCount, &request);
        const fx::Reach after = fx::Reach().matte(matte, request);
        EXPECT_EQ(before.x(), after.x());
        EXPECT_EQ(before.y(), after.y());
        EXPECT_GT(before.x(), 0);
        ys[gang] = before.y();
    }
    EXPECT_NE(ys[0], ys[1]) << "without the gang the vertical blur is its own";
    // Stored values beyond the records' ranges reach as far as the ends they are read as.
    group[5].v.range.value = -1e300;
    group[6].v.range.value = std::numeric_limits<double>::quiet_NaN();
    group[7].v.range.value = 1e300;
    Request request;
    Matte matte;
    const fx::Reach wild = fx::Reach().matte(group, Matte::kRecordCount, request);
    matte.readParameters(group, Matte::kRecordCount, &request);
    EXPECT_EQ(wild.x(), fx::Reach().matte(matte, request).x());
    EXPECT_EQ(wild.y(), fx::Reach().matte(matte, request).y());
    EXPECT_EQ(wild.y(), fx::Reach(50, 50).blur(300, 300, false, request.intParam0).y());
    EXPECT_EQ(wild.x(), 50);  // the blur's NaN reads as its default, 0
    EXPECT_EQ(fx::Reach().matte(group, Matte::kRecordCount - 1, Request()).x(), 0);
    EXPECT_EQ(fx::Reach().matte(nullptr, Matte::kRecordCount, Request()).y(), 0);
}

TEST(Reach, EdgeFilterReadsOnePixel) {
    const fx::Reach reach = fx::Reach().edge();
    EXPECT_EQ(reach.x(), 1);
    EXPECT_EQ(reach.y(), 1);
    const Step step = [](const fx::PixelBuffer& source) {
        return SobelFilter().edgeMap(source, source.bounds);
    };
    checkStep(step, reach);
}

// Sums are capped so that growing any rectangle by them never overflows; wild inputs read as
// no reach or the cap, never as a negative one.
TEST(Reach, CappedAndNeverNegative) {
    constexpr int cap = fx::Reach::kLimit;
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        fx::Reach reach;
        int x, y;
    };
    const Case cases[] = {
        {"negative", fx::Reach(-5, INT_MIN), 0, 0},
        {"negative pixels", fx::Reach(3, 4).pixels(-10, INT_MIN), 3, 4},
        {"huge", fx::Reach(INT_MAX, 7), cap, 7},
        {"sum past the cap", fx::Reach(cap - 1, 1).pixels(INT_MAX, INT_MAX), cap, cap},
        {"then past the cap", fx::Reach(cap, cap).then(fx::Reach(cap, 1)), cap, cap},
        {"infinite box", fx::Reach().blur(inf, 1e30f, false, INT_MAX), cap, cap},
        {"infinite gaussian", fx::Reach().blur(inf, -inf, true), cap, 0},
        {"NaN blur", fx::Reach().blur(nan, nan, true, -3), 0, 0},
        {"negative blur", fx::Reach().blur(-4, -1e30f, false, 2), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reach.x(), c.x) << c.what;
        EXPECT_EQ(c.reach.y(), c.y) << c.what;
    }

    Matte matte;
    matte.setShrinkGrow(nan);
    matte.setBlur(inf);
    Request request;
    request.intParam0 = INT_MAX;
    const fx::Reach wild = fx::Reach().matte(matte, request).matte(matte, request);
    EXPECT_EQ(wild.x(), cap);
    EXPECT_EQ(wild.y(), cap);

    const fx::Reach most(cap, cap);
    const fx::Rect edges[] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX - 1, INT_MAX - 2, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN + 2},
        {0, 0, 6000, 4000},
    };
    for (const fx::Rect& r : edges) {
        const fx::Rect g = most.grow(r);
        EXPECT_LE(g.left, r.left);
        EXPECT_LE(g.top, r.top);
        EXPECT_GE(g.right, r.right);
        EXPECT_GE(g.bottom, r.bottom);
        EXPECT_EQ(int64_t(g.right) - g.left, std::min<int64_t>(INT_MAX, int64_t(r.right) + cap) -
                                                 std::max<int64_t>(INT_MIN, int64_t(r.left) - cap));
    }
    fx::Rect r{10, 20, 30, 40};
    fx::Reach(3, 5).expand(r);
    EXPECT_EQ(r.left, 17);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right, 43);
    EXPECT_EQ(r.bottom, 35);
}

// Patterns line up across bands: their origin is where the band's buffer starts in the whole
// picture, that is the request's image rectangle grown by the margins, clipped at 0.
TEST(PatternOrigin, TheImageRectangleGrownByTheMarginsClippedAtZero) {
    struct Case {
        const char* what;
        fx::Rect region;
        fx::Reach reach;
        int x, y;
    };
    const Case cases[] = {
        {"whole picture", {0, 0, 400, 600}, fx::Reach(12, 30), 0, 0},
        {"whole picture, no margin", {0, 0, 400, 600}, fx::Reach(), 0, 0},
        {"first band", {0, 0, 128, 600}, fx::Reach(12, 30), 0, 0},
        {"middle band", {128, 0, 256, 600}, fx::Reach(12, 30), 0, 98},
        {"band nearer the top than the margin", {20, 0, 148, 600}, fx::Reach(12, 30), 0, 0},
        {"filter rectangle", {200, 150, 260, 300}, fx::Reach(12, 30), 138, 170},
        {"filter rectangle, no margin", {200, 150, 260, 300}, fx::Reach(), 150, 200},
        {"margin at the cap", {5, 7, 9, 11}, fx::Reach(INT_MAX, INT_MAX), 0, 0},
    };
    for (const Case& c : cases) {
        Request whole;
        whole.regionRect = c.region;
        const fx::Point p = fx::patternOrigin(whole, c.reach);
        EXPECT_EQ(p.x, c.x) << c.what;
        EXPECT_EQ(p.y, c.y) << c.what;
    }
}

// Over the bands of a final render, the origin is the top-left of each band's buffer in the
// whole picture: buffer pixel (0, 0) of every band is the whole picture's point it holds.
TEST(PatternOrigin, IsWhereEachBandsBufferStarts) {
    const int width = 40, height = 64;
    const fx::Reach reach = fx::Reach().blur(3, 5, false, 1);
    for (int band = 5; band < height; band += 11)
        for (int top = 0; top < height; top += band) {
            Request request;
            request.regionRect = fx::Rect{top, 0, std::min(top + band, height), width};
            fx::Rect buffer = reach.grow(request.regionRect);
            buffer.intersect(fx::Rect{0, 0, height, width});
            const fx::Point origin = fx::patternOrigin(request, reach);
            ASSERT_EQ(origin.x, buffer.left) << band << " " << top;
            ASSERT_EQ(origin.y, buffer.top) << band << " " << top;
        }
}

}  // namespace
