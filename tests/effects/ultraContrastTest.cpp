#include <gtest/gtest.h>

#include "effectkit/contrastEngine.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

TEST(UltraContrast, RecordsAsDefined) {
    EffectInstance e(ultraContrastDescriptor);
    EXPECT_EQ(e->paramCount, 12);
    EXPECT_EQ(e->flags & 0xau, 0xau);
    EXPECT_EQ(e.record("sGamma").v.range.defaultValue, 25);
    EXPECT_EQ(e.record("hPos").v.range.defaultValue, 100);
    // The engine's single-precision 0.8, in percent.
    EXPECT_EQ(e.record("sRange").v.range.defaultValue, double(0.8f) * 100.0);
    EXPECT_NE(e.record("hRange").v.range.defaultValue, 80.0);
    EXPECT_TRUE(e.record("shadows").hasFlag(0x200));
    EXPECT_STREQ(ultraContrastDescriptor.name(), "Vexo Ultra Contrast");
}

TEST(ContrastEngine, OffsetsLiftShadowsAndPressHighlights) {
    for (int bytes : {1, 2}) {
        ContrastEngine engine;
        const auto& t = engine.offsets(bytes);
        const int full = bytes == 1 ? 255 : 32768;
        ASSERT_EQ(int(t.size()), full + 1);
        EXPECT_GT(t[full / 5], 0) << bytes;       // shadows brighten
        EXPECT_LT(t[full * 9 / 10], 0) << bytes;  // highlights darken
        EXPECT_EQ(t[0], 0);                       // the tone curves keep black
        EXPECT_EQ(t[full], 0);                    // and white
    }
}

TEST(ContrastEngine, BandsAndGammasDecideTheOffsets) {
    ContrastEngine engine;
    ContrastEngine::Settings s;
    s.shadowRange = s.highlightRange = 0.2f;
    ASSERT_TRUE(engine.setSettings(s));
    // Outside both bands: no offset.
    EXPECT_EQ(engine.offsets(1)[128], 0);
    EXPECT_EQ(engine.offsets(2)[16384], 0);
    // The highlight term fades towards black: with the shadow gamma off, a highlight band
    // over the whole scale leaves luminance 0 alone.
    s.shadowGamma = 0;
    s.highlightPosition = 0.0f;
    s.highlightRange = 1.0f;
    engine.setSettings(s);
    EXPECT_EQ(engine.offsets(1)[0], 0);
    EXPECT_LT(engine.offsets(1)[60], 0);
    // A range of 0 is a band of no width: nothing anywhere, for either depth.
    s = ContrastEngine::Settings();
    s.shadowRange = s.highlightRange = 0;
    engine.setSettings(s);
    for (int bytes : {1, 2})
        for (int32_t v : engine.offsets(bytes)) ASSERT_EQ(v, 0);
    EXPECT_FALSE(engine.setSettings(s));
}

TEST(ContrastEngine, TableFollowsTheDepth) {
    ContrastEngine engine;
    EXPECT_EQ(engine.offsets(1).size(), 256u);
    EXPECT_EQ(engine.offsets(2).size(), 32769u);
    EXPECT_EQ(engine.offsets(1).size(), 256u);
}

// The offset goes equally to the three channels: a dark colour gets lighter keeping its channel
// differences, and alpha never changes.
TEST(UltraContrast, AddsOneOffsetToAllChannels) {
    EffectInstance e(ultraContrastDescriptor);
    e.set("sGamma", 80);
    auto dark = vtest::makePicture(8, 8, 1, [](int x, int, int c) {
        return c == 3 ? 40 * x : (c == 0 ? 30 : c == 1 ? 45 : 60);
    });
    auto out = vtest::renderWhole(e.get(), *dark);
    const int d = sample(*out, 3, 3, 0) - 30;
    EXPECT_GT(d, 0);
    EXPECT_EQ(sample(*out, 3, 3, 1) - 45, d);
    EXPECT_EQ(sample(*out, 3, 3, 2) - 60, d);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(sample(*out, x, 2, 3), sample(*dark, x, 2, 3));
}

TEST(UltraContrast, GammasZeroIsInactiveAndViewsShowTheBands) {
    EffectInstance e(ultraContrastDescriptor);
    e.set("sGamma", 0);
    e.set("hGamma", 0);
    EXPECT_FALSE(e.isActive());
    auto scene = vtest::makeScene(40, 30, 2, 7);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
    for (int view : {1, 2}) {
        e.set("view", view);
        EXPECT_TRUE(e.isActive());
        auto out = vtest::renderWhole(e.get(), *scene);
        bool grey = false;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(sample(*out, x, y, 0), sample(*out, x, y, 2));
                ASSERT_EQ(sample(*out, x, y, 3), sample(*scene, x, y, 3));
                grey |= sample(*out, x, y, 0) > 0;
            }
        EXPECT_TRUE(grey) << view;
    }
    e.set("view", 3);
    EXPECT_FALSE(e.isActive());
}

}  // namespace
