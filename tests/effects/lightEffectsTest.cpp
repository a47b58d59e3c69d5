// The light effects: the reflector boards, Star, Streaks, Light and ReLight.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "effectkit/module.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

void expectColour(const fx::ParamRecord& record, double r, double g, double b) {
    EXPECT_DOUBLE_EQ(record.v.color.value[0], r);
    EXPECT_DOUBLE_EQ(record.v.color.value[1], g);
    EXPECT_DOUBLE_EQ(record.v.color.value[2], b);
}

// Each board starts from its own colour, fresh, cloned (from an instance whose colour was
// changed) and reset; brightness 0 leaves the picture as it is in every view.
TEST(Reflectors, EachBoardHasItsOwnColourAndBrightnessZeroIsInactive) {
    struct Board {
        const fx::PluginDescriptor* descriptor;
        double r, g, b;
    };
    for (const Board& board : {Board{&goldReflectorDescriptor, 1, 0.5, 0.25},
                               Board{&silverReflectorDescriptor, 1, 1, 1}}) {
        SCOPED_TRACE(board.descriptor->name());
        EffectInstance e(*board.descriptor);
        expectColour(e.record("color"), board.r, board.g, board.b);
        fx::ParamRecord& colour = e.record("color");
        expectColour(colour, colour.v.color.defaultValue[0], colour.v.color.defaultValue[1],
                     colour.v.color.defaultValue[2]);
        colour.v.color.value[1] = 0.1;
        fx::Plugin* copy = board.descriptor->clone(e.get());
        ASSERT_TRUE(copy);
        const fx::ParamRecord* copied = nullptr;
        for (int i = 0; i < copy->paramCount; ++i)
            if (std::string(copy->params[i].key) == "color") copied = &copy->params[i];
        ASSERT_TRUE(copied);
        expectColour(*copied, board.r, board.g, board.b);
        board.descriptor->destroy(copy);

        const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1);
        e.set("brightness", 0);
        for (int view : {0, 1, 2}) {
            e.set("view", view);
            EXPECT_FALSE(e.isActive());
        }
        e.set("brightness", 150);
        e.set("view", 0);
        EXPECT_TRUE(e.isActive());
        EXPECT_GT(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

// Points of light on black, some right at the edges of bands of 7 and 13 rows (a band starts
// on odd rows too), in the same places at 8 and 16 bits.
fx::PixelBufferPtr pointsOfLight(int bytes, int background = 10) {
    const int full = bytes == 1 ? 255 : 32768;
    return vtest::makePicture(61, 53, bytes, [=](int x, int y, int c) {
        if (c == 3) return bytes == 1 ? 200 : 25000;
        const bool lit = (x == 30 && y == 26) || (x == 9 && (y == 13 || y == 14)) ||
                         (x == 50 && y == 7) || (x == 44 && y == 39) || (x == 3 && y == 52);
        return lit ? full : full * background / 100;
    });
}

// The rays of a point: the horizontal, the vertical and both diagonals, of equal length each
// way, and nothing between them.
TEST(Star, RaysRunAlongTheFourAxesAlike) {
    EffectInstance e(starDescriptor);
    e.set("view", 2);  // Stars
    e.set("StarSize", 200);
    const fx::PixelBufferPtr picture = vtest::makePicture(41, 41, 1, [](int x, int y, int c) {
        return c == 3 ? 255 : (x == 20 && y == 20 ? 255 : 0);
    });
    const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    const int straight = sample(*out, 24, 20, 0);
    EXPECT_GT(straight, 0);
    EXPECT_EQ(sample(*out, 16, 20, 0), straight);
    EXPECT_EQ(sample(*out, 20, 24, 0), straight);
    EXPECT_EQ(sample(*out, 20, 16, 0), straight);
    const int diagonal = sample(*out, 23, 23, 0);
    EXPECT_GT(diagonal, 0);
    for (auto [x, y] : {std::pair{17, 17}, std::pair{23, 17}, std::pair{17, 23}})
        EXPECT_EQ(sample(*out, x, y, 0), diagonal) << x << "," << y;
    EXPECT_EQ(sample(*out, 24, 22, 0), 0);
    EXPECT_EQ(sample(*out, 22, 25, 0), 0);
}

// Highlights at band edges, odd band starts and a filter rectangle: bands give the whole
// render, in every view that draws rays, at 8 and 16 bits.
TEST(Star, BandsWithHighlightsAtTheirEdgesEqualTheWholeRender) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = pointsOfLight(bytes);
        for (int view : {0, 2}) {
            EffectInstance e(starDescriptor);
            e.set("view", view);
            e.set("StarSize", 250);
            e.set("matteBlur", 8);
            const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
            for (int band : {7, 13}) {
                const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
                EXPECT_EQ(vtest::maxDifference(*whole, *banded), 0)
                    << bytes << " " << view << " " << band << ": "
                    << vtest::firstDifference(*whole, *banded);
            }
            const fx::Rect filter{5, 3, 48, 58};
            const fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 11, filter);
            EXPECT_EQ(vtest::maxDifference(*whole, *part, filter), 0) << bytes << " " << view;
        }
    }
}

TEST(Star, SizeZeroScreensTheMatteAndBrightnessZeroChangesNothing) {
    const fx::PixelBufferPtr picture = pointsOfLight(1);
    EffectInstance e(starDescriptor);
    e.set("StarSize", 0);
    e.set("view", 1);
    const fx::PixelBufferPtr selection = vtest::renderWhole(e.get(), *picture);
    e.set("view", 2);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *selection), 0);
    e.set("view", 0);
    e.set("StarBrightness", 0);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

// The defaults streak vertically only: a point lights the pixels above and below it, not those
// beside it.
TEST(Streaks, DefaultsStreakVerticallyOnly) {
    EffectInstance e(streaksDescriptor);
    const fx::PixelBufferPtr picture = pointsOfLight(1, 0);
    const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_GT(sample(*out, 30, 30, 1), sample(*picture, 30, 30, 1));
    EXPECT_GT(sample(*out, 30, 22, 1), sample(*picture, 30, 22, 1));
    EXPECT_EQ(sample(*out, 34, 26, 1), sample(*picture, 34, 26, 1));
    e.set("glowBrightness", 0);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

}  // namespace
