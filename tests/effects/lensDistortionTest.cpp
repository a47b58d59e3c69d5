#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effectkit/renderInfo.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

TEST(LensDistortion, RecordsAndActivity) {
    EffectInstance e(lensDistortionDescriptor);
    EXPECT_EQ(e->paramCount, 7);
    EXPECT_EQ(e->flags & 0x148u, 0x148u);
    const char* keys[] = {"input",      "view",       "amount", "squeeze",
                          "asymetricX", "asymetricY", "center"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(e->param(i)->key, keys[i]);
    EXPECT_FALSE(e.isActive());
    e.set("squeeze", 4);  // squeeze and centre alone do nothing
    e.record("center").v.point.value[0] = 0.3;
    EXPECT_FALSE(e.isActive());
    e.set("asymetricY", 1);
    EXPECT_TRUE(e.isActive());
    e.set("view", 1);
    EXPECT_FALSE(e.isActive());
}

// Without distortion the map is the identity, also with the curvatures set (they scale k) and
// the centre moved: every sample, alpha included, comes back exactly, whatever the picture's
// size (where rounding would put a resampled position a hair off a pixel).
TEST(LensDistortion, ZeroAmountIsTheIdentity) {
    struct Case {
        int width, height;
        double curvatureX, curvatureY, centreX, centreY;
    };
    const Case cases[] = {
        {50, 40, 3, 0, 0, 0},         {451, 300, 0, -2.5, 0, 0},
        {640, 427, 5, 5, 0, 0},       {512, 512, -1.5, 4, 0.13, -0.21},
        {127, 93, 2, -5, -0.4, 0.35},
    };
    for (const Case& c : cases)
        for (int bytes : {1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << c.width << " x " << c.height << ", " << 8 * bytes << " bits");
            fx::PixelBufferPtr picture = vtest::makeScene(c.width, c.height, bytes, 5);
            EffectInstance e(lensDistortionDescriptor);
            e.set("asymetricX", c.curvatureX);
            e.set("asymetricY", c.curvatureY);
            e.record("center").v.point.value[0] = c.centreX;
            e.record("center").v.point.value[1] = c.centreY;
            EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
            EXPECT_EQ(vtest::maxDifference(*vtest::renderBanded(e.get(), *picture, 64), *picture),
                      0);
        }
}

// Strong barrel distortion samples beyond the picture near the corners: they come out
// transparent black (alpha too), while the centre keeps the picture.
TEST(LensDistortion, BarrelLeavesBlackCorners) {
    fx::PixelBufferPtr picture = vtest::makePicture(60, 40, 1, [](int, int, int) { return 200; });
    EffectInstance e(lensDistortionDescriptor);
    e.set("amount", 40);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(sample(*out, 0, 0, c), 0);
        EXPECT_EQ(sample(*out, 59, 39, c), 0);
        EXPECT_EQ(sample(*out, 30, 20, c), 200);
    }
}

// The squeeze divides the vertical terms: at squeeze 10 a pixel above the centre moves a tenth
// as far as one beside it.
TEST(LensDistortion, SqueezeWeakensTheVerticalDistortion) {
    fx::PixelBufferPtr picture = vtest::makePicture(
        201, 201, 2, [](int x, int y, int c) { return c == 0 ? x * 100 : y * 100; });
    EffectInstance e(lensDistortionDescriptor);
    e.set("amount", 10);
    e.set("squeeze", 10);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    // Column 150 on the centre row samples farther out; row 150 on the centre column a tenth.
    const double dx = sample(*out, 150, 100, 0) / 100.0 - 150;
    const double dy = sample(*out, 100, 150, 1) / 100.0 - 150;
    EXPECT_GT(dx, 1.0);
    EXPECT_NEAR(dy * 10, dx, 0.2 * dx);
}

// A wild centre or a squeeze that makes the terms infinite gives transparent black, never a
// crash or an undefined conversion.
TEST(LensDistortion, NonFiniteSamplesAreOutside) {
    fx::PixelBufferPtr picture = vtest::makeScene(30, 20, 1);
    EffectInstance e(lensDistortionDescriptor);
    e.set("amount", 100);
    e.record("center").v.point.value[0] = 1e300;
    e.record("center").v.point.value[1] = -std::numeric_limits<double>::infinity();
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*out, 10, 10, 3), 0);
    fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, 4);
    EXPECT_EQ(maxDifference(*out, *banded), 0);
}

// Through the final render's tiles (a band) the pixels are those of the whole render; without
// tiles the samples beyond the band are black.
TEST(LensDistortion, TilesGiveTheWholeRender) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(80, 60, bytes, 6);
        EffectInstance e(lensDistortionDescriptor);
        e.set("amount", -8);
        e.set("asymetricY", 2);
        fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, 5);
        EXPECT_EQ(maxDifference(*whole, *banded), 0) << vtest::firstDifference(*whole, *banded);

        vtest::PictureCaller noTiles(*picture, 2);
        noTiles.withoutTiles();
        fx::PixelBuffer band(80, 10, 4, bytes);
        band.blit(*picture, fx::Rect{20, 0, 30, 80}, fx::Point{0, 0});
        RenderInfo request(&noTiles);
        request.setImage(&band, band.bounds);
        request.regionRect = fx::Rect{20, 0, 30, 80};
        request.fullWidth = 80;
        request.fullHeight = 60;
        fx::renderInstance(e.get(), request);
        EXPECT_EQ(sample(band, 40, 5, 3), 0);
    }
}

// Both lens effects read a band's source rows ahead and fall back to the tiles one sample at a
// time for a sample the rows read do not hold: a caller whose tiles are narrow windows (as a
// preview's are) makes every sample beside the window of its row take that path, and the band
// must still be the whole render's.
TEST(LensTiles, BandThroughWindowTilesEqualsTheWholeRender) {
    struct Case {
        const fx::PluginDescriptor* descriptor;
        const char* key;
        double amount;
    };
    const Case cases[] = {{&lensDistortionDescriptor, "amount", 12},
                          {&lensDistortionDescriptor, "amount", -8},
                          {&chromaticAberrationDescriptor, "redAmount", 90},
                          {&chromaticAberrationDescriptor, "blueAmount", -70}};
    const fx::Rect band{16, 0, 40, 72};
    for (const Case& c : cases)
        for (int bytes : {1, 2}) {
            fx::PixelBufferPtr picture = vtest::makeScene(72, 56, bytes, 5);
            EffectInstance e(*c.descriptor);
            e.set(c.key, c.amount);
            fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);

            vtest::PictureCaller caller(*picture, 3, 16);
            caller.inWindows(20);
            fx::PixelBufferPtr buffer(new fx::PixelBuffer(72, band.height(), 4, bytes));
            buffer->blit(*picture, band, fx::Point{0, 0});
            RenderInfo request(&caller);
            request.setImage(buffer.get(), buffer->bounds);
            request.regionRect = band;
            request.fullWidth = 72;
            request.fullHeight = 56;
            fx::renderInstance(e.get(), request);

            fx::PixelBuffer expected(72, band.height(), 4, bytes);
            expected.blit(*whole, band, fx::Point{0, 0});
            EXPECT_EQ(maxDifference(expected, *buffer), 0)
                << c.key << " " << c.amount << " at " << bytes << " bytes: "
                << vtest::firstDifference(expected, *buffer);
        }
}

}  // namespace
