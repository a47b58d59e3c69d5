// The in-place correction of a selected area: tables per channel, optionally after a hue shift
// and a saturation factor in HSV.

#include <gtest/gtest.h>

#include "effectkit/hsvLutCorrect.h"
#include "tests/support/pictures.h"

using vtest::sample;

namespace {

// Tables that turn each channel upside down, so that a level read past its clamp would show.
template <class Table>
void invert(Table& t) {
    for (int i = 0; i < Table::kSize; ++i) t.entries[i] = decltype(+t.entries[0])(Table::kFull - i);
}

TEST(HsvLutCorrect, TablesAloneReadClampedLevelsAndKeepAlpha) {
    Lut16 red, green, blue;
    invert(red);
    invert(green);
    invert(blue);
    // Levels above full scale act as full scale; alpha (above full scale too) is left alone.
    fx::PixelBufferPtr p = vtest::makePicture(3, 2, 2, [](int x, int, int c) {
        const int bgra[4] = {65535, 32768, 1000 + x, 40000};
        return bgra[c];
    });
    hsvLutCorrect(*p, fx::Rect{0, 0, 1, 2}, red, green, blue, false, 0, 0);
    EXPECT_EQ(sample(*p, 0, 0, 0), 0);
    EXPECT_EQ(sample(*p, 0, 0, 1), 0);
    EXPECT_EQ(sample(*p, 1, 0, 2), 32768 - 1001);
    EXPECT_EQ(sample(*p, 0, 0, 3), 40000);
    // Outside the rectangle nothing changes.
    EXPECT_EQ(sample(*p, 2, 0, 0), 65535);
    EXPECT_EQ(sample(*p, 0, 1, 2), 1000);
}

TEST(HsvLutCorrect, HueShiftAndSaturationThroughIdentityTables) {
    const Lut8 identity;
    struct Case {
        int r, g, b;
        float shift, saturation;
        int er, eg, eb;
    };
    const Case cases[] = {
        {200, 100, 50, 120, 0, 50, 200, 100},   // hue 20 -> 140
        {240, 0, 40, 20, 0, 240, 40, 0},        // hue 350 -> 10: wraps once
        {240, 120, 60, 0, 1, 240, 80, 0},       // saturation 0.75 doubled, clamped to 1
        {240, 120, 60, 0, -1, 240, 240, 240},   // no saturation left
        {90, 90, 90, 200, 1, 90, 90, 90},       // greys have no hue
    };
    for (const Case& c : cases) {
        fx::PixelBufferPtr p = vtest::makePicture(1, 1, 1, [&](int, int, int ch) {
            const int bgra[4] = {c.b, c.g, c.r, 77};
            return bgra[ch];
        });
        hsvLutCorrect(*p, p->bounds, identity, identity, identity, true, c.shift, c.saturation);
        EXPECT_NEAR(sample(*p, 0, 0, 2), c.er, 1) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(sample(*p, 0, 0, 1), c.eg, 1);
        EXPECT_NEAR(sample(*p, 0, 0, 0), c.eb, 1);
        EXPECT_EQ(sample(*p, 0, 0, 3), 77);
    }
}

}  // namespace
