/*
 * Converts samples between the 8-bit and 16-bit scales through shared level tables, splitting the
 * rows of the clipped rectangle into bands. It also premultiplies a picture by a mask for a blur's
 * row source, and sends in-place blurs of 8-bit images through the blur's wide path.
 */
#include "effectkit/levelScale.h"

#include <cstdint>

#include "effectkit/clipRect.h"
#include "fx/levelTables.h"
#include "fx/rowBands.h"

namespace {

// One row of 16-bit samples as 8-bit levels, rounded to the nearest (beyond full scale counts as
// full).
void narrowRow(const uint16_t* source16, uint8_t* destination8, int count) {
    // The table is indexed by the raw sample, so it is read at any value from 0 to 65535.
    const uint8_t* nearest = fx::nearestLevels();
    for (int i = 0; i < count; ++i) destination8[i] = nearest[source16[i]];
}

// One row of PremultipliedRows: n pixels of the picture and the mask into out.
void premultiplyWideRow(const uint8_t* picture, const uint8_t* mask, uint16_t* out, int n) {
    constexpr uint32_t kSquare = 255u * 255u;
    for (int x = 0; x < n; ++x, picture += 4, out += 4) {
        const uint32_t w = mask[x];
        for (int c = 0; c < 3; ++c)
            out[c] = uint16_t((picture[c] * w * 32768u + kSquare / 2) / kSquare);
        // A full mask, 255, becomes alpha 32768.
        out[3] = uint16_t((w * 32768u + 127u) / 255u);
    }
}

}  // namespace

fx::PixelBufferPtr widenTo16(const fx::PixelBuffer& source8, const fx::Rect& rect,
                             fx::BlurFilter::Callbacks* poll) {
    fx::PixelBufferPtr wide(
        new fx::PixelBuffer(source8.width, source8.height, source8.channels, 2));
    // A source not at 1 byte per channel yields a wholly cleared buffer.
    if (source8.bytesPerChannel != 1) {
        wide->clear();
        return wide;
    }
    const fx::Rect r = clipRect(rect, source8.bounds);
    // Only samples outside r are cleared; the band loop writes every sample inside.
    wide->clearOutside(r);
    // n counts samples, not pixels: width times channels.
    const int n = r.width() * source8.channels;
    const uint16_t* widen = fx::widenedLevels();
    const bool stopped = fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const uint8_t* in = source8.pixelAddress(r.left, y);
                uint16_t* out = reinterpret_cast<uint16_t*>(wide->pixelAddress(r.left, y));
                for (int i = 0; i < n; ++i) out[i] = widen[in[i]];
            }
        },
        poll);
    return stopped ? fx::PixelBufferPtr() : wide;
}

void narrowTo8(const fx::PixelBuffer& source16, fx::PixelBuffer& destination8,
               const fx::Rect& rect) {
    // Mismatched depths or channel counts write nothing.
    if (source16.bytesPerChannel != 2 || destination8.bytesPerChannel != 1 ||
        source16.channels != destination8.channels)
        return;
    const fx::Rect r = clipRect(clipRect(rect, source16.bounds), destination8.bounds);
    const int n = r.width() * source16.channels;
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const uint16_t* in =
                reinterpret_cast<const uint16_t*>(source16.pixelAddress(r.left, y));
            narrowRow(in, destination8.pixelAddress(r.left, y), n);
        }
    });
}

void blurInPlace(fx::BlurFilter& blur, fx::PixelBuffer& image, const fx::Rect& rect) {
    if (image.bytesPerChannel != 1) {
        blur.blur(image, rect);
        return;
    }
    blur.blurWide(rect, &image, nullptr, &image);
}

void PremultipliedRows::row(int y, int x, int n, uint16_t* out) const {
    // The mask has one channel, so its row is offset by x samples directly.
    premultiplyWideRow(picture_.pixelAddress(x, y), mask_.scanLine(y) + x, out, n);
}
