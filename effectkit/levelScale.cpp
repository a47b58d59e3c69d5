#include "effectkit/levelScale.h"

#include <cstdint>

#include "effectkit/clipRect.h"
#include "fx/levelTables.h"
#include "fx/rowBands.h"

fx::PixelBufferPtr widenTo16(const fx::PixelBuffer& source8, const fx::Rect& rect) {
    fx::PixelBufferPtr wide(
        new fx::PixelBuffer(source8.width, source8.height, source8.channels, 2));
    wide->clear();
    if (source8.bytesPerChannel != 1) return wide;
    const fx::Rect r = clipRect(rect, source8.bounds);
    const int n = r.width() * source8.channels;
    const uint16_t* widen = fx::widenedLevels();
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const uint8_t* in = source8.pixelAddress(r.left, y);
            uint16_t* out = reinterpret_cast<uint16_t*>(wide->pixelAddress(r.left, y));
            for (int i = 0; i < n; ++i) out[i] = widen[in[i]];
        }
    });
    return wide;
}

void narrowTo8(const fx::PixelBuffer& source16, fx::PixelBuffer& destination8,
               const fx::Rect& rect) {
    if (source16.bytesPerChannel != 2 || destination8.bytesPerChannel != 1 ||
        source16.channels != destination8.channels)
        return;
    const fx::Rect r = clipRect(clipRect(rect, source16.bounds), destination8.bounds);
    const int n = r.width() * source16.channels;
    const uint8_t* nearest = fx::nearestLevels();
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const uint16_t* in =
                reinterpret_cast<const uint16_t*>(source16.pixelAddress(r.left, y));
            uint8_t* out = destination8.pixelAddress(r.left, y);
            for (int i = 0; i < n; ++i) out[i] = nearest[in[i]];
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
