#pragma once

// The black-and-white conversion through a coloured filter, as black-and-white film sees the
// picture behind a red, green, blue, yellow or orange glass. Shared by Black and White,
// Infrared, Mono Tint and Old Photo. 4-channel BGRA images, 8-bit (full 255) or 16-bit (full
// 32768); the grey goes into blue, green and red, alpha (the host's layer mask) is untouched.

#include <cstdint>

#include "effectkit/plugin.h"
#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

enum BwFilterType {
    BwNormal = 0,
    BwRed = 1,
    BwGreen = 2,
    BwBlue = 3,
    BwYellow = 4,
    BwOrange = 5,
    BwFilterCount = 6,
};

// The list items of the filter records, in filter order.
extern const char* const kBwFilterItems[BwFilterCount];

// The grey level of one pixel (red, green, blue levels) under a filter, at most full scale.
// The 8-bit and 16-bit kernels round differently and may differ by about a level after scaling.
int bwLevel8(int type, int red, int green, int blue);
int bwLevel16(int type, int red, int green, int blue);

// The two kernels the Black and White module names: 8-bit "Red" and 16-bit "Yellow".
inline int bwRed8(int red, int /*green*/, int /*blue*/) {
    return red > 255 ? 255 : red;
}
int bwYellow16(int red, int green, int blue);

// Converts rect of image in place; a type outside the six leaves the image unchanged.
void bwFilter(fx::PixelBuffer& image, const fx::Rect& rect, int type,
              fx::BlurFilter::Callbacks* callbacks = nullptr);
// The same filters with the coefficients of Normal, Yellow and Orange held in single precision,
// as Night Vision's looks were made: a result can differ from bwFilter's by one level where a
// product falls on a rounding boundary.
int bwLevel8F(int type, int red, int green, int blue);
int bwLevel16F(int type, int red, int green, int blue);
void bwFilterF(fx::PixelBuffer& image, const fx::Rect& rect, int type);

// The conversion of an effect's filter list record, then the brightness, contrast and gamma of
// the three range records that follow it (percent; nothing when all are 0).
// The callbacks (may be null) are polled on the calling thread as the rows go.
void greyWithTone(const fx::Plugin& effect, int filterRecord, fx::PixelBuffer& image,
                  const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks = nullptr);
