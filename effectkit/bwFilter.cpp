/*
 * Turns the colour channels of a rectangle of a 4-channel image into one grey level each, by one
 * of six rules chosen by type, and keeps the fourth channel. The integer-mixing and
 * double-precision level functions for 8 and 16 bits sit beside float variants, which recompute
 * Normal, Yellow and Orange in float and pass the other types on. bwFilter and bwFilterF clip the
 * rectangle and pick a level function by depth. greyWithTone reads the type and three adjustments
 * from an effect's records and applies both.
 */
#include "effectkit/bwFilter.h"

#include "effectkit/clipRect.h"
#include "effectkit/colorAdjust.h"
#include "effectkit/storedValue.h"
#include "fx/rowBands.h"

// The names are in the order of the type constants and are indexed by type.
const char* const kBwFilterItems[BwFilterCount] = {"Normal", "Red",    "Green",
                                                   "Blue",   "Yellow", "Orange"};

namespace {

// Levels above full scale (a 16-bit buffer may hold them) count as full.
inline int atMost(int v, int full) {
    // Clamps to 0..full, so a negative mix also lands at 0.
    return v > full ? full : (v < 0 ? 0 : v);
}

}  // namespace

int bwYellow16(int red, int green, int blue) {
    (void)blue;
    // 9798 / 32768 and 19235 / 32768 are about 0.299 and 0.587, and blue gets no weight. Example:
    // red = green = 32768 gives 29033, and times 1.06 that gives 30774.
    const int64_t mix = (int64_t(9798) * red + int64_t(19235) * green) >> 15;
    return atMost(int(double(mix) * 1.06), 32768);
}

int bwLevel8(int type, int red, int green, int blue) {
    switch (type) {
        case BwNormal:
            // The three weights sum to 1, so a grey pixel keeps roughly its level plus the small
            // constant before truncation.
            return atMost(int(0.30 * red + 0.59 * green + 0.11 * blue + 0.008784313725490198), 255);
        case BwRed:
            return bwRed8(red, green, blue);
        case BwGreen:
            return atMost(green, 255);
        case BwBlue:
            return atMost(blue, 255);
        case BwYellow:
            // The integer division by 255 comes before the boost: red = green = 255 gives 57630 /
            // 255 = 226, and times 1.06 that gives 239.
            return atMost(int(double((76 * red + 150 * green) / 255) * 1.06), 255);
        case BwOrange:
            // Green is halved first: red = green = 255 gives (19380 + 19050) / 255 = 150, and
            // times 1.6 that gives 240.
            return atMost(int(double((76 * red + 150 * (green / 2)) / 255) * 1.6), 255);
        // Returns -1 for an unknown type; both filters reject such types before any pixel is read.
        default:
            return -1;
    }
}

int bwLevel16(int type, int red, int green, int blue) {
    switch (type) {
        case BwNormal:
            return atMost(int(0.30 * red + 0.59 * green + 0.11 * blue + 0.000068359375), 32768);
        case BwRed:
            return atMost(red, 32768);
        case BwGreen:
            return atMost(green, 32768);
        case BwBlue:
            return atMost(blue, 32768);
        case BwYellow:
            return bwYellow16(red, green, blue);
        case BwOrange: {
            const int64_t mix = (int64_t(9798) * red + int64_t(19235) * (green / 2)) >> 15;
            return atMost(int(double(mix) * 1.6), 32768);
        }
        default:
            return -1;
    }
}

// Uses float arithmetic for the three mixed rules, which can truncate differently from the double
// versions; Red, Green and Blue fall through to bwLevel8.
int bwLevel8F(int type, int red, int green, int blue) {
    switch (type) {
        case BwNormal:
            return atMost(
                int(0.3f * float(red) + 0.59f * float(green) + 0.11f * float(blue) + 0.008784314f),
                255);
        case BwYellow:
            return atMost(int(float((76 * red + 150 * green) / 255) * 1.06f), 255);
        case BwOrange:
            return atMost(int(float((76 * red + 150 * (green / 2)) / 255) * 1.6f), 255);
        default:
            return bwLevel8(type, red, green, blue);
    }
}

// Same split for 16 bits: the int64 mixes are kept, and only the weighting and the boost are done
// in float.
int bwLevel16F(int type, int red, int green, int blue) {
    switch (type) {
        case BwNormal:
            return atMost(int(0.3f * float(red) + 0.59f * float(green) + 0.11f * float(blue) +
                              0.000068359375f),
                          32768);
        case BwYellow:
            return atMost(int(float((int64_t(9798) * red + int64_t(19235) * green) >> 15) * 1.06f),
                          32768);
        case BwOrange:
            return atMost(
                int(float((int64_t(9798) * red + int64_t(19235) * (green / 2)) >> 15) * 1.6f),
                32768);
        default:
            return bwLevel16(type, red, green, blue);
    }
}

namespace {

// Level is a template argument, so each depth and precision gets its own loop.
template <class T, int (*Level)(int, int, int, int)>
void convert(fx::PixelBuffer& image, const fx::Rect& r, int type,
             fx::BlurFilter::Callbacks* callbacks) {
    // The lambda handles each band of rows within r, and callbacks is passed on as given, which is
    // null when called from bwFilterF.
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                // Each pixel is four channels of T. Channel 2 is passed as red and channel 0 as
                // blue; all three get the level, and channel 3 is left alone.
                T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, p += 4) {
                    const T v = T(Level(type, p[2], p[1], p[0]));
                    p[0] = p[1] = p[2] = v;
                }
            }
        },
        callbacks);
}

}  // namespace

void bwFilter(fx::PixelBuffer& image, const fx::Rect& rect, int type,
              fx::BlurFilter::Callbacks* callbacks) {
    // An out-of-range type, a channel count other than 4, an empty clip, or a depth other than 1
    // or 2 bytes leaves the image unchanged.
    if (type < 0 || type >= BwFilterCount || image.channels != 4) return;
    const fx::Rect r = clipRect(rect, image.bounds);
    if (r.isEmpty()) return;
    if (image.bytesPerChannel == 1)
        convert<uint8_t, bwLevel8>(image, r, type, callbacks);
    else if (image.bytesPerChannel == 2)
        convert<uint16_t, bwLevel16>(image, r, type, callbacks);
}

void bwFilterF(fx::PixelBuffer& image, const fx::Rect& rect, int type) {
    if (type < 0 || type >= BwFilterCount || image.channels != 4) return;
    const fx::Rect r = clipRect(rect, image.bounds);
    if (r.isEmpty()) return;
    if (image.bytesPerChannel == 1)
        convert<uint8_t, bwLevel8F>(image, r, type, nullptr);
    else if (image.bytesPerChannel == 2)
        convert<uint16_t, bwLevel16F>(image, r, type, nullptr);
}

void greyWithTone(const fx::Plugin& effect, int filterRecord, fx::PixelBuffer& image,
                  const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks) {
    // The list value at filterRecord picks the type, and records +1 to +3 are percent values, so
    // 25 becomes 0.25. adjustColor is skipped when all three are zero, and it receives the rect as
    // given rather than the clipped one.
    bwFilter(image, rect, fx::listIndex(effect, filterRecord), callbacks);
    const double b = fx::rangeValue(effect, filterRecord + 1) / 100.0;
    const double c = fx::rangeValue(effect, filterRecord + 2) / 100.0;
    const double g = fx::rangeValue(effect, filterRecord + 3) / 100.0;
    if (b != 0.0 || c != 0.0 || g != 0.0)
        adjustColor(&image, &rect, 0, 0, b, c, g, 0, 0, 0, false, callbacks);
}
