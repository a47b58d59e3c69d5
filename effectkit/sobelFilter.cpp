#include "effectkit/sobelFilter.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "effectkit/luma.h"
#include "fx/levelTables.h"
#include "fx/rowBands.h"

namespace {

// An 8-bit picture read on the 16-bit scale: its levels widened, rounded.
struct Widened8 {};

// The sample type of a source and of its map.
template <class S>
using MapSample = std::conditional_t<std::is_same_v<S, Widened8>, uint16_t, S>;

// Luma of the pixels [x, x + n) of row y into out.
template <class S>
void lumaRun(const fx::PixelBuffer& src, int x, int y, int n, int32_t* out) {
    if constexpr (std::is_same_v<S, Widened8>) {
        const uint8_t* p = src.pixelAddress(x, y);
        const uint16_t* w = fx::widenedLevels();
        for (int i = 0; i < n; ++i, p += 4) out[i] = lumaOf16(w[p[2]], w[p[1]], w[p[0]]);
    } else {
        const S* p = reinterpret_cast<const S*>(src.pixelAddress(x, y));
        for (int i = 0; i < n; ++i, p += 4) {
            if constexpr (sizeof(S) == 1)
                out[i] = luma8(p);
            else
                out[i] = luma16(p);
        }
    }
}

// One row of luma over the rectangle's columns and one column on each side. Rows and columns
// beyond the picture repeat its edge; inside the picture the true neighbours are read, so that a
// rectangle gets the values the whole picture has there.
template <class T>
void loadLuma(const fx::PixelBuffer& src, int y, const fx::Rect& r, int32_t* out) {
    y = y < 0 ? 0 : (y >= src.height ? src.height - 1 : y);
    const int n = r.width();
    const int left = r.left > 0 ? r.left - 1 : r.left;
    const int right = r.right < src.width ? r.right + 1 : r.right;
    int32_t* first = r.left > 0 ? out : out + 1;
    lumaRun<T>(src, left, y, right - left, first);
    if (r.left == 0) out[0] = out[1];
    if (r.right >= src.width) out[n + 1] = out[n];
}

// The edge strengths of a row from the luma of the rows above (a), at (m) and below (b) it, each
// with one column on either side.
template <class Out>
void sobelLine(const int32_t* a, const int32_t* m, const int32_t* b, int n, Out* out) {
    for (int i = 1; i <= n; ++i) {
        const int64_t gx =
            2 * int64_t(m[i - 1] - m[i + 1]) + a[i - 1] + b[i - 1] - a[i + 1] - b[i + 1];
        const int64_t gy = 2 * int64_t(a[i] - b[i]) + a[i - 1] + a[i + 1] - b[i - 1] - b[i + 1];
        // 16-bit gradients reach 4 x 32768, whose square does not fit 32 bits.
        const int64_t g = int64_t(std::sqrt(double(gx * gx + gy * gy)));
        out[i - 1] = Out(int64_t(double(g) / 5.66));
    }
}

template <class T>
void sobelRows(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r) {
    const int n = r.width();
    const size_t span = size_t(n) + 2;
    std::vector<int32_t> work(span * 3);
    int32_t* rows[3] = {work.data(), work.data() + span, work.data() + 2 * span};
    loadLuma<T>(src, r.top - 1, r, rows[0]);
    loadLuma<T>(src, r.top, r, rows[1]);
    for (int y = r.top; y < r.bottom; ++y) {
        loadLuma<T>(src, y + 1, r, rows[2]);
        sobelLine(rows[0], rows[1], rows[2], n,
                  reinterpret_cast<MapSample<T>*>(dst.pixelAddress(r.left, y)));
        int32_t* done = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = done;
    }
}

// The luma rows a thread read last for a SobelRowsWide: a run of rows asked for one after
// another (a pass goes down its rows) loads one new row each.
struct LumaWindow {
    uint64_t owner = 0;
    int y = 0, x = 0, n = -1;
    std::vector<int32_t> work;
    int32_t* rows[3] = {};
};

template <class S>
fx::PixelBufferPtr mapOf(const fx::PixelBuffer& source, const fx::Rect& rect,
                         fx::BlurFilter::Callbacks* callbacks) {
    fx::PixelBufferPtr edges(
        new fx::PixelBuffer(source.width, source.height, 1, int(sizeof(MapSample<S>))));
    if (!edges->data) return edges;
    fx::Rect r = rect;
    if (!r.intersect(source.bounds) || r.isEmpty()) {
        edges->clear();
        return edges;
    }
    // Pixels outside the rectangle are 0; those inside are all written below.
    if (r.left > 0 || r.top > 0 || r.right < source.width || r.bottom < source.height)
        edges->clear();
    // Each band reads the true rows around it, so bands join without seams.
    const bool stopped = fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            sobelRows<S>(source, *edges, fx::Rect{top, r.left, bottom, r.right});
        },
        callbacks);
    return stopped ? fx::PixelBufferPtr() : edges;
}

}  // namespace

fx::PixelBufferPtr SobelFilter::edgeMap(const fx::PixelBuffer& source, const fx::Rect& rect,
                                        fx::BlurFilter::Callbacks* callbacks) const {
    const int depth = source.bytesPerChannel;
    if (source.channels != 4 || (depth != 1 && depth != 2)) return {};
    return depth == 1 ? mapOf<uint8_t>(source, rect, callbacks)
                      : mapOf<uint16_t>(source, rect, callbacks);
}

fx::PixelBufferPtr SobelFilter::edgeMapWide(const fx::PixelBuffer& source, const fx::Rect& rect,
                                            fx::BlurFilter::Callbacks* callbacks) const {
    if (source.channels != 4 || source.bytesPerChannel != 1) return {};
    return mapOf<Widened8>(source, rect, callbacks);
}

SobelRowsWide::SobelRowsWide(const fx::PixelBuffer& source) : source_(source) {
    static std::atomic<uint64_t> made{0};
    id_ = ++made;
}

void SobelRowsWide::row(int y, int x, int n, uint16_t* out) const {
    thread_local LumaWindow w;
    const fx::Rect r{y, x, y + 1, x + n};
    const bool same = w.owner == id_ && w.x == x && w.n == n;
    if (same && w.y + 1 == y) {
        int32_t* done = w.rows[0];
        w.rows[0] = w.rows[1];
        w.rows[1] = w.rows[2];
        w.rows[2] = done;
        loadLuma<Widened8>(source_, y + 1, r, w.rows[2]);
    } else if (!same || w.y != y) {
        const size_t span = size_t(n) + 2;
        w.work.resize(span * 3);
        w.rows[0] = w.work.data();
        w.rows[1] = w.work.data() + span;
        w.rows[2] = w.work.data() + 2 * span;
        loadLuma<Widened8>(source_, y - 1, r, w.rows[0]);
        loadLuma<Widened8>(source_, y, r, w.rows[1]);
        loadLuma<Widened8>(source_, y + 1, r, w.rows[2]);
        w.owner = id_;
        w.x = x;
        w.n = n;
    }
    w.y = y;
    sobelLine(w.rows[0], w.rows[1], w.rows[2], n, out);
}
