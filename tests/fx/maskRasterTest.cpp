/*
 * Checks the mask operations on one-channel masks of 8-bit, 16-bit and float samples: feathering
 * (a box blur, then for contract and expand a lookup through the public tables), inversion,
 * opacity scaling and combining two masks within a rectangle. Full scale is 255, 32768 and 1.0 for
 * the three depths, and results are held at 0 and at full scale. Expected blurs come from the
 * reference blur in vref, so the feather code is compared with it pixel for pixel.
 */
#include <gtest/gtest.h>

#include "fx/maskRaster.h"
#include "tests/fx/blurTestSupport.h"

using vblur::difference;

namespace {

// Reads one sample of type T at (x, y) by copying bytes, so the pixel's address need not be
// aligned for T.
template <class T>
T at(const fx::PixelBuffer& b, int x, int y) {
    T v;
    std::memcpy(&v, b.pixelAddress(x, y), sizeof v);
    return v;
}

// Writes one sample of type T at (x, y) by copying bytes, for the same reason as at().
template <class T>
void put(fx::PixelBuffer& b, int x, int y, T v) {
    std::memcpy(b.pixelAddress(x, y), &v, sizeof v);
}

// Expand doubles and holds at full scale: 100 gives 200, 127 gives 254, 200 gives 255. Contract
// sends everything up to 127 to 0 and keeps 255 at 255; in 16 bits it is twice the value less full
// scale, as 20000 gives 40000 - 32768 = 7232. The 16-bit tables have 32769 entries, one for each
// value 0..32768.
TEST(MaskRaster, FeatherTables) {
    const auto& c8 = fx::MaskRaster::contractTable8();
    const auto& e8 = fx::MaskRaster::expandTable8();
    EXPECT_EQ(c8.size(), 256u);
    EXPECT_EQ(c8[100], 0);
    EXPECT_EQ(e8[100], 200);
    EXPECT_EQ(c8[200], 146);
    EXPECT_EQ(e8[200], 255);
    EXPECT_EQ(c8[127], 0);
    EXPECT_EQ(c8[128], 2);
    EXPECT_EQ(c8[255], 255);
    EXPECT_EQ(e8[127], 254);
    const auto& c16 = fx::MaskRaster::contractTable16();
    const auto& e16 = fx::MaskRaster::expandTable16();
    EXPECT_EQ(c16.size(), 32769u);
    EXPECT_EQ(c16[16384], 0);
    EXPECT_EQ(e16[16384], 32768);
    EXPECT_EQ(c16[32768], 32768);
    EXPECT_EQ(c16[20000], 7232);
}

// 16384 is half the 16-bit full scale of 32768; a box blur leaves a constant mask unchanged, so
// only the table acts: contract gives 0, expand gives full.
TEST(MaskRaster, ConstantHalfMasksContractToNothingAndExpandToFull) {
    for (int type : {fx::FeatherContract, fx::FeatherExpand}) {
        fx::PixelBufferPtr mask = vblur::constantPicture(30, 20, 1, 2, 16384);
        fx::MaskRaster::feather(*mask, mask->bounds, 3.0f, 2.0f, type);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(at<uint16_t>(*mask, x, y), type == fx::FeatherContract ? 0 : 32768);
    }
}

TEST(MaskRaster, SoftFeatherIsTheTwoPassBoxBlurOfTheGrownRectangle) {
    fx::PixelBufferPtr mask = vblur::randomPicture(60, 50, 1, 1, 3);
    fx::PixelBufferPtr soft = mask->clone();
    fx::MaskRaster::feather(*soft, fx::Rect{20, 20, 30, 30}, 4.2f, 3.0f, fx::FeatherSoft);
    fx::PixelBufferPtr expected = mask->clone();
    // Radii not doubled; the rectangle grown by ceil(4.2) = 5 and 3.
    vref::blur(*expected, fx::Rect{17, 15, 33, 35}, vref::BlurSettings{false, 4.2f, 3.0f, 1}, 1);
    EXPECT_EQ(difference(*soft, *expected), "");

    fx::PixelBufferPtr contract = mask->clone();
    // Contract doubles both radii before the blur: 8.4 and 6 grow the rectangle by ceil(8.4) = 9
    // columns and 6 rows, to rows 14..35 and columns 11..38, and the contract table is then
    // applied over that same grown area.
    fx::MaskRaster::feather(*contract, fx::Rect{20, 20, 30, 30}, 4.2f, 3.0f, fx::FeatherContract);
    expected = mask->clone();
    vref::blur(*expected, fx::Rect{14, 11, 36, 39}, vref::BlurSettings{false, 8.4f, 6.0f, 1}, 1);
    for (int y = 14; y < 36; ++y)
        for (int x = 11; x < 39; ++x)
            put<uint8_t>(*expected, x, y,
                         fx::MaskRaster::contractTable8()[at<uint8_t>(*expected, x, y)]);
    EXPECT_EQ(difference(*contract, *expected), "");
}

TEST(MaskRaster, OtherFeatherTypesAndEmptyRectanglesDoNothing) {
    fx::PixelBufferPtr mask = vblur::randomPicture(20, 20, 1, 1, 4);
    fx::PixelBufferPtr out = mask->clone();
    // Feather types other than the three known ones, an empty rectangle (top equals bottom) and
    // one wholly outside the 20 by 20 mask all leave it untouched.
    fx::MaskRaster::feather(*out, out->bounds, 3.0f, 3.0f, 3);
    fx::MaskRaster::feather(*out, out->bounds, 3.0f, 3.0f, -1);
    fx::MaskRaster::feather(*out, fx::Rect{5, 5, 5, 9}, 3.0f, 3.0f, fx::FeatherSoft);
    fx::MaskRaster::feather(*out, fx::Rect{50, 50, 60, 60}, 3.0f, 3.0f, fx::FeatherSoft);
    EXPECT_EQ(difference(*out, *mask), "");
}

TEST(MaskRaster, FloatMasksFeatherOnTheUnitScale) {
    for (int type : {fx::FeatherContract, fx::FeatherExpand}) {
        // On the float scale full is 1.0: contract sends 0.75 to 2 * 0.75 - 1 = 0.5, expand sends
        // it to 1.5, held at 1.
        fx::PixelBufferPtr mask = vblur::constantPicture(16, 16, 1, 4, 0.75);
        fx::MaskRaster::feather(*mask, mask->bounds, 2.0f, 2.0f, type);
        EXPECT_NEAR(at<float>(*mask, 8, 8), type == fx::FeatherContract ? 0.5f : 1.0f, 1e-5);
    }
}

TEST(MaskRaster, InvertAndOpacity) {
    fx::PixelBufferPtr m8 = vblur::constantPicture(4, 2, 1, 1, 255);
    put<uint8_t>(*m8, 1, 0, 1);
    put<uint8_t>(*m8, 2, 0, 0);
    // Opacity drops fractions: 255 * 0.5 gives 127 and 1 * 0.5 gives 0; pixel 2 was already 0.
    fx::MaskRaster::scaleByOpacity(*m8, m8->bounds, 0.5f);
    EXPECT_EQ(at<uint8_t>(*m8, 0, 0), 127);
    EXPECT_EQ(at<uint8_t>(*m8, 1, 0), 0);
    // Rect is top, left, bottom, right, so only pixels (0,0) and (1,0) invert within 255: 127 to
    // 128 and 0 to 255.
    fx::MaskRaster::invertPixels(*m8, fx::Rect{0, 0, 1, 2});
    EXPECT_EQ(at<uint8_t>(*m8, 0, 0), 128);
    EXPECT_EQ(at<uint8_t>(*m8, 1, 0), 255);
    EXPECT_EQ(at<uint8_t>(*m8, 3, 0), 127);  // outside the rectangle

    fx::PixelBufferPtr m16 = vblur::constantPicture(2, 1, 1, 2, 32768);
    put<uint16_t>(*m16, 1, 0, 40000);  // beyond full scale
    // Inverting against 32768: full becomes 0, and 40000, above full, is also held at 0 instead of
    // wrapping.
    fx::MaskRaster::invertPixels(*m16, m16->bounds);
    EXPECT_EQ(at<uint16_t>(*m16, 0, 0), 0);
    EXPECT_EQ(at<uint16_t>(*m16, 1, 0), 0);
    fx::PixelBufferPtr f = vblur::constantPicture(2, 1, 1, 4, 0.25);
    fx::MaskRaster::invertPixels(*f, f->bounds);
    EXPECT_EQ(at<float>(*f, 0, 0), 0.75f);
    fx::MaskRaster::scaleByOpacity(*f, f->bounds, 2.0f);  // held to 1
    EXPECT_EQ(at<float>(*f, 0, 0), 0.75f);
}

TEST(MaskRaster, CombineModes) {
    struct Case {
        int bytes, mode, d, s, expected;
    };
    // Add holds at full scale, subtract at 0, and multiply divides by full: 200 * 100 / 255 = 78.4
    // gives 78 and 16384 * 16384 / 32768 = 8192. Mode 3 is none of these and leaves the
    // destination as it was.
    const Case cases[] = {
        {1, fx::CombineAdd, 200, 100, 255},
        {1, fx::CombineAdd, 20, 100, 120},
        {1, fx::CombineSubtract, 200, 100, 100},
        {1, fx::CombineSubtract, 100, 200, 0},
        {1, fx::CombineSubtract, 100, 100, 0},
        {1, fx::CombineMultiply, 200, 100, 78},
        {2, fx::CombineAdd, 30000, 10000, 32768},
        {2, fx::CombineSubtract, 30000, 10000, 20000},
        {2, fx::CombineMultiply, 16384, 16384, 8192},
        {2, fx::CombineMultiply, 32768, 32768, 32768},
        {1, 3, 50, 60, 50},
    };
    for (const Case& c : cases) {
        fx::PixelBufferPtr dst = vblur::constantPicture(3, 3, 1, c.bytes, c.d);
        fx::PixelBufferPtr src = vblur::constantPicture(3, 3, 1, c.bytes, c.s);
        // The rectangle covers row 1, columns 1 and 2, so (1,1) is inside and (0,0) outside.
        fx::combineMasks(*dst, *src, fx::Rect{1, 1, 2, 3}, c.mode);
        const int got = c.bytes == 1 ? at<uint8_t>(*dst, 1, 1) : at<uint16_t>(*dst, 1, 1);
        EXPECT_EQ(got, c.expected) << "mode " << c.mode << " bytes " << c.bytes;
        const int outside = c.bytes == 1 ? at<uint8_t>(*dst, 0, 0) : at<uint16_t>(*dst, 0, 0);
        EXPECT_EQ(outside, c.d);
    }
    fx::PixelBufferPtr fd = vblur::constantPicture(1, 1, 1, 4, 0.5);
    fx::PixelBufferPtr fs = vblur::constantPicture(1, 1, 1, 4, 0.75);
    // Floats hold at 1.0 too: 0.5 + 0.75 gives 1.0, then 1.0 * 0.75 gives 0.75.
    fx::combineMasks(*fd, *fs, fd->bounds, fx::CombineAdd);
    EXPECT_EQ(at<float>(*fd, 0, 0), 1.0f);
    fx::combineMasks(*fd, *fs, fd->bounds, fx::CombineMultiply);
    EXPECT_EQ(at<float>(*fd, 0, 0), 0.75f);
    // Masks of different depths are not merged.
    fx::PixelBufferPtr d8 = vblur::constantPicture(2, 2, 1, 1, 10);
    fx::PixelBufferPtr s16 = vblur::constantPicture(2, 2, 1, 2, 10);
    fx::combineMasks(*d8, *s16, d8->bounds, fx::CombineAdd);
    EXPECT_EQ(at<uint8_t>(*d8, 1, 1), 10);
}

}  // namespace
