#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effectkit/aperture.h"
#include "effectkit/renderInfo.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

// A dark picture with white dots of 3 x 3 pixels (alpha varies, so the layer mask is seen to
// stay).
fx::PixelBufferPtr dots(int width, int height, int bytes, std::initializer_list<fx::Point> at) {
    const int full = bytes == 1 ? 255 : 32768;
    fx::PixelBufferPtr p = vtest::makePicture(width, height, bytes, [&](int x, int y, int c) {
        if (c == 3) return full - (x + y) % 7;
        for (const fx::Point& d : at)
            if (std::abs(d.x - x) <= 1 && std::abs(d.y - y) <= 1) return full;
        return full / 10;
    });
    return p;
}

// The highlights alone: a clean selection without noise, the blur and boost of the lens.
void plainLens(const EffectInstance& e) {
    e.set("density", 0);
    e.set("mattePosition", 100);
    e.set("matteRange", 30);
    e.set("matteBlur", 0);
    e.set("apertureBlur", 0);
}

TEST(RackFocus, RecordsAsDefined) {
    EffectInstance e(rackFocusDescriptor);
    EXPECT_EQ(e->paramCount, 18);
    EXPECT_EQ(e->flags & 0x18u, 0x18u);
    const char* keys[] = {"input",      "view",      "blur",  "aperture", "boost",
                          "facets",     "curvature", "angle", "size",     "apertureBlur",
                          "noise",      "density",   nullptr, "matte",    "mattePosition",
                          "matteRange", "matteBlur", nullptr};
    for (int i = 0; i < 18; ++i)
        if (keys[i]) {
            EXPECT_STREQ(e->param(i)->key, keys[i]) << i;
        }
    EXPECT_TRUE(e.record("facets").hasFlag(fx::ParamInteger));
    EXPECT_TRUE(e.record("angle").hasFlag(0x1000));
    EXPECT_TRUE(e.record("mattePosition").hasFlag(0x4000));
    EXPECT_EQ(e.record("size").v.range.maximum, 50);
    EXPECT_EQ(e.record("boost").v.range.maximum, 800);
    EXPECT_EQ(e.record("view").v.list.count, 4);
    EXPECT_STREQ(rackFocusDescriptor.description(), "Film defocus");
}

TEST(RackFocus, ApertureKernelSizes) {
    struct Case {
        float extent, angle;
        int dveMode, width, height;
    } cases[] = {
        {0, 0, 2, 1, 1},     {10, 0, 2, 11, 11},          {10.2f, 0, 2, 11, 11}, {9, 0, 2, 9, 9},
        {10, 45, 2, 15, 15}, {10, 90, 2, 11, 11},         {10, 0, 0, 21, 11},    {-3, 0, 2, 1, 1},
        {NAN, 30, 2, 1, 1},  {1e30f, 0, 2, 32769, 32769},
    };
    for (const Case& c : cases) {
        vtest::PictureCaller caller(*vtest::makeScene(4, 4, 1), 1);
        RenderInfo request(&caller);
        request.intParam1 = c.dveMode;
        int w = 0, h = 0;
        fx::apertureKernelSize(c.extent, c.angle, request, &w, &h);
        EXPECT_EQ(w, c.width) << c.extent << " " << c.angle;
        EXPECT_EQ(h, c.height) << c.extent << " " << c.angle;
    }
}

// Facets 3 with no rounding: a triangle with one corner on the positive x axis; full rounding
// comes close to a disc.
TEST(RackFocus, ApertureShapes) {
    auto draw = [](int facets, float curvature) {
        fx::PixelBufferPtr m(new fx::PixelBuffer(41, 41, 1, 1));
        for (int y = 0; y < 41; ++y) std::memset(m->scanLine(y), 0, 41);
        fx::ApertureShape s;
        s.facets = facets;
        s.curvature = curvature;
        s.extent = 40;
        fx::drawAperture(*m, s);
        return m;
    };
    auto on = [](const fx::PixelBufferPtr& m, int x, int y) { return m->scanLine(y)[x] != 0; };
    fx::PixelBufferPtr triangle = draw(3, 0);
    EXPECT_TRUE(on(triangle, 20, 20));
    EXPECT_TRUE(on(triangle, 37, 20));   // towards the corner on the x axis
    EXPECT_FALSE(on(triangle, 3, 20));   // the opposite side is an edge at x = -R/2
    EXPECT_FALSE(on(triangle, 37, 30));  // beside the corner
    fx::PixelBufferPtr round = draw(15, 1);
    EXPECT_TRUE(on(round, 37, 20));
    EXPECT_TRUE(on(round, 3, 20));
    EXPECT_TRUE(on(round, 20, 3));
    EXPECT_FALSE(on(round, 5, 5));  // outside the circle in the corner
}

// One bright dot becomes an aperture-shaped highlight centred on it, the same whole and in
// bands cut through it; the layer mask stays.
TEST(RackFocus, ADotBecomesAnApertureHighlight) {
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        fx::PixelBufferPtr picture = dots(80, 80, bytes, {{40, 40}});
        EffectInstance e(rackFocusDescriptor);
        plainLens(e);
        e.set("size", 20);  // extent 8 pixels: a highlight some 16 pixels across
        e.set("boost", 100);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        const int centre = sample(*out, 40, 40, 1);
        EXPECT_GT(sample(*out, 45, 40, 1), full / 4);
        EXPECT_GT(sample(*out, 35, 40, 1), full / 4);
        EXPECT_GT(sample(*out, 40, 45, 1), full / 4);
        EXPECT_NEAR(sample(*out, 45, 40, 1), sample(*out, 40, 45, 1), full / 8);
        EXPECT_GT(centre, full / 2);
        EXPECT_LT(sample(*out, 10, 10, 1), full / 8);  // far away: the dark blurred picture
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
        for (int band : {3, 5, 40}) {
            fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
            EXPECT_EQ(maxDifference(*out, *banded), 0)
                << band << " " << vtest::firstDifference(*out, *banded);
        }
    }
}

// Highlights on rows that band edges fall next to, with odd band starts and a filter rectangle
// with odd edges: the half-size grid follows the picture, not the buffer.
TEST(RackFocus, HighlightsNearBandEdges) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture =
            dots(70, 61, bytes, {{10, 6}, {11, 7}, {30, 13}, {31, 14}, {50, 20}, {5, 60}, {69, 0}});
        EffectInstance e(rackFocusDescriptor);
        plainLens(e);
        e.set("size", 15);
        e.set("boost", 300);
        e.set("apertureBlur", 12);
        e.set("facets", 6);
        e.set("curvature", 30);
        e.set("angle", 17);
        fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        for (int band : {1, 7, 13}) {
            fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
            EXPECT_EQ(maxDifference(*whole, *banded), 0)
                << bytes << " " << band << " " << vtest::firstDifference(*whole, *banded);
        }
        const fx::Rect filter{5, 3, 50, 67};
        fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 7, filter);
        EXPECT_EQ(maxDifference(*whole, *part, filter), 0)
            << vtest::firstDifference(*whole, *part, filter);
        // A single pixel picture renders.
        fx::PixelBufferPtr one = dots(1, 1, bytes, {{0, 0}});
        fx::PixelBufferPtr oneOut = vtest::renderWhole(e.get(), *one);
        EXPECT_EQ(sample(*oneOut, 0, 0, 3), sample(*one, 0, 0, 3));
    }
}

// Size 0: the aperture is a single empty pixel, nothing is stamped, and the output is the
// blurred picture whatever the boost; the aperture view is black with the layer mask kept.
TEST(RackFocus, SizeZeroStampsNothing) {
    fx::PixelBufferPtr picture = dots(40, 40, 1, {{20, 20}, {5, 30}});
    EffectInstance e(rackFocusDescriptor);
    plainLens(e);
    e.set("size", 0);
    e.set("boost", 0);
    fx::PixelBufferPtr plain = vtest::renderWhole(e.get(), *picture);
    e.set("boost", 800);
    EXPECT_EQ(maxDifference(*plain, *vtest::renderWhole(e.get(), *picture)), 0);
    e.set("view", 2);
    fx::PixelBufferPtr aperture = vtest::renderWhole(e.get(), *picture);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(sample(*aperture, x, y, 1), 0);
            ASSERT_EQ(sample(*aperture, x, y, 3), sample(*picture, x, y, 3));
        }
    // Without blur and highlights the picture comes back.
    e.set("view", 0);
    e.set("blur", 0);
    EXPECT_EQ(maxDifference(*picture, *vtest::renderWhole(e.get(), *picture)), 0);
}

// The selection view shows the thresholded matte in grey and keeps the layer mask; noise thins
// the selection out.
TEST(RackFocus, SelectionViewAndNoise) {
    fx::PixelBufferPtr picture = vtest::makeScene(64, 48, 2, 4);
    EffectInstance e(rackFocusDescriptor);
    e.set("view", 1);
    e.set("mattePosition", 50);
    e.set("matteRange", 100);
    e.set("density", 0);
    fx::PixelBufferPtr clean = vtest::renderWhole(e.get(), *picture);
    e.set("density", 100);
    e.set("noise", 100);
    fx::PixelBufferPtr noisy = vtest::renderWhole(e.get(), *picture);
    long sumClean = 0, sumNoisy = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(sample(*clean, x, y, 0), sample(*clean, x, y, 2));
            EXPECT_EQ(sample(*clean, x, y, 3), sample(*picture, x, y, 3));
            EXPECT_LE(sample(*noisy, x, y, 1), sample(*clean, x, y, 1));
            sumClean += sample(*clean, x, y, 1);
            sumNoisy += sample(*noisy, x, y, 1);
        }
    EXPECT_LT(sumNoisy, sumClean);
    EXPECT_EQ(maxDifference(*noisy, *vtest::renderBanded(e.get(), *picture, 5)), 0);
}

// The stamping asks the request every source row, so a render with a large aperture stops
// soon after it was asked to; what it leaves is the blurred picture at most.
TEST(RackFocus, CancelIsPolledEveryRow) {
    fx::PixelBufferPtr picture = vtest::makeScene(96, 96, 1, 9);
    EffectInstance e(rackFocusDescriptor);
    e.set("size", 50);
    e.set("blur", 100);
    e.set("density", 0);
    e.set("mattePosition", 50);
    e.set("matteRange", 100);
    vtest::PictureCaller counting(*picture, 1);
    fx::PixelBufferPtr out = picture->clone();
    {
        RenderInfo request(&counting);
        request.setImage(out.get(), out->bounds);
        request.regionRect = picture->bounds;
        request.fullWidth = picture->width;
        request.fullHeight = picture->height;
        fx::renderInstance(e.get(), request);
    }
    EXPECT_GE(counting.progressCalls(), 48);  // at least the 48 half-size source rows
    for (int stopAt : {1, 5, 30}) {
        vtest::PictureCaller caller(*picture, 1);
        caller.stopAfterProgress(stopAt);
        fx::PixelBufferPtr cut = picture->clone();
        RenderInfo request(&caller);
        request.setImage(cut.get(), cut->bounds);
        request.regionRect = picture->bounds;
        request.fullWidth = picture->width;
        request.fullHeight = picture->height;
        fx::renderInstance(e.get(), request);
        EXPECT_LE(caller.progressCalls(), stopAt + 2) << stopAt;
    }
}

TEST(RackFocus, CloneStartsAtTheDefaults) {
    EffectInstance e(rackFocusDescriptor);
    e.set("size", 33);
    fx::PixelBufferPtr picture = vtest::makeScene(30, 30, 1);
    vtest::renderWhole(e.get(), *picture);
    fx::Plugin* copy = rackFocusDescriptor.clone(e.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->param(8)->v.range.value, 5);
    rackFocusDescriptor.destroy(copy);
}

}  // namespace
