#include <gtest/gtest.h>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

TEST(Pencil, RecordsAsDefined) {
    EffectInstance e(pencilDescriptor);
    EXPECT_EQ(e->paramCount, 4);
    EXPECT_EQ(e->flags & 0xau, 0xau);
    const char* keys[] = {"input", "view", "amount", "color"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(e->param(i)->key, keys[i]);
    EXPECT_EQ(e.record("amount").v.range.minimum, 1);
    EXPECT_EQ(e.record("amount").v.range.maximum, 20);
    EXPECT_EQ(e.record("amount").v.range.defaultValue, 4);
}

// A flat area divides into white; the black pencil's overlay leaves one level below white at 8
// bits and full white at 16 bits. A black area (blurred value 0) turns white too.
TEST(Pencil, FlatAreasBecomeWhite) {
    struct Case {
        int bytes, level, expected;
    } cases[] = {{1, 128, 254}, {1, 0, 254}, {2, 16000, 32768}, {2, 0, 32768}};
    for (const Case& c : cases) {
        fx::PixelBufferPtr flat = vtest::makePicture(
            20, 16, c.bytes, [&](int, int, int ch) { return ch == 3 ? 77 : c.level; });
        EffectInstance e(pencilDescriptor);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *flat);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(sample(*out, 10, 8, k), c.expected) << c.bytes;
        EXPECT_EQ(sample(*out, 10, 8, 3), 77);
    }
}

// An edge stays dark, a coloured pencil tints it, and a larger amount widens the shading and
// the margins.
TEST(Pencil, EdgesDrawInThePencilColour) {
    fx::PixelBufferPtr edge = vtest::makePicture(
        200, 200, 1, [](int x, int, int ch) { return ch == 3 ? 255 : (x < 100 ? 40 : 220); });
    EffectInstance e(pencilDescriptor);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *edge);
    EXPECT_LT(sample(*out, 99, 20, 1), 200);  // dark just inside the dark side
    EXPECT_EQ(sample(*out, 5, 20, 1), 254);   // far from the edge: white
    fx::ParamRecord& colour = e.record("color");
    colour.v.color.value[0] = 1.0;  // red pencil
    out = vtest::renderWhole(e.get(), *edge);
    EXPECT_GT(sample(*out, 99, 20, 2), sample(*out, 99, 20, 1));

    const vtest::Margins small = vtest::effectMargins(e.get(), *edge, fx::Rect{20, 0, 40, 200});
    e.set("amount", 20);
    const vtest::Margins large = vtest::effectMargins(e.get(), *edge, fx::Rect{20, 0, 40, 200});
    EXPECT_GT(large.top, small.top);
    EXPECT_GE(large.top, 1);
}

}  // namespace
