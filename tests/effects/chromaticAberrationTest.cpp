/*
 * Tests for the chromatic aberration effect, which moves each colour channel's samples toward or
 * away from a centre. Each test builds an instance through the harness, sets per-channel settings
 * through setChannel, then compares whole, banded, cancelled or tile-fed renders against the input
 * or against each other. Red, green and blue are keyed by a prefix, and red lands in memory
 * channel 2. Plane pictures make a displacement readable as a value, because bilinear sampling of
 * a plane returns the plane at the sample position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

const char* const kChannels[3] = {"red", "green", "blue"};

// Sets all six keys of one channel by joining its prefix with a suffix, so index 0 sets
// "redAmount", "redSqueeze" and so on; the defaults give a plain radial distortion of `amount`
// with no squeeze, curvature or offset centre.
void setChannel(const EffectInstance& e, int channel, double amount, double squeeze = 1,
                double curvX = 0, double curvY = 0, double posX = 0, double posY = 0) {
    const std::string p = kChannels[channel];
    e.set((p + "Amount").c_str(), amount);
    e.set((p + "Squeeze").c_str(), squeeze);
    e.set((p + "X").c_str(), curvX);
    e.set((p + "Y").c_str(), curvY);
    e.set((p + "PosX").c_str(), posX);
    e.set((p + "PosY").c_str(), posY);
}

// Distortions on all three channels, with curvatures, squeeze and off-centre centres.
void setBusySettings(const EffectInstance& e) {
    setChannel(e, 0, 80, 1.7, 0.8, -1.5, 30, -20);
    setChannel(e, 1, -45, 0.5, -2, 3, -60, 45);
    setChannel(e, 2, 100, 4, 5, -5, 100, 100);
}

TEST(ChromaticAberration, RecordsAsDefined) {
    EffectInstance e(chromaticAberrationDescriptor);
    EXPECT_EQ(e->paramCount, 26);
    EXPECT_EQ(e->inputCount, 1);
    // Every bit of the mask must be set; other flag bits may be set too.
    EXPECT_EQ(e->flags & 0x148u, 0x148u);
    EXPECT_STREQ(e->param(0)->key, "input");
    // Record 17 has no key, so it is compared to a null pointer.
    EXPECT_STREQ(e->param(17)->key, nullptr);
    EXPECT_STREQ(e->param(18)->label, "Blue/Yellow");
    const fx::ParamRecord& squeeze = e.record("greenSqueeze");
    EXPECT_EQ(squeeze.index, 12);
    EXPECT_EQ(squeeze.v.range.minimum, 0.1);
    EXPECT_EQ(squeeze.v.range.maximum, 10);
    EXPECT_EQ(squeeze.v.range.defaultValue, 1);
    EXPECT_EQ(squeeze.v.range.decimals, 1);
    EXPECT_EQ(e.record("bluePosY").index, 24);
    EXPECT_EQ(e.record("view").v.list.count, 2);
}

TEST(ChromaticAberration, NeutralOrOriginalGivesTheInputBack) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(64, 48, bytes);
        EffectInstance e(chromaticAberrationDescriptor);
        EXPECT_FALSE(e.isActive());
        // Bands of 10 rows must also give the input back unchanged.
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 10), *picture), 0);

        setBusySettings(e);
        EXPECT_TRUE(e.isActive());
        // "Original" must switch the effect off even with the busy settings still in place.
        e.set("view", 1);  // "Original"
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

TEST(ChromaticAberration, OneChannelLeavesTheOthersAndAlphaAlone) {
    for (int channel = 0; channel < 3; ++channel) {
        // Memory order is reversed, so channel 0 (red) maps to 2 and channel 2 (blue) maps to 0.
        const int memoryChannel = 2 - channel;  // red is written to channel 2
        for (int bytes : {1, 2}) {
            fx::PixelBufferPtr picture = vtest::makeScene(80, 60, bytes);
            EffectInstance e(chromaticAberrationDescriptor);
            setChannel(e, channel, 60);
            fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
            int changed = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 80; ++x)
                    for (int c = 0; c < 4; ++c) {
                        // Only the one distorted channel may differ; alpha and the other two must
                        // match exactly, and the first mismatch stops the test.
                        if (c == memoryChannel)
                            changed += sample(*out, x, y, c) != sample(*picture, x, y, c);
                        else
                            ASSERT_EQ(sample(*out, x, y, c), sample(*picture, x, y, c))
                                << kChannels[channel] << " changed channel " << c;
                    }
            // More than 100 of the 4800 pixels must change, so the distortion is really applied.
            EXPECT_GT(changed, 100) << kChannels[channel] << " at " << bytes;
        }
    }
}

// A 16-bit picture whose red channel is a plane a*x + b*y: bilinear sampling gives the plane's
// value at the sample position, so the displacement can be read off the output.
fx::PixelBufferPtr planePicture(int n, int a, int b) {
    return vtest::makePicture(n, n, 2, [&](int x, int y, int c) {
        // Red (memory channel 2) holds the plane; alpha is 32768 and the other channels are a flat
        // 1000.
        return c == 2 ? a * x + b * y : (c == 3 ? 32768 : 1000);
    });
}

TEST(ChromaticAberration, FullDistortionMovesTheCornerTwoPercentOfTheHalfDiagonalInwards) {
    // 2% of 70.71 is about 1.41 along the diagonal, which is (1, 1) in x and y, so red at (0, 0)
    // reads the plane at (1, 1): 200 + 100 = 300.
    const int n = 100;  // half diagonal 70.71; the corner sample moves by (1, 1)
    fx::PixelBufferPtr picture = planePicture(n, 200, 100);
    EffectInstance e(chromaticAberrationDescriptor);
    setChannel(e, 0, 100);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_NEAR(sample(*out, 0, 0, 2), 200 * 1 + 100 * 1, 1);
    // The centre stays where it is.
    EXPECT_NEAR(sample(*out, 50, 50, 2), sample(*picture, 50, 50, 2), 1);
    // A negative distortion pushes outwards: clamped at the picture's edge.
    setChannel(e, 0, -100);
    out = vtest::renderWhole(e.get(), *picture);
    // Pushing outwards samples beyond (0, 0), which is clamped back to the corner, where the plane
    // is 0.
    EXPECT_EQ(sample(*out, 0, 0, 2), 0);
}

TEST(ChromaticAberration, SqueezeDividesOnlyTheVerticalFactor) {
    const int n = 100;
    struct Case {
        int a, b;  // the plane
        double squeeze;
        int expected;  // red at the corner (0, 0)
    };
    // With amount 100 the corner moves by 1 in each direction. A plane (0, 200) gives 200 * 1 =
    // 200 unsqueezed, and with squeeze 10 the vertical move is 0.1, giving 20.
    const Case cases[] = {
        {200, 0, 1, 200},   // horizontal displacement 1
        {200, 0, 10, 200},  // unchanged by the squeeze
        {0, 200, 1, 200},   // vertical displacement 1
        {0, 200, 10, 20},   // a tenth of it
    };
    for (const Case& c : cases) {
        fx::PixelBufferPtr picture = planePicture(n, c.a, c.b);
        EffectInstance e(chromaticAberrationDescriptor);
        setChannel(e, 0, 100, c.squeeze);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        EXPECT_NEAR(sample(*out, 0, 0, 2), c.expected, 1)
            << "plane " << c.a << "," << c.b << " squeeze " << c.squeeze;
    }
}

struct BandCase {
    int bytes;
    int bandHeight;
    // Read as top, left, bottom, right, as the band in the tile test shows.
    fx::Rect filter;  // empty: the whole picture
};

class ChromaticAberrationBands : public testing::TestWithParam<BandCase> {};

TEST_P(ChromaticAberrationBands, BandedRenderEqualsTheWholeRender) {
    const BandCase c = GetParam();
    fx::PixelBufferPtr picture = vtest::makeScene(120, 90, c.bytes, 7);
    EffectInstance e(chromaticAberrationDescriptor);
    setBusySettings(e);
    fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
    fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, c.bandHeight, c.filter);
    // Only the filtered area is compared, since the whole render ignores the filter.
    const fx::Rect area = c.filter.isEmpty() ? picture->bounds : c.filter;
    EXPECT_EQ(maxDifference(*whole, *banded, area), 0)
        << vtest::firstDifference(*whole, *banded, area);
    if (!c.filter.isEmpty()) {  // outside a selection nothing changes
        // The rows above the filter's top must match the input across the full width of 120.
        EXPECT_EQ(maxDifference(*banded, *picture, fx::Rect{0, 0, area.top, 120}), 0);
    }
}

// Band heights run from 1 row to 512, which is larger than the 90-row picture and so gives one
// band; the filters cover an inner box and a full-width strip of rows 50 to 90.
INSTANTIATE_TEST_SUITE_P(Cases, ChromaticAberrationBands,
                         testing::Values(BandCase{1, 1, {}}, BandCase{1, 7, {}},
                                         BandCase{1, 64, {}}, BandCase{1, 90, {}},
                                         BandCase{2, 7, {}}, BandCase{2, 33, {}},
                                         BandCase{1, 16, {20, 10, 90, 100}},
                                         BandCase{2, 16, {20, 10, 90, 100}},
                                         BandCase{2, 512, {50, 0, 90, 120}}));

TEST(ChromaticAberration, EightAndSixteenBitRendersAgreeAfterScaling) {
    fx::PixelBufferPtr picture8 = vtest::makeScene(96, 64, 1, 3);
    fx::PixelBufferPtr picture16 = vtest::to16(*picture8);
    EffectInstance e(chromaticAberrationDescriptor);
    setBusySettings(e);
    fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *picture8);
    fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *picture16);
    // The 16-bit output, scaled down, may differ from the 8-bit output by at most one level.
    EXPECT_LE(maxDifference(*out8, *vtest::to8(*out16)), 1);
}

TEST(ChromaticAberration, TilesFromAnotherDepthAreScaledAndMissingTilesReadZero) {
    fx::PixelBufferPtr picture16 = vtest::makeScene(40, 30, 2, 3);
    fx::PixelBufferPtr picture8 = vtest::to8(*picture16);
    EffectInstance e(chromaticAberrationDescriptor);
    setChannel(e, 0, 70, 1, 0, 0, 20, 20);
    const fx::Rect band{10, 0, 20, 40};

    // Renders rows 10 to 20 into a 40x10 16-bit buffer. The full width and height let the effect
    // ask the caller for tiles outside the band, because the distortion reaches past it.
    auto renderBand = [&](vtest::PictureCaller& caller) {
        fx::PixelBufferPtr buffer(new fx::PixelBuffer(40, 10, 4, 2));
        buffer->blit(*picture16, band, fx::Point{0, 0});
        RenderInfo request(&caller);
        request.setImage(buffer.get(), buffer->bounds);
        request.regionRect = band;
        request.fullWidth = 40;
        request.fullHeight = 30;
        fx::renderInstance(e.get(), request);
        return buffer;
    };
    vtest::PictureCaller sameDepth(*picture16, 3);
    vtest::PictureCaller eightBitTiles(*picture8, 3);
    fx::PixelBufferPtr a = renderBand(sameDepth);
    fx::PixelBufferPtr b = renderBand(eightBitTiles);
    // One 8-bit level in 16-bit units is about 32768 / 255 = 128.5, hence 129.
    EXPECT_LE(maxDifference(*a, *b), 129);  // one 8-bit step
    // Proves the same-depth render really read tiles rather than only its own band.
    EXPECT_GT(sameDepth.tileReads(), 0);

    // Without tiles every sample of the distorted channel (red) reads zero; the other channels
    // keep the band's own pixels.
    vtest::PictureCaller none(*picture16, 3);
    none.withoutTiles();
    fx::PixelBufferPtr c = renderBand(none);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            for (int channel = 0; channel < 4; ++channel)
                ASSERT_EQ(sample(*c, x, y, channel),
                          channel == 2 ? 0 : sample(*picture16, x, y + band.top, channel))
                    << x << "," << y << " channel " << channel;
}

TEST(ChromaticAberration, WildSettingsDoNotCrash) {
    const double wild[] = {0.0, 1e308, -1e308, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
    fx::PixelBufferPtr picture = vtest::makeScene(24, 16, 2);
    for (double v : wild) {
        EffectInstance e(chromaticAberrationDescriptor);
        setChannel(e, 0, 100, v, v, v, v, v);
        // Green's amount is the wild value, except that 0 is replaced by 1 so that green is
        // distorted too.
        setChannel(e, 1, v == 0 ? 1 : v, 1);
        // Only the absence of a crash is checked; the outputs are not compared.
        vtest::renderWhole(e.get(), *picture);
        vtest::renderBanded(e.get(), *picture, 5, fx::Rect{2, 2, 14, 20});
    }
}

TEST(ChromaticAberration, CancelStopsTheRenderAndIsReported) {
    fx::PixelBufferPtr picture = vtest::makeScene(64, 256, 1);
    EffectInstance e(chromaticAberrationDescriptor);
    setBusySettings(e);
    fx::PixelBufferPtr buffer = picture->clone();
    vtest::PictureCaller caller(*picture, 1);
    // Asks the render to stop at its first progress call.
    caller.stopAfterProgress(1);
    RenderInfo request(&caller);
    request.setImage(buffer.get(), buffer->bounds);
    request.regionRect = picture->bounds;
    request.fullWidth = 64;
    request.fullHeight = 256;
    // A cancelled render returns false, and the caller records the cancel.
    EXPECT_FALSE(fx::renderInstance(e.get(), request));
    EXPECT_TRUE(caller.canceled);
    // The rows after the first progress call are left as they were.
    EXPECT_EQ(maxDifference(*buffer, *picture, fx::Rect{64, 0, 256, 64}), 0);
}

}  // namespace
