/*
 * Copies one-channel data into a 4-channel view. showGreyView writes a grey mask into blue, green
 * and red and leaves alpha, while keepLayerMask copies the fourth channel from one 4-channel
 * buffer into another. Both clip the rectangle to both buffers and write nothing when pointers,
 * channel counts or depths do not fit.
 */
#include "effectkit/maskView.h"

#include <cstddef>
#include <cstdint>

namespace fx {

namespace {

// A grey sample above full scale (a 16-bit mask from elsewhere) shows as full scale.
template <class T, int Full>
void greyRows(const PixelBuffer& grey, PixelBuffer& target, const Rect& r) {
    for (int y = r.top; y < r.bottom; ++y) {
        const T* g = reinterpret_cast<const T*>(grey.scanLine(y)) + r.left;
        // Grey holds one sample per pixel and target four, so the target's column start is scaled
        // by 4; index 3, alpha, is never written.
        T* t = reinterpret_cast<T*>(target.scanLine(y)) + 4 * ptrdiff_t(r.left);
        for (int x = r.left; x < r.right; ++x, ++g, t += 4)
            t[0] = t[1] = t[2] = *g > Full ? T(Full) : *g;
    }
}

}  // namespace

void showGreyView(const PixelBuffer& grey, PixelBuffer& target, const Rect& rect) {
    if (!grey.origin || !target.origin) return;
    if (grey.channels != 1 || target.channels != 4) return;
    if (grey.bytesPerChannel != target.bytesPerChannel) return;
    Rect r = rect;
    if (!r.intersect(target.bounds) || !r.intersect(grey.bounds) || r.isEmpty()) return;
    if (target.bytesPerChannel == 1)
        greyRows<uint8_t, 255>(grey, target, r);
    else if (target.bytesPerChannel == 2)
        greyRows<uint16_t, 32768>(grey, target, r);
}

}  // namespace fx

namespace fx {

void keepLayerMask(const PixelBuffer& source, PixelBuffer& target, const Rect& rect) {
    if (!source.origin || !target.origin || &source == &target) return;
    if (source.channels != 4 || target.channels != 4) return;
    if (source.bytesPerChannel != target.bytesPerChannel) return;
    Rect r = rect;
    if (!r.intersect(target.bounds) || !r.intersect(source.bounds) || r.isEmpty()) return;
    const size_t bytes = size_t(target.bytesPerChannel);
    for (int y = r.top; y < r.bottom; ++y) {
        // Starting three samples in puts both pointers on the fourth channel; each step moves one
        // whole pixel and copies its bytes one at a time, so one loop serves 8- and 16-bit
        // buffers.
        const uint8_t* s = source.pixelAddress(r.left, y) + 3 * bytes;
        uint8_t* t = target.pixelAddress(r.left, y) + 3 * bytes;
        for (int x = r.left; x < r.right; ++x, s += 4 * bytes, t += 4 * bytes)
            for (size_t b = 0; b < bytes; ++b) t[b] = s[b];
    }
}

}  // namespace fx
