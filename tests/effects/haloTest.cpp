#include <gtest/gtest.h>

#include "effectkit/colorCorrector.h"
#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

// The whole picture rendered with a request of `iterations` blur iterations.
fx::PixelBufferPtr render(const EffectInstance& e, const fx::PixelBuffer& picture, int iterations,
                          vtest::PictureCaller* caller = nullptr, bool* finished = nullptr) {
    fx::PixelBufferPtr out = picture.clone();
    vtest::PictureCaller own(picture, 1);
    RenderInfo request(caller ? caller : &own);
    request.setImage(out.get(), out->bounds);
    request.regionRect = picture.bounds;
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    request.intParam0 = iterations;
    const bool done = fx::renderInstance(e.get(), request);
    if (finished) *finished = done;
    return out;
}

// The picture blurred as the soft-focus step blurs it: an 8-bit picture at 16-bit precision,
// rounded to 8 bits at the end.
fx::PixelBufferPtr blurred(const fx::PixelBuffer& picture, float radius, int iterations) {
    fx::PixelBufferPtr out = picture.bytesPerChannel == 1 ? vtest::to16(picture) : picture.clone();
    fx::BlurFilter f;
    f.setIterations(iterations);
    f.setRadius(radius, radius);
    f.blur(*out, out->bounds);
    return picture.bytesPerChannel == 1 ? vtest::to8(*out) : out;
}

void noCorrection(const EffectInstance& e) {
    for (const char* key : {"hue", "sat", "bri", "con", "gam"}) e.set(key, 0);
}

TEST(Halo, RecordsAsDefined) {
    EffectInstance e(haloDescriptor);
    EXPECT_EQ(e->paramCount, 15);
    EXPECT_EQ(e->flags & 0x18u, 0x18u);
    const char* keys[] = {"input",    "view",    "diffusion", "blurX",        "blurY",
                          "blurGang", "opacity", nullptr,     "colorCorrect", "hue",
                          "sat",      "bri",     "con",       "gam",          nullptr};
    for (int i = 0; i < 15; ++i) EXPECT_STREQ(e->param(i)->key, keys[i]) << i;
    EXPECT_EQ(e.record("opacity").v.range.defaultValue, 50);
    EXPECT_EQ(e.record("sat").v.range.defaultValue, -35);
    EXPECT_EQ(e.record("gam").v.range.defaultValue, -25);
    EXPECT_EQ(e.record("hue").v.range.minimum, -360);
    EXPECT_TRUE(e.record("hue").hasFlag(0x8000));
    EXPECT_FALSE(e.record("blurY").isEnabled());
    EXPECT_STREQ(haloDescriptor.name(), "Vexo Halo");
    EXPECT_STREQ(haloDescriptor.category(), "Carrowin Vexo v1 Effects");
    EXPECT_STREQ(haloDescriptor.description(), "");
    e.set("blurX", 80);
    EXPECT_EQ(e.record("blurY").v.range.value, 80);
}

// With no correction the result is blurred x opacity + input x (1 - opacity), in integers:
// b = trunc((1 - opacity) x 255), out = (input b + blurred (255 - b)) / 255.
TEST(Halo, MixesTheBlurOverTheInputByOpacity) {
    fx::PixelBufferPtr picture = vtest::makeScene(50, 40, 1, 4);
    for (double opacity : {100.0, 65.0}) {
        EffectInstance e(haloDescriptor);
        noCorrection(e);
        e.set("blurX", 100);  // 4 pixels
        e.set("opacity", opacity);
        EXPECT_TRUE(e.isActive());
        const fx::PixelBufferPtr out = render(e, *picture, 2);
        const fx::PixelBufferPtr blur = blurred(*picture, 4.0f, 2);
        const int b = int(float(1.0f - float(opacity) / 100.0f) * 255.0f);
        for (int y = 0; y < 40; y += 3)
            for (int x = 0; x < 50; x += 3) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(
                        sample(*out, x, y, c),
                        (sample(*picture, x, y, c) * b + sample(*blur, x, y, c) * (255 - b)) / 255)
                        << opacity << " at " << x << ", " << y;
                ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
            }
    }
}

// Opacity 0 or no blur: the colour correction alone acts, and with nothing to correct the
// effect stays active and gives the input back.
TEST(Halo, WithoutBlurOnlyTheCorrectionActs) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 2, 6);
    EffectInstance e(haloDescriptor);
    e.set("opacity", 0);
    const fx::PixelBufferPtr corrected = render(e, *picture, 1);
    ColorCorrector reference;
    reference.setDepth(2);
    reference.setMaster(0, -35, 0.1f, 0.3f, -0.25f, 0, 0, 0);
    fx::PixelBufferPtr expected = picture->clone();
    reference.apply(*expected, expected->bounds);
    EXPECT_EQ(maxDifference(*corrected, *expected), 0);
    e.set("opacity", 50);
    e.set("blurX", 0);
    EXPECT_EQ(maxDifference(*render(e, *picture, 1), *expected), 0);
    noCorrection(e);
    EXPECT_TRUE(e.isActive());
    EXPECT_EQ(maxDifference(*render(e, *picture, 1), *picture), 0);
}

// Each box pass reads one radius further: the margin covers all passes, not ceil(radius).
TEST(Halo, TheMarginCoversEveryBoxPass) {
    fx::PixelBufferPtr picture = vtest::makeScene(60, 100, 1);
    EffectInstance e(haloDescriptor);
    e.set("blurX", 50);  // 5 pixels
    const vtest::Margins m = vtest::effectMargins(e.get(), *picture, fx::Rect{40, 20, 60, 40});
    EXPECT_EQ(m.top, fx::BlurFilter::margin(5.0f, false, 1));
    EXPECT_GT(m.top, 5);
}

// A cancelled render stops after the blur; the next render, with another request, runs whole
// and does not reach back to the request that ended.
TEST(Halo, ACancelledRenderLeavesTheBlurAndTheNextRenderIsWhole) {
    fx::PixelBufferPtr picture = vtest::makeScene(200, 150, 1, 8);
    EffectInstance e(haloDescriptor);
    fx::PixelBufferPtr cancelled;
    {
        vtest::PictureCaller stopping(*picture, 1);
        stopping.stopAfterProgress(0);
        bool finished = true;
        cancelled = render(e, *picture, 1, &stopping, &finished);
        EXPECT_FALSE(finished);
    }
    EffectInstance fresh(haloDescriptor);
    EXPECT_EQ(maxDifference(*render(e, *picture, 1), *render(fresh, *picture, 1)), 0);
    EXPECT_GT(maxDifference(*cancelled, *render(fresh, *picture, 1)), 0);
}

}  // namespace
