/*
 * Applies lookup tables and the warm/cool shift to the blue, green and red samples of 4-channel
 * pixels, and sends one-channel images to applyLutInPlace8/16. Both templates clip the rect to the
 * image bounds, then walk it row by row through fx::forEachRowBand, which also polls the
 * callbacks. Each pixel is changed in place, with channel 3 left as it is.
 */
#include "effectkit/colorKernels.h"

#include "effectkit/clipRect.h"
#include "effectkit/maskView.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

template <class T, class Table>
void tablesOnColour(fx::PixelBuffer& image, const Table& red, const Table& green, const Table& blue,
                    const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks) {
    // Writes nothing unless the image has 4 channels, its depth matches T and it has pixel data.
    if (image.channels != 4 || image.bytesPerChannel != int(sizeof(T)) || !image.data) return;
    const fx::Rect r = clipRect(rect, image.bounds);
    // A sample above the table's full scale reads the last entry, so out-of-range 16-bit data
    // never indexes past the table.
    auto idx = [](int v) { return v < Table::kFull ? v : Table::kFull; };
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, p += 4) {
                    // Samples are stored blue, green, red, alpha, so each table goes to its own
                    // channel index and p[3] is never touched.
                    p[0] = blue.entries[idx(p[0])];
                    p[1] = green.entries[idx(p[1])];
                    p[2] = red.entries[idx(p[2])];
                }
            }
        },
        callbacks);
}

template <class T>
void warmCool(fx::PixelBuffer& image, const fx::Rect& rect, float blueFactor, float redFactor,
              int full, fx::BlurFilter::Callbacks* callbacks) {
    const fx::Rect r = clipRect(rect, image.bounds);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * r.left;
                for (int x = r.left; x < r.right; ++x, p += 4) {
                    // The product is truncated and then clamped to 0..full. For example, amount
                    // 0.2 at 8 bits turns blue 230 into 276, clamped to 255, and red 230 into 184.
                    const int b = fx::truncToInt(double(blueFactor) * p[0]);
                    const int red = fx::truncToInt(double(redFactor) * p[2]);
                    p[0] = T(b < 0 ? 0 : (b > full ? full : b));
                    p[2] = T(red < 0 ? 0 : (red > full ? full : red));
                }
            }
        },
        callbacks);
}

}  // namespace

void greyToBgra(const fx::PixelBuffer& grey, fx::PixelBuffer& target, const fx::Rect& rect) {
    fx::showGreyView(grey, target, rect);
}

void applyLut8(fx::PixelBuffer& image, const Lut8& table, const fx::Rect& rect,
               fx::BlurFilter::Callbacks* callbacks) {
    // The one-channel branch takes no callbacks, so they are polled only on the colour path.
    if (image.channels == 1)
        applyLutInPlace8(table, image, rect);
    else
        tablesOnColour<uint8_t>(image, table, table, table, rect, callbacks);
}

void applyLut16(fx::PixelBuffer& image, const Lut16& table, const fx::Rect& rect,
                fx::BlurFilter::Callbacks* callbacks) {
    if (image.channels == 1)
        applyLutInPlace16(table, image, rect);
    else
        tablesOnColour<uint16_t>(image, table, table, table, rect, callbacks);
}

void applyLuts8(fx::PixelBuffer& image, const Lut8& red, const Lut8& green, const Lut8& blue,
                const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks) {
    tablesOnColour<uint8_t>(image, red, green, blue, rect, callbacks);
}

void applyLuts16(fx::PixelBuffer& image, const Lut16& red, const Lut16& green, const Lut16& blue,
                 const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks) {
    tablesOnColour<uint16_t>(image, red, green, blue, rect, callbacks);
}

void applyWarmCool(fx::PixelBuffer& image, const fx::Rect& rect, double amount,
                   fx::BlurFilter::Callbacks* callbacks) {
    if (amount == 0.0 || image.channels != 4 || !image.data) return;
    // Blue is scaled by 1 + amount and red by 1 - amount, so a negative amount raises red and
    // lowers blue.
    const float b = float(1.0 + amount), a = float(1.0 - amount);
    // 16-bit images use 0x8000 as full scale; other depths return without change.
    if (image.bytesPerChannel == 1)
        warmCool<uint8_t>(image, rect, b, a, 255, callbacks);
    else if (image.bytesPerChannel == 2)
        warmCool<uint16_t>(image, rect, b, a, 0x8000, callbacks);
}
