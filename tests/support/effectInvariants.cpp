/*
 * Each check builds a fresh EffectInstance from the case's descriptor, applies the case's neutral
 * or busy settings, renders generated scenes through the effect harness and compares the results
 * with maxDifference. The first two checks run once at 1 and once at 2 bytes per channel. The
 * third renders one 8-bit scene and its 16-bit rescale, then compares them after scaling back and
 * walks every pixel for alpha and full scale.
 */
#include "tests/support/effectInvariants.h"

#include <gtest/gtest.h>

#include "tests/support/pictures.h"

namespace vtest {

// gtest prints a parameterised case through this overload, so failures name the case instead of
// dumping its bytes.
void PrintTo(const InvariantCase& c, std::ostream* os) {
    *os << c.name;
}

void expectNeutralAndOriginalGiveTheInputBack(const InvariantCase& c) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = makeScene(64, 48, bytes);
        EffectInstance e(*c.descriptor);
        // Neutral settings must give the picture back exactly, both in one render and in bands of
        // 10 rows with their margins.
        c.neutral(e);
        EXPECT_EQ(maxDifference(*renderWhole(e.get(), *picture), *picture), 0);
        EXPECT_EQ(maxDifference(*renderBanded(e.get(), *picture, 10), *picture), 0);
        // Busy settings must change something, so the zero difference after switching to the
        // original view shows that the view works and is not just a weak setting.
        c.busy(e);
        EXPECT_GT(maxDifference(*renderWhole(e.get(), *picture), *picture), 0);
        e.set("view", c.originalView);
        EXPECT_EQ(e.isActive(), !c.originalInactive);
        EXPECT_EQ(maxDifference(*renderWhole(e.get(), *picture), *picture), 0);
    }
}

void expectBandedRenderEqualsTheWholeRender(const InvariantCase& c) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = makeScene(90, 70, bytes, 11);
        EffectInstance e(*c.descriptor);
        c.busy(e);
        fx::PixelBufferPtr whole = renderWhole(e.get(), *picture);
        // On 70 rows, 1 gives 70 one-row bands, 9 gives seven bands of 9 and one of 7, and 64
        // gives one band of 64 and one of 6, so uneven last bands are covered.
        for (int band : {1, 9, 64}) {
            fx::PixelBufferPtr banded = renderBanded(e.get(), *picture, band);
            EXPECT_EQ(maxDifference(*whole, *banded), 0)
                << band << ": " << firstDifference(*whole, *banded);
        }
        // Rect order is top, left, bottom, right: rows 12 to 50 and columns 7 to 80 of the 90 by
        // 70 picture; the row below checks that rows 0 to 12 above it keep the picture.
        const fx::Rect selection{12, 7, 50, 80};
        fx::PixelBufferPtr part = renderBanded(e.get(), *picture, 16, selection);
        EXPECT_EQ(maxDifference(*whole, *part, selection), 0);
        EXPECT_EQ(maxDifference(*picture, *part, fx::Rect{0, 0, 12, 90}), 0);
    }
}

void expectEightAndSixteenBitAgreeAndAlphaIsKept(const InvariantCase& c) {
    fx::PixelBufferPtr picture8 = makeScene(96, 64, 1, 3);
    fx::PixelBufferPtr picture16 = to16(*picture8);
    EffectInstance e(*c.descriptor);
    c.busy(e);
    fx::PixelBufferPtr out8 = renderWhole(e.get(), *picture8);
    fx::PixelBufferPtr out16 = renderWhole(e.get(), *picture16);
    // The 16-bit output is brought back to 8 bits with to8 before comparing, so tolerance16 is
    // measured in 8-bit levels.
    EXPECT_LE(maxDifference(*out8, *to8(*out16)), c.tolerance16)
        << firstDifference(*out8, *to8(*out16));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            // Channel 3 is the layer mask, which must come out equal to the input at both depths.
            ASSERT_EQ(sample(*out8, x, y, 3), sample(*picture8, x, y, 3));
            ASSERT_EQ(sample(*out16, x, y, 3), sample(*picture16, x, y, 3));
            // 32768 is 16-bit full scale here, since to16 maps 255 to 32768.
            for (int k = 0; k < 3; ++k) ASSERT_LE(sample(*out16, x, y, k), 32768);
        }
}

}  // namespace vtest
