/*
 * Checks the blur effect against its core filter and against itself. The tests cover the parameter
 * records and the gang that copies one size to the other. They check that neutral or original
 * settings give the input back and that sizes, given in thousandths of the picture height, become
 * the filter radii. They also check that margins and banded renders match one whole render, that
 * alpha and 8/16-bit results hold, and that cancellation and wild sizes are handled. Tests go
 * through the harness, except where a request must carry an iteration count or a cancelling
 * caller.
 */
#include <gtest/gtest.h>

#include "effectkit/blurFilter.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

// Renders the whole picture with a request whose blur iteration count is `iterations`.
fx::PixelBufferPtr renderWithIterations(const EffectInstance& e, const fx::PixelBuffer& picture,
                                        int iterations) {
    fx::PixelBufferPtr out = picture.clone();
    // The request is built by hand so intParam0 can carry the iteration count. Region and full
    // size are the whole picture, so no band offset applies.
    vtest::PictureCaller caller(picture, 1);
    RenderInfo request(&caller);
    request.setImage(out.get(), out->bounds);
    request.regionRect = picture.bounds;
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    request.intParam0 = iterations;
    EXPECT_TRUE(fx::renderInstance(e.get(), request));
    return out;
}

// The core filter run directly with the radii the effect is meant to use.
fx::PixelBufferPtr blurDirectly(const fx::PixelBuffer& picture, bool gaussian, float rx, float ry,
                                int iterations) {
    fx::PixelBufferPtr out = picture.clone();
    // The filter is set to the same kind, iterations and radii, then blurs the clone in place.
    fx::BlurFilter f;
    f.setGaussian(gaussian ? 1 : 0);
    f.setIterations(iterations);
    f.setRadius(rx, ry);
    f.blur(*out, out->bounds);
    return out;
}

TEST(Blur, RecordsAsDefined) {
    EffectInstance e(blurDescriptor);
    EXPECT_EQ(e->paramCount, 6);
    EXPECT_EQ(e->inputCount, 1);
    EXPECT_EQ(e->flags & 0x18u, 0x18u);
    const char* keys[] = {"input", "view", "quality", "blurX", "blurY", "gang"};
    const char* labels[] = {"Input", "View", "Quality", "Horizontal Blur", "Vertical Blur", "Gang"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(e->param(i)->key, keys[i]);
        EXPECT_STREQ(e->param(i)->label, labels[i]);
    }
    EXPECT_STREQ(e.record("quality").v.list.items[1], "Gaussian");
    EXPECT_EQ(e.record("quality").v.list.value, 0);
    EXPECT_STREQ(e.record("view").v.list.items[1], "Original");
    const fx::ParamRecord& x = e.record("blurX");
    EXPECT_EQ(x.v.range.maximum, 300);
    EXPECT_EQ(x.v.range.defaultValue, 20);
    EXPECT_EQ(x.v.range.decimals, 1);
    // All three ganged controls carry ParamNotify. blurY starts disabled because the gang is on by
    // default.
    EXPECT_TRUE(x.hasFlag(fx::ParamNotify));
    EXPECT_TRUE(x.isEnabled());
    EXPECT_FALSE(e.record("blurY").isEnabled());
    EXPECT_TRUE(e.record("blurY").hasFlag(fx::ParamNotify));
    EXPECT_TRUE(e.record("gang").hasFlag(fx::ParamNotify));
    EXPECT_EQ(e.record("gang").v.toggle.value, 1);
    EXPECT_STREQ(blurDescriptor.description(), "Blur images.");
    EXPECT_STREQ(blurDescriptor.name(), "Vexo Blur");
    EXPECT_STREQ(blurDescriptor.category(), "Carrowin Vexo v1 Blurs");
}

TEST(Blur, TheGangCopiesBothWays) {
    EffectInstance e(blurDescriptor);
    e.set("blurX", 35);
    EXPECT_EQ(e.record("blurY").v.range.value, 35);
    // With the gang on, setting either size copies it to the other and marks the copy as changed
    // by the effect.
    EXPECT_TRUE(e.record("blurY").hasFlag(fx::ParamChangedByEffect));
    EXPECT_FALSE(e.record("blurY").isEnabled());
    e.set("blurY", 50);
    EXPECT_EQ(e.record("blurX").v.range.value, 50);
    EXPECT_TRUE(e.record("blurX").hasFlag(fx::ParamChangedByEffect));

    // With the gang off, blurY is enabled and the two sizes stay independent. Turning the gang
    // back on disables blurY again.
    e.set("gang", 0);
    EXPECT_TRUE(e.record("blurY").isEnabled());
    e.set("blurX", 10);
    e.set("blurY", 70);
    EXPECT_EQ(e.record("blurX").v.range.value, 10);
    EXPECT_EQ(e.record("blurY").v.range.value, 70);
    e.set("gang", 1);
    EXPECT_FALSE(e.record("blurY").isEnabled());
}

TEST(Blur, NeutralSettingsAndOriginalGiveTheInputBack) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(64, 48, bytes);
        EffectInstance e(blurDescriptor);
        EXPECT_TRUE(e.isActive());
        e.set("blurX", 0);  // the gang makes both sizes 0
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        // An inactive effect asks for no extra rows or columns around the band of rows 10 to 20.
        const vtest::Margins m = vtest::effectMargins(e.get(), *picture, fx::Rect{10, 0, 20, 64});
        EXPECT_EQ(m.top + m.bottom + m.left + m.right, 0);

        e.set("blurX", 40);
        // View 1 is Original. Even with a blur size set, the effect is inactive and 7-row bands
        // return the input exactly.
        e.set("view", 1);
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 7), *picture), 0);
        // Only the vertical size: active.
        e.set("view", 0);
        e.set("gang", 0);
        e.set("blurX", 0);
        e.set("blurY", 30);
        // One nonzero size is enough to make the effect active.
        EXPECT_TRUE(e.isActive());
    }
}

TEST(Blur, GaussianTriplesTheRadiusAndBoxUsesTheRequestsIterations) {
    fx::PixelBufferPtr picture = vtest::makeScene(90, 80, 2);
    EffectInstance e(blurDescriptor);
    e.set("gang", 0);
    e.set("blurX", 50);  // 4 pixels of an 80-pixel-high picture
    e.set("blurY", 25);  // 2 pixels
    for (int iterations : {0, 2}) {
        fx::PixelBufferPtr out = renderWithIterations(e, *picture, iterations);
        // In box mode the request's iteration count, 0 or 2, reaches the filter unchanged.
        EXPECT_EQ(maxDifference(*out, *blurDirectly(*picture, false, 4.0f, 2.0f, iterations)), 0);
    }
    e.set("quality", 1);
    fx::PixelBufferPtr out = renderWithIterations(e, *picture, 3);
    // In Gaussian mode the filter gets the same 4 and 2 pixel radii with iterations 0, whatever
    // the request says. A box at triple radius gives a different picture.
    EXPECT_EQ(maxDifference(*out, *blurDirectly(*picture, true, 4.0f, 2.0f, 0)), 0);
    EXPECT_GT(maxDifference(*out, *blurDirectly(*picture, false, 12.0f, 6.0f, 0)), 0);
}

TEST(Blur, MarginsCoverTheGaussiansReach) {
    fx::PixelBufferPtr picture = vtest::makeScene(100, 100, 1);
    EffectInstance e(blurDescriptor);
    // 100 thousandths of 100 rows is a 10-pixel radius.
    e.set("blurX", 100);  // 10 pixels
    const fx::Rect band{40, 30, 60, 70};
    const vtest::Margins box = vtest::effectMargins(e.get(), *picture, band);
    e.set("quality", 1);
    const vtest::Margins gaussian = vtest::effectMargins(e.get(), *picture, band);
    EXPECT_EQ(gaussian.top, 30);  // the tripled radius
    EXPECT_EQ(gaussian.left, 30);
    EXPECT_GE(box.top, 2 * 6);  // two box passes of ceil(5) + 1 each
}

struct BandCase {
    int bytes;
    int quality;
    // A y below 0 leaves the gang on, so blurY follows blurX.
    double x, y;  // thousandths of the height; y < 0: ganged
    // Rows per band in the banded render. Small bands are well inside the reach of the larger
    // blurs.
    int bandHeight;
};

class BlurBands : public testing::TestWithParam<BandCase> {};

TEST_P(BlurBands, BandedRenderEqualsTheWholeRender) {
    const BandCase c = GetParam();
    fx::PixelBufferPtr picture = vtest::makeScene(130, 110, c.bytes, 5);
    EffectInstance e(blurDescriptor);
    e.set("quality", c.quality);
    // The gang is turned off before either size is set, so an explicit y is not overwritten by the
    // copy.
    if (c.y >= 0) e.set("gang", 0);
    e.set("blurX", c.x);
    if (c.y >= 0) e.set("blurY", c.y);
    fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
    fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, c.bandHeight);
    // Equality proves each band fetched enough margin to reproduce the whole render exactly.
    EXPECT_EQ(maxDifference(*whole, *banded), 0) << vtest::firstDifference(*whole, *banded);
    // The blur must actually have changed the picture, or the band check would prove nothing.
    EXPECT_GT(maxDifference(*whole, *picture), 0);
    // A selection: only its inside changes, and bands still agree with one render of it.
    const fx::Rect filter{20, 15, 95, 120};
    fx::PixelBufferPtr selection = vtest::renderBanded(e.get(), *picture, c.bandHeight, filter);
    // A band height of 1000 is taller than the 110-row picture, so the selection is rendered in
    // one band.
    fx::PixelBufferPtr selectionWhole = vtest::renderBanded(e.get(), *picture, 1000, filter);
    EXPECT_EQ(maxDifference(*selection, *selectionWhole), 0)
        << vtest::firstDifference(*selection, *selectionWhole);
    // Rows 0 to 20 above the selection must be untouched.
    EXPECT_EQ(maxDifference(*selection, *picture, fx::Rect{0, 0, 20, 130}), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlurBands,
                         testing::Values(BandCase{1, 0, 20, -1, 16}, BandCase{1, 0, 95, 33, 9},
                                         BandCase{2, 0, 300, -1, 25}, BandCase{2, 0, 7, 140, 40},
                                         BandCase{1, 1, 20, -1, 16}, BandCase{1, 1, 150, 60, 11},
                                         BandCase{2, 1, 300, -1, 30}, BandCase{2, 1, 45, 5, 8},
                                         BandCase{1, 1, 0, 210, 20}));

TEST(Blur, AlphaIsKeptWhereItIsEven) {
    for (int quality : {0, 1}) {
        for (int bytes : {1, 2}) {
            const int full = bytes == 1 ? 255 : 32768;
            fx::PixelBufferPtr picture =
                vtest::makePicture(70, 60, bytes, [&](int x, int y, int c) {
                    // Colour channels are scaled to the depth's full value, so 16-bit samples span
                    // 0..32768 like alpha.
                    return c == 3 ? full : ((x * 7 + y * 13 + c * 50) % 256) * full / 255;
                });
            EffectInstance e(blurDescriptor);
            e.set("quality", quality);
            e.set("blurX", 120);
            fx::PixelBufferPtr out = vtest::renderBanded(e.get(), *picture, 13);
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 70; ++x) ASSERT_EQ(sample(*out, x, y, 3), full);
        }
    }
}

TEST(Blur, EightAndSixteenBitRendersAgreeAfterScaling) {
    fx::PixelBufferPtr picture8 = vtest::makeScene(96, 64, 1, 3);
    fx::PixelBufferPtr picture16 = vtest::to16(*picture8);
    for (int quality : {0, 1}) {
        EffectInstance e(blurDescriptor);
        e.set("quality", quality);
        e.set("blurX", 80);
        fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *picture8);
        fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *picture16);
        // Every pass truncates at its own depth: four truncating box passes drift apart by a
        // few 8-bit levels at most, the two Gaussian passes by less.
        EXPECT_LE(maxDifference(*out8, *vtest::to8(*out16)), quality == 0 ? 4 : 2) << quality;
    }
}

TEST(Blur, CancelStopsTheRenderAndIsReported) {
    fx::PixelBufferPtr picture = vtest::makeScene(200, 300, 1);
    EffectInstance e(blurDescriptor);
    e.set("blurX", 50);
    fx::PixelBufferPtr buffer = picture->clone();
    vtest::PictureCaller caller(*picture, 1);
    // The caller cancels after its third progress call.
    caller.stopAfterProgress(3);
    RenderInfo request(&caller);
    request.setImage(buffer.get(), buffer->bounds);
    request.regionRect = picture->bounds;
    request.fullWidth = 200;
    request.fullHeight = 300;
    EXPECT_FALSE(fx::renderInstance(e.get(), request));
    EXPECT_TRUE(caller.canceled);
    // Exactly three progress calls means the render stopped at the cancel instead of running on.
    EXPECT_EQ(caller.progressCalls(), 3);
}

TEST(Blur, WildSizesDoNotCrash) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 2);
    for (double v : {1e308, -5.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        // Quality 7 lies beyond the two listed items. Only the absence of a crash is checked, not
        // the output.
        for (int quality : {0, 1, 7}) {
            EffectInstance e(blurDescriptor);
            e.set("quality", quality);
            e.set("gang", 0);
            e.set("blurX", v);
            e.set("blurY", 20);
            vtest::renderWhole(e.get(), *picture);
            vtest::renderBanded(e.get(), *picture, 7);
        }
    }
}

}  // namespace
