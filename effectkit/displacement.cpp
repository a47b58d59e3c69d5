/*
 * Displaces a one-channel source image by a 4-channel map. Each map pixel's luma, centred on
 * mid-grey, becomes a signed shift d. The shift moves the sampling position (frame origin plus map
 * column and row) by amountX·d and amountY·d, and the result is scaled by kx and ky. The source is
 * sampled bilinearly there, reading 0 outside it, and written to the destination at the map's
 * coordinates.
 */
#include "effectkit/displacement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effectkit/luma.h"

namespace {

template <class T>
double tap(const fx::PixelBuffer& src, long long x, long long y) {
    // Taps outside the source read 0, so displaced samples near its edges blend towards zero.
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) return 0.0;
    return double(*reinterpret_cast<const T*>(src.pixelAddress(int(x), int(y))));
}

// floor as the lattice cell, and the offset within it. Positions too large for the int range
// count as outside.
inline long long cellOf(double v) {
    // NaN fails both comparisons. Such positions, like very large ones, get a cell far outside, so
    // all four taps read 0.
    if (!(v > -1e15 && v < 1e15)) return -(1LL << 40);
    return (long long)std::floor(v);
}

template <class T>
void displaceRows(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::PixelBuffer& map,
                  const fx::Rect& frame, double kx, double ky, float amountX, float amountY,
                  int top, int bottom) {
    for (int i = top; i < bottom; ++i) {
        const T* m = reinterpret_cast<const T*>(map.scanLine(i));
        T* out = reinterpret_cast<T*>(dst.scanLine(i));
        for (int k = 0; k < map.width; ++k, m += 4) {
            double d;
            // Luma 0 gives -1, 255 gives +1, and 127.5 gives 0. At 16 bits, 0 and 32768 give -1
            // and +1.
            if constexpr (sizeof(T) == 1)
                d = (luma8(m) - 127.5) / 127.5;
            else
                d = (luma16(m) - 16384) * (1.0 / 16384.0);
            // For example, frame.left 10, column 5, amountX 20 and d 0.5 give (10 + 5 + 10) x kx,
            // which is 50 for kx = 2.
            const double sx = (double(frame.left) + k + amountX * d) * kx;
            const double sy = ky * (amountY * d + i + double(frame.top));
            const long long x0 = cellOf(sx), y0 = cellOf(sy);
            const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
            const double p00 = tap<T>(src, x0, y0), p10 = tap<T>(src, x0 + 1, y0);
            const double p01 = tap<T>(src, x0, y0 + 1), p11 = tap<T>(src, x0 + 1, y0 + 1);
            const double a = p00 + fx * (p10 - p00);
            const double b = p01 + fx * (p11 - p01);
            out[k] = T(a + fy * (b - a));
        }
    }
}

}  // namespace

void displaceByLuma(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                    const fx::PixelBuffer& map, const fx::Rect* rect, const float region[4],
                    float amountX, float amountY) {
    if (!rect || !region || map.width < 1 || map.height < 1) return;
    // The scale is source units per map pixel: a region 0..200 over a 100-pixel map gives kx = 2.
    displaceByLuma(source, destination, map, *rect, double(region[2] - region[0]) / map.width,
                   double(region[3] - region[1]) / map.height, amountX, amountY);
}

void displaceByLuma(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                    const fx::PixelBuffer& map, const fx::Rect& rect, double kx, double ky,
                    float amountX, float amountY, int top, int bottom) {
    if (source.channels != 1) return;
    const int depth = source.bytesPerChannel;
    if ((depth != 1 && depth != 2) || destination.channels != 1 ||
        destination.bytesPerChannel != depth || map.channels != 4 || map.bytesPerChannel != depth)
        return;
    // Output is written at map columns and rows, so the destination must be at least the map's
    // size.
    if (map.width < 1 || map.height < 1 || destination.width < map.width ||
        destination.height < map.height)
        return;
    // The row range is held to the map's rows, since rows are read from the map.
    top = std::max(top, 0), bottom = std::min(bottom, map.height);
    if (depth == 1)
        displaceRows<uint8_t>(source, destination, map, rect, kx, ky, amountX, amountY, top,
                              bottom);
    else
        displaceRows<uint16_t>(source, destination, map, rect, kx, ky, amountX, amountY, top,
                               bottom);
}
