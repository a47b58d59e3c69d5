#include <gtest/gtest.h>

#include "effectkit/reflector.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/reflectorModule.h"

namespace {

using vtest::sample;

using ReflectorProbe = vtest::ReflectorModule;

struct ReflectorFixture : ::testing::Test {
    vtest::EffectInstance effect{ReflectorProbe::descriptor()};
    fx::PixelBufferPtr ramp(int depth) {
        return vtest::makePicture(256, 4, depth, [=](int x, int y, int c) {
            const int v = c == 3 ? 255 : (x + 37 * c * y) % 256;
            return depth == 1 ? v : (257 * v + 1) / 2;
        });
    }
};

TEST_F(ReflectorFixture, RecordsAndActivity) {
    EXPECT_TRUE(effect->flags & 0x8);
    EXPECT_STREQ(effect.record("background").key, "background");
    EXPECT_DOUBLE_EQ(effect.record("brightness").v.range.value, 50);
    EXPECT_DOUBLE_EQ(effect.record("color").v.color.value[2], 0.25);
    EXPECT_DOUBLE_EQ(effect.record("range").v.range.value, 80);
    EXPECT_TRUE(effect.isActive());
    effect.set("brightness", 0);
    EXPECT_FALSE(effect.isActive());
    effect.set("brightness", 100);
    effect.set("view", Reflector::kViewOriginal);
    EXPECT_FALSE(effect.isActive());
}

// Output = c + trunc(trunc(c x m / full) x k x colour) per channel, with m the selection that
// the Selection view shows.
TEST_F(ReflectorFixture, OutputAddsTheSelectedLightTinted) {
    effect.set("brightness", 100);
    for (int depth : {1, 2}) {
        const int full = depth == 1 ? 255 : 32768;
        auto picture = ramp(depth);
        effect.set("view", Reflector::kViewSelection);
        auto selection = vtest::renderWhole(effect.get(), *picture);
        effect.set("view", Reflector::kViewOutput);
        auto out = vtest::renderWhole(effect.get(), *picture);
        const double colour[3] = {0.25, 0.5, 1.0};  // blue, green, red of gold
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 256; ++x) {
                const int m = sample(*selection, x, y, 0);
                EXPECT_EQ(sample(*selection, x, y, 3), sample(*picture, x, y, 3));
                for (int c = 0; c < 3; ++c) {
                    const int v = sample(*picture, x, y, c);
                    const int lit = v * m / full;
                    const int expected = std::min(full, v + int(lit * float(colour[c])));
                    ASSERT_EQ(sample(*out, x, y, c), expected) << depth << " " << x << "," << c;
                }
                ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
            }
        // With the defaults the selection is strongest in the shadows.
        EXPECT_GT(sample(*selection, 10, 0, 0), sample(*selection, 200, 0, 0));
    }
}

// White light at brightness 100 adds a fully selected pixel to itself: its level doubles, up to
// full scale. The band is centred on the pixel's level; a white clip on the matte makes the top
// of the band fully selected, whatever the rounding of the curve at its peak.
TEST_F(ReflectorFixture, WhiteLightDoublesAFullySelectedPixel) {
    effect.set("brightness", 100);
    effect.record("color").v.color.value[0] = effect.record("color").v.color.value[1] =
        effect.record("color").v.color.value[2] = 1.0;
    effect.set("range", 100);
    static_cast<ReflectorProbe*>(effect.get())->matte.extractor().setClip(0, 0.05f, 0, 0);
    struct Case {
        int depth, level, position, doubled;
    };
    const Case cases[] = {
        {1, 60, 24, 120},      {1, 100, 39, 200},      {1, 200, 78, 255},
        {1, 255, 100, 255},    {2, 7710, 24, 15420},   {2, 12850, 39, 25700},
        {2, 25700, 78, 32768}, {2, 32768, 100, 32768}, {2, 40000, 100, 32768},
    };
    for (const Case& c : cases) {
        const int full = c.depth == 1 ? 255 : 32768;
        auto picture = vtest::makePicture(
            3, 2, c.depth, [&](int, int, int channel) { return channel == 3 ? full : c.level; });
        effect.set("position", c.position);
        effect.set("view", Reflector::kViewSelection);
        ASSERT_EQ(sample(*vtest::renderWhole(effect.get(), *picture), 1, 1, 0), full)
            << "level " << c.level << " is not fully selected";
        effect.set("view", Reflector::kViewOutput);
        auto out = vtest::renderWhole(effect.get(), *picture);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(sample(*out, 1, 1, channel), c.doubled)
                << "depth " << c.depth << ", level " << c.level << ", channel " << channel;
        EXPECT_EQ(sample(*out, 1, 1, 3), full);
    }
}

// The Selection view shows the selection in the colour channels only: the fourth channel is the
// host's layer mask and stays, and a part rendered alone leaves the rest of the picture as it was.
TEST_F(ReflectorFixture, SelectionViewKeepsTheLayerMaskAndWritesOnlyItsRectangle) {
    effect.set("view", Reflector::kViewSelection);
    for (int depth : {1, 2}) {
        SCOPED_TRACE(depth);
        const int full = depth == 1 ? 255 : 32768;
        auto picture = vtest::makePicture(24, 9, depth, [=](int x, int y, int c) {
            return c == 3 ? (x * 11 + y * 29) % (full + 1) : (x * 9 + c * 40) % (full + 1);
        });
        auto whole = vtest::renderWhole(effect.get(), *picture);
        const fx::Rect part{2, 3, 7, 15};
        auto alone = vtest::renderPart(effect.get(), *picture, part);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 24; ++x) {
                ASSERT_EQ(sample(*whole, x, y, 3), sample(*picture, x, y, 3)) << x << "," << y;
                ASSERT_EQ(sample(*whole, x, y, 0), sample(*whole, x, y, 2));
                const bool inside = part.contains(fx::Point{x, y});
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(sample(*alone, x, y, c), sample(inside ? *whole : *picture, x, y, c))
                        << x << "," << y << " channel " << c;
            }
        // Not a copy of the picture: the selection differs from the colours somewhere.
        EXPECT_GT(vtest::maxDifference(*whole, *picture), 0);
    }
}

TEST_F(ReflectorFixture, BandsJoinAndClonesStartFresh) {
    effect.set("brightness", 250);
    auto scene = vtest::makeScene(30, 50, 2);
    auto whole = vtest::renderWhole(effect.get(), *scene);
    EXPECT_EQ(vtest::maxDifference(*whole, *vtest::renderBanded(effect.get(), *scene, 9)), 0);
    fx::Plugin* copy = ReflectorProbe::descriptor().clone(effect.get());
    EXPECT_DOUBLE_EQ(copy->doubleValue(Reflector::kBrightness), 50);
    EXPECT_TRUE(copy->flags & 0x8);
    ReflectorProbe::descriptor().destroy(copy);
}

}  // namespace
