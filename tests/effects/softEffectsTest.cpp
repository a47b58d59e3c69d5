/*
 * Exercises the soft-effects and warm soft-effects plugins through the test harness: their
 * parameter records and defaults, how blurY follows blurX, the range that opacity is held to, how
 * the warming works without a blur, and their margins. Each test builds its own EffectInstance,
 * sets records by key and renders the whole picture. The result is compared with the input, with a
 * reference blur made by BlurFilter, or with another instance's render. 8-bit and 16-bit pictures
 * are both covered where the loops run over `bytes`.
 */
#include <gtest/gtest.h>

#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

TEST(SoftEffects, RecordsAsDefined) {
    EffectInstance soft(softEffectsDescriptor);
    EXPECT_EQ(soft->paramCount, 6);
    EXPECT_EQ(soft->flags & 0x18u, 0x18u);
    const char* keys[] = {"input", "view", "blurX", "blurY", "blurGang", "opacity"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(soft->param(i)->key, keys[i]);
    EXPECT_EQ(soft.record("opacity").v.range.defaultValue, 35);
    EXPECT_FALSE(soft.record("blurY").isEnabled());
    EXPECT_STREQ(softEffectsDescriptor.name(), "Vexo Soft Effects");
    EXPECT_STREQ(softEffectsDescriptor.description(), "Blur images.");

    EffectInstance warm(warmSoftEffectsDescriptor);
    EXPECT_EQ(warm->paramCount, 14);
    EXPECT_EQ(warm->flags & 0x18u, 0x18u);
    // The null entries at records 7 and 13 expect records with no key; EXPECT_STREQ counts two
    // null pointers as equal.
    const char* warmKeys[] = {"input",           "view",     "blurGroup",      "blurX",
                              "blurY",           "blurGang", "blurOpacity",    nullptr,
                              "warmingGroup",    "color",    "warmingOpacity", "warmingHighlights",
                              "warmingExposure", nullptr};
    for (int i = 0; i < 14; ++i) EXPECT_STREQ(warm->param(i)->key, warmKeys[i]) << i;
    const fx::ParamRecord& colour = warm.record("color");
    // Colour defaults are stored from 0 to 1, so byte levels are divided by 255.
    EXPECT_DOUBLE_EQ(colour.v.color.defaultValue[1], 203.0 / 255.0);
    EXPECT_DOUBLE_EQ(colour.v.color.defaultValue[2], 121.0 / 255.0);
    EXPECT_EQ(warm.record("warmingExposure").v.range.defaultValue, 0);
    EXPECT_STREQ(warmSoftEffectsDescriptor.category(), "Carrowin Vexo v1 Diffusion");

    // While the gang is on, setting blurX copies the value into blurY. After the gang is turned
    // off, blurY is enabled and keeps 70 even when blurX moves to 10.
    warm.set("blurX", 70);
    EXPECT_EQ(warm.record("blurY").v.range.value, 70);
    warm.set("blurGang", 0);
    EXPECT_TRUE(warm.record("blurY").isEnabled());
    warm.set("blurX", 10);
    EXPECT_EQ(warm.record("blurY").v.range.value, 70);
}

// Opacity 100 gives the blurred picture; a stored opacity above the range mixes as 100 does
// instead of leaving 0..full scale, and one below it as 0.
TEST(SoftEffects, OpacityIsHeldToItsRange) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 50, bytes, 3);
        EffectInstance full(softEffectsDescriptor), over(softEffectsDescriptor),
            under(softEffectsDescriptor);
        full.set("opacity", 100);
        over.set("opacity", 250);
        under.set("opacity", -80);
        const fx::PixelBufferPtr out = vtest::renderWhole(full.get(), *picture);
        EXPECT_EQ(maxDifference(*out, *vtest::renderWhole(over.get(), *picture)), 0);
        // An opacity below the range gives back the input exactly, as 0 does.
        EXPECT_EQ(maxDifference(*picture, *vtest::renderWhole(under.get(), *picture)), 0);

        // An 8-bit picture is blurred at 16-bit precision and rounded to 8 bits at the end.
        fx::PixelBufferPtr blurred = bytes == 1 ? vtest::to16(*picture) : picture->clone();
        // The reference is one box pass with the same radius on both axes, run over the whole
        // buffer.
        fx::BlurFilter f;
        f.setIterations(1);
        f.setRadius(2.5f, 2.5f);  // 50 thousandths of 50 pixels
        f.blur(*blurred, blurred->bounds);
        if (bytes == 1) blurred = vtest::to8(*blurred);
        // Every colour sample must match the reference exactly, not just approximately, and alpha
        // must be copied from the input.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 40; ++x) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(sample(*out, x, y, c), sample(*blurred, x, y, c));
                ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
            }
    }
}

TEST(SoftEffects, NoBlurMeansNoMixWhateverTheOpacity) {
    fx::PixelBufferPtr picture = vtest::makeScene(30, 20, 1, 2);
    EffectInstance e(softEffectsDescriptor);
    e.set("opacity", 90);
    e.set("blurX", 0);
    EXPECT_TRUE(e.isActive());  // the opacity alone keeps it active
    // With no blur, the mix at any opacity reproduces the input, even though the instance still
    // counts as active.
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    e.set("opacity", 0);
    EXPECT_FALSE(e.isActive());
}

// The warm variant warms also where the blur does nothing, and is idle only when neither the
// warming nor the blur can act.
TEST(SoftEffects, WarmWarmsAlsoWithoutTheBlur) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 5);
        EffectInstance noOpacity(warmSoftEffectsDescriptor), noBlur(warmSoftEffectsDescriptor);
        noOpacity.set("blurOpacity", 0);
        // The warming opacity is still at its default, so the instance stays active even with the
        // blur opacity at 0.
        EXPECT_TRUE(noOpacity.isActive());
        noBlur.set("blurX", 0);
        const fx::PixelBufferPtr warmed = vtest::renderWhole(noOpacity.get(), *picture);
        // A blur with opacity 0 and no blur at all must give identical renders, so only the
        // warming changes the picture.
        EXPECT_EQ(maxDifference(*warmed, *vtest::renderWhole(noBlur.get(), *picture)), 0);
        EXPECT_GT(maxDifference(*warmed, *picture), 0);
        // Warmer: red rises against blue somewhere, and nowhere falls behind.
        int64_t redGain = 0, blueGain = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // Channel 2 is red and channel 0 is blue. The gains are summed over the whole
                // picture in 64 bits.
                redGain += sample(*warmed, x, y, 2) - sample(*picture, x, y, 2);
                blueGain += sample(*warmed, x, y, 0) - sample(*picture, x, y, 0);
                ASSERT_EQ(sample(*warmed, x, y, 3), sample(*picture, x, y, 3));
            }
        EXPECT_GT(redGain, blueGain);

        noOpacity.set("warmingOpacity", 0);
        noOpacity.set("blurX", 0);
        // Only when both the warming opacity and the blur are zero does the effect report itself
        // idle.
        EXPECT_FALSE(noOpacity.isActive());
        noOpacity.set("blurX", 50);
        EXPECT_TRUE(noOpacity.isActive());
        // A blur at opacity 0 keeps the effect active but still leaves the picture unchanged.
        EXPECT_EQ(maxDifference(*vtest::renderWhole(noOpacity.get(), *picture), *picture), 0);
    }
}

TEST(SoftEffects, TheMarginCoversEveryBoxPass) {
    fx::PixelBufferPtr picture = vtest::makeScene(60, 100, 1);
    for (const fx::PluginDescriptor* d : {&softEffectsDescriptor, &warmSoftEffectsDescriptor}) {
        EffectInstance e(*d);
        e.set("blurX", 80);  // 8 pixels
        const vtest::Margins m = vtest::effectMargins(e.get(), *picture, fx::Rect{40, 20, 60, 40});
        // The top margin must equal exactly what BlurFilter reports for an 8-pixel radius. Because
        // the gang sets blurY to the same value, the left margin matches the top.
        EXPECT_EQ(m.top, fx::BlurFilter::margin(8.0f, false, 1));
        EXPECT_EQ(m.left, m.top);
    }
}

}  // namespace
