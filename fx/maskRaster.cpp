/*
 * Rewrites coverage samples in place over a rectangle first clipped to the buffer, choosing the
 * sample type by bytesPerChannel: 1 byte, 2 bytes on the 0..32768 scale, or float; any other depth
 * leaves the samples as they are. Feathering blurs a widened rectangle and, for contract and
 * expand, remaps the blurred values through a table built once per depth. combineMasks merges two
 * buffers of one format sample by sample.
 */
#include "fx/maskRaster.h"

#include <algorithm>
#include <cmath>

#include "fx/blurFilter.h"

namespace fx {

namespace {

// The rectangle clipped to the buffer, in samples per row; false when nothing is left.
bool clip(const PixelBuffer& b, Rect& r) {
    return b.origin && r.intersect(b.bounds) && !r.isEmpty();
}

template <class T, class F>
void forEachSample(PixelBuffer& b, const Rect& r, F f) {
    // Samples, not pixels: a 10-pixel-wide rectangle on a 4-channel buffer touches 40 values per
    // row, starting at left * channels in each scanLine.
    const int n = r.width() * b.channels;
    for (int y = r.top; y < r.bottom; ++y) {
        T* row = reinterpret_cast<T*>(b.scanLine(y)) + ptrdiff_t(r.left) * b.channels;
        for (int i = 0; i < n; ++i) row[i] = f(row[i]);
    }
}

template <class T>
std::vector<T> makeTable(int full, bool expand) {
    const int half = full / 2;  // 127 at 8 bits, 16384 at 16 bits
    std::vector<T> table(size_t(full) + 1);
    // Expand doubles up to half and saturates; contract zeroes up to half, then doubles the
    // excess. At 8 bits, 127 contracts to 0 and 128 to 2, while 127 expands to 254 and 128 to 255.
    for (int i = 0; i <= full; ++i) {
        if (expand)
            table[size_t(i)] = T(i <= half ? 2 * i : full);
        else
            table[size_t(i)] = T(i <= half ? 0 : std::min(full, 2 * (i - half)));
    }
    return table;
}

}  // namespace

const std::vector<uint8_t>& MaskRaster::contractTable8() {
    static const std::vector<uint8_t> table = makeTable<uint8_t>(255, false);
    return table;
}
const std::vector<uint8_t>& MaskRaster::expandTable8() {
    static const std::vector<uint8_t> table = makeTable<uint8_t>(255, true);
    return table;
}
const std::vector<uint16_t>& MaskRaster::contractTable16() {
    static const std::vector<uint16_t> table = makeTable<uint16_t>(32768, false);
    return table;
}
const std::vector<uint16_t>& MaskRaster::expandTable16() {
    static const std::vector<uint16_t> table = makeTable<uint16_t>(32768, true);
    return table;
}

void MaskRaster::invertPixels(PixelBuffer& b, const Rect& rectArg) {
    Rect r = rectArg;
    if (!clip(b, r)) return;
    switch (b.bytesPerChannel) {
        case 1:
            forEachSample<uint8_t>(b, r, [](uint8_t v) { return uint8_t(255 - v); });
            break;
        case 2:  // values beyond full scale invert to 0 rather than wrap
            forEachSample<uint16_t>(
                b, r, [](uint16_t v) { return uint16_t(v < 0x8000 ? 0x8000 - v : 0); });
            break;
        case 4:
            forEachSample<float>(b, r, [](float v) { return 1.0f - v; });
            break;
    }
}

void MaskRaster::scaleByOpacity(PixelBuffer& b, const Rect& rectArg, float opacity) {
    Rect r = rectArg;
    if (!clip(b, r)) return;
    // Opacities outside 0..1 (a broken stored value) are held to that range.
    const float o = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
    switch (b.bytesPerChannel) {
        case 1:
            // Zero stays zero and the product truncates: 200 at opacity 0.5 gives 100, and 1 gives
            // 0. A NaN opacity fails the test above and counts as 0.
            forEachSample<uint8_t>(b, r, [o](uint8_t v) { return v ? uint8_t(float(v) * o) : v; });
            break;
        case 2:
            forEachSample<uint16_t>(b, r,
                                    [o](uint16_t v) { return v ? uint16_t(float(v) * o) : v; });
            break;
        case 4:
            forEachSample<float>(b, r, [o](float v) { return v != 0.0f ? v * o : v; });
            break;
    }
}

void MaskRaster::feather(PixelBuffer& buffer, const Rect& rect, float rx, float ry, int type) {
    // A fresh filter per call, so no radius or iteration count carries over from an earlier
    // feather.
    BlurFilter filter;
    filter.setIterations(1);
    filter.featherMask(buffer, rect, rx, ry, type);
}

void BlurFilter::featherMask(PixelBuffer& buffer, Rect rect, float rx, float ry, int type) {
    // An empty rectangle or an unknown type returns before the buffer is touched.
    if (rect.width() <= 0 || rect.height() <= 0) return;
    if (type != FeatherContract && type != FeatherSoft && type != FeatherExpand) return;
    // Contract and expand blur with twice the given radius; the soft feather uses it unchanged.
    if (type != FeatherSoft) {
        rx *= 2.0f;
        ry *= 2.0f;
    }
    // Rounds the radius up to whole samples, held to 2^30; zero, negative and NaN radii grow
    // nothing.
    auto grow = [](float r) {
        const double g = std::ceil(double(r));
        return g > 0.0 ? int(std::min(g, double(1 << 30))) : 0;
    };
    const int gx = grow(rx), gy = grow(ry);
    // Widening in 64 bits and clamping to the int range keeps a rectangle near the int limits from
    // overflowing. The widened rectangle, clipped to the buffer, is the area that both the blur
    // and the table run over.
    rect.left = int(std::max<int64_t>(int64_t(rect.left) - gx, INT32_MIN));
    rect.right = int(std::min<int64_t>(int64_t(rect.right) + gx, INT32_MAX));
    rect.top = int(std::max<int64_t>(int64_t(rect.top) - gy, INT32_MIN));
    rect.bottom = int(std::min<int64_t>(int64_t(rect.bottom) + gy, INT32_MAX));
    if (!buffer.origin || !rect.intersect(buffer.bounds) || rect.isEmpty()) return;

    setRadius(rx, ry);
    blur(buffer, rect);
    if (type == FeatherSoft) return;
    const bool expand = type == FeatherExpand;
    switch (buffer.bytesPerChannel) {
        case 1: {
            const std::vector<uint8_t>& t =
                expand ? MaskRaster::expandTable8() : MaskRaster::contractTable8();
            forEachSample<uint8_t>(buffer, rect, [&t](uint8_t v) { return t[v]; });
            break;
        }
        case 2: {
            const std::vector<uint16_t>& t =
                expand ? MaskRaster::expandTable16() : MaskRaster::contractTable16();
            // Values above 32768 are clamped before the lookup, since the 16-bit tables end at
            // index 32768.
            forEachSample<uint16_t>(buffer, rect,
                                    [&t](uint16_t v) { return t[std::min<uint16_t>(v, 32768)]; });
            break;
        }
        case 4:
            // Float masks follow the same rules on the 0..1 scale.
            forEachSample<float>(buffer, rect, [expand](float v) {
                if (expand) return v <= 0.5f ? 2.0f * v : 1.0f;
                return v <= 0.5f ? 0.0f : std::min(1.0f, 2.0f * (v - 0.5f));
            });
            break;
    }
}

void combineMasks(PixelBuffer& dst, const PixelBuffer& src, const Rect& rectArg, int mode) {
    Rect r = rectArg;
    // The rectangle is clipped to both buffers. src is indexed with dst.channels, which the format
    // test below makes equal.
    if (!clip(dst, r) || !src.origin || !r.intersect(src.bounds) || r.isEmpty()) return;
    if (!dst.sameFormat(src) || mode < CombineAdd || mode > CombineMultiply) return;
    const int n = r.width() * dst.channels;
    // zero only carries the sample type into the row loop; its value is unused.
    auto run = [&](auto zero, auto op) {
        using T = decltype(zero);
        for (int y = r.top; y < r.bottom; ++y) {
            T* d = reinterpret_cast<T*>(dst.scanLine(y)) + ptrdiff_t(r.left) * dst.channels;
            const T* s =
                reinterpret_cast<const T*>(src.scanLine(y)) + ptrdiff_t(r.left) * dst.channels;
            for (int i = 0; i < n; ++i) d[i] = op(d[i], s[i]);
        }
    };
    // Subtraction floors at zero rather than wrapping: 50 minus 80 gives 0.
    auto sub = [](auto d, auto s) { return s < d ? decltype(d)(d - s) : decltype(d)(0); };
    switch (dst.bytesPerChannel) {
        case 1:
            // Add saturates at 255; multiply divides by 255, so 255 times 128 gives 128.
            if (mode == CombineAdd)
                run(uint8_t(0), [](uint8_t d, uint8_t s) { return uint8_t(std::min(255, d + s)); });
            else if (mode == CombineSubtract)
                run(uint8_t(0), sub);
            else
                run(uint8_t(0), [](uint8_t d, uint8_t s) { return uint8_t(d * s / 255); });
            break;
        case 2:
            // Add caps at full coverage 32768, and multiply shifts by 15, so full times full stays
            // full: (32768 * 32768) >> 15 is 32768.
            if (mode == CombineAdd)
                run(uint16_t(0),
                    [](uint16_t d, uint16_t s) { return uint16_t(std::min(32768, d + s)); });
            else if (mode == CombineSubtract)
                run(uint16_t(0), sub);
            else
                run(uint16_t(0),
                    [](uint16_t d, uint16_t s) { return uint16_t((uint32_t(d) * s) >> 15); });
            break;
        case 4:
            if (mode == CombineAdd)
                run(0.0f, [](float d, float s) { return std::min(1.0f, d + s); });
            else if (mode == CombineSubtract)
                run(0.0f, sub);
            else
                run(0.0f, [](float d, float s) { return d * s; });
            break;
    }
}

}  // namespace fx
