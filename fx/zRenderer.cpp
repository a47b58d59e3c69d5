#include "fx/zRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "fx/zStencil.h"
#include "fx/zTransform.h"

namespace {

// Edges with coordinates beyond these are clipped geometrically before they are turned into
// integers, so that the fixed-point arithmetic below never overflows.
constexpr float kSafeX = 33554432.0f;  // 2^25 pixels
constexpr float kSafeY = 67108864.0f;  // 2^26 pixels

// A cell: the pixel row, the crossing's x in 1/256 pixel and the edge's direction, packed so that
// sorting the numbers orders cells by row, then x, then direction.
constexpr int kXShift = 1;
constexpr int kRowShift = 33;

uint64_t makeCell(int64_t row, int64_t x, bool down) {
    return (uint64_t(row) << kRowShift) | (uint64_t(x) << kXShift) | (down ? 1u : 0u);
}

// Composites coverage into one channel of a mask with the stencil's alpha.
template <class Pixel>
class SpanPainter {
public:
    static constexpr int64_t kFull = sizeof(Pixel) == 2 ? 32768 : 255;

    SpanPainter(const ZRaster& target, int64_t alpha, bool antialias)
        : target_(target), alpha_(alpha), antialias_(antialias) {}

    void paint(int64_t y, int64_t x, int64_t n, int64_t coverage) {
        // Cells keep to the raster; this only guards the writes themselves.
        if (y < 0 || y >= target_.height || x < 0) return;
        n = std::min<int64_t>(n, int64_t(target_.width) - x);
        if (n <= 0) return;
        uint8_t* row = static_cast<uint8_t*>(target_.data) + ptrdiff_t(y) * target_.rowBytes;
        uint8_t* first = row + ptrdiff_t(x) * target_.bytesPerPixel;
        if (!antialias_) return fill(first, n, Pixel(alpha_));
        int64_t a = alpha_;
        if (coverage != kFull) a = sizeof(Pixel) == 2 ? (a * coverage) >> 15 : a * coverage / 255;
        if (a == kFull) return fill(first, n, Pixel(kFull));
        if (a == 0) return;
        const uint32_t over = uint32_t(a), under = uint32_t(kFull - a);
        for (int64_t i = 0; i < n; ++i) {
            Pixel* p = reinterpret_cast<Pixel*>(first + ptrdiff_t(i) * target_.bytesPerPixel);
            const uint32_t v = *p;
            *p = Pixel(v == 0 ? over : over + under * v / uint32_t(kFull));
        }
    }

private:
    void fill(uint8_t* first, int64_t n, Pixel value) {
        if (target_.bytesPerPixel == int(sizeof(Pixel))) {
            if (sizeof(Pixel) == 1)
                std::memset(first, int(value), size_t(n));
            else
                std::fill_n(reinterpret_cast<Pixel*>(first), n, value);
            return;
        }
        for (int64_t i = 0; i < n; ++i)
            *reinterpret_cast<Pixel*>(first + ptrdiff_t(i) * target_.bytesPerPixel) = value;
    }

    const ZRaster& target_;
    int64_t alpha_;
    bool antialias_;
};

bool finite(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace

ZRenderer::ZRenderer() {
    cells_.reserve(10000);
}

void ZRenderer::setTarget(const ZRaster& raster) {
    target_ = raster;
    target_.bytesPerPixel = raster.channels * raster.bytesPerChannel;
}

bool ZRenderer::targetUsable() const {
    const ZRaster& t = target_;
    // 16-bit samples are written as such, so they must lie on even addresses.
    const bool aligned = reinterpret_cast<uintptr_t>(t.data) % uintptr_t(t.bytesPerChannel) == 0 &&
                         t.rowBytes % t.bytesPerChannel == 0;
    return maskTarget && t.data && t.width > 0 && t.width <= kMaxSide && t.height > 0 &&
           t.height <= kMaxSide && t.channels >= 1 && t.channels <= 4 &&
           (t.bytesPerChannel == 1 || t.bytesPerChannel == 2) && aligned &&
           int64_t(t.rowBytes) >= int64_t(t.width) * t.bytesPerPixel;
}

void ZRenderer::render(const ZPath& path, const ZTransform* transform, ZStencil* stencil,
                       int fillRule) {
    if (!stencil || !targetUsable()) return;
    // Transform and stencil are borrowed for this call only, also when it ends in an exception.
    struct Borrow {
        ZRenderer& r;
        ~Borrow() {
            r.transform_ = nullptr;
            r.stencil_ = nullptr;
        }
    } borrow{*this};
    transform_ = transform;
    stencil_ = stencil;

    const bool solid = stencil->isSolid();
    if (solid) {
        uint8_t colour[4];
        if (stencil->color8(colour)[3] == 0 && antialias) return;
    } else if (transform) {
        stencil->deviceToPaint.copyMatrix(*transform);
        stencil->deviceToPaint.invert();
    }

    cells_.clear();
    fillRule_ = fillRule;
    minX_ = minY_ = 3.4028235e38f;
    maxX_ = maxY_ = -3.4028235e38f;
    path.iterate(this);
    sortCells();
    if (!solid) stencil->setBounds(minX_, minY_, maxX_, maxY_);

    if (target_.bytesPerChannel == 1) {
        uint8_t colour[4];
        sweep<uint8_t>(stencil->color8(colour)[3]);
    } else {
        uint16_t colour[4];
        sweep<uint16_t>(stencil->color16(colour)[3]);
    }
}

void ZRenderer::lineTo(float x, float y) {
    minY_ = std::min(minY_, currentY);
    maxY_ = std::max(maxY_, y);
    minX_ = std::min(minX_, currentX);
    maxX_ = std::max(maxX_, x);
    float a[2] = {currentX, currentY}, b[2] = {x, y};
    if (transform_) {
        transform_->apply(a, a);
        transform_->apply(b, b);
    }
    if (a[1] != b[1]) addEdge(a[0], a[1], b[0], b[1]);
    currentX = x;
    currentY = y;
}

void ZRenderer::subdivideQuad(float x0, float y0, float cx, float cy, float x1, float y1) {
    subdivideMapped(x0, y0, cx, cy, x1, y1, 0);
}

// Flatness is judged on the mapped points, so that a curve is split as finely as it appears in
// pixels.
void ZRenderer::subdivideMapped(float x0, float y0, float cx, float cy, float x1, float y1,
                                int depth) {
    minX_ = std::min({minX_, x0, cx});
    minY_ = std::min({minY_, y0, cy});
    maxX_ = std::max(maxX_, x1);
    maxY_ = std::max(maxY_, y1);
    float p0[2] = {x0, y0}, p1[2] = {cx, cy}, p2[2] = {x1, y1};
    if (transform_) {
        transform_->apply(p0, p0);
        transform_->apply(p1, p1);
        transform_->apply(p2, p2);
    }
    if (depth >= kMaxSubdivision || isFlat(p0[0], p0[1], p1[0], p1[1], p2[0], p2[1])) {
        if (p0[1] != p2[1]) addEdge(p0[0], p0[1], p2[0], p2[1]);
        currentX = x1;
        currentY = y1;
        return;
    }
    const Halves h = split(x0, y0, cx, cy, x1, y1);
    subdivideMapped(x0, y0, h.lx, h.ly, h.mx, h.my, depth + 1);
    subdivideMapped(h.mx, h.my, h.rx, h.ry, x1, y1, depth + 1);
}

void ZRenderer::addEdge(float x0, float y0, float x1, float y1) {
    // A line through a non-finite point has no place on the raster.
    if (!finite(x0, y0, x1, y1)) return;
    if (std::fabs(x0) >= kSafeX || std::fabs(x1) >= kSafeX || std::fabs(y0) >= kSafeY ||
        std::fabs(y1) >= kSafeY)
        return addClippedEdge(x0, y0, x1, y1);
    const int64_t X0 = int64_t(std::floor(x0 * 256.0f)), Y0 = int64_t(std::floor(y0 * 8.0f));
    const int64_t X1 = int64_t(std::floor(x1 * 256.0f)), Y1 = int64_t(std::floor(y1 * 8.0f));
    if (y0 < y1)
        addCells(X0, Y0, X1, Y1, true);
    else
        addCells(X1, Y1, X0, Y0, false);
}

// Cuts a far-reaching line to the rows just around the raster and replaces what lies far left or
// right of it by vertical pieces on either side. Crossings outside the raster are pinned to its
// first or last pixel anyway, so the cells stay the same.
void ZRenderer::addClippedEdge(double x0, double y0, double x1, double y1) {
    if (y0 == y1) return;
    const double top = -1.0, bottom = double(target_.height) + 1.0;
    if ((y0 < top && y1 < top) || (y0 > bottom && y1 > bottom)) return;
    auto pointAtY = [&](double y, double& x) { x = x0 + (x1 - x0) * ((y - y0) / (y1 - y0)); };
    double ax = x0, ay = std::clamp(y0, top, bottom), bx = x1, by = std::clamp(y1, top, bottom);
    if (ay != y0) pointAtY(ay, ax);
    if (by != y1) pointAtY(by, bx);

    const double left = -2.0, right = double(target_.width) + 2.0;
    // Split where the line crosses the two sides, then walk the pieces in order.
    double ts[4] = {0.0, 1.0, 1.0, 1.0};
    int count = 1;
    for (double side : {left, right})
        if ((ax - side) * (bx - side) < 0.0) ts[count++] = (side - ax) / (bx - ax);
    if (count == 3 && ts[1] > ts[2]) std::swap(ts[1], ts[2]);
    ts[count++] = 1.0;
    for (int i = 0; i + 1 < count; ++i) {
        const double t0 = ts[i], t1 = ts[i + 1];
        double px0 = ax + (bx - ax) * t0, py0 = ay + (by - ay) * t0;
        double px1 = ax + (bx - ax) * t1, py1 = ay + (by - ay) * t1;
        const double middle = (px0 + px1) / 2.0;
        if (middle < left) px0 = px1 = left;
        if (middle > right) px0 = px1 = right;
        px0 = std::clamp(px0, left, right);
        px1 = std::clamp(px1, left, right);
        if (float(py0) != float(py1)) addEdge(float(px0), float(py0), float(px1), float(py1));
    }
}

// Cells arrive edge by edge. Distributing them into their rows first and sorting each row's few
// cells on their own is much cheaper than one sort of them all, and gives the same order.
void ZRenderer::sortCells() {
    if (cells_.size() < 2) return;
    uint64_t firstRow = UINT64_MAX, lastRow = 0;
    for (const uint64_t cell : cells_) {
        firstRow = std::min(firstRow, cell >> kRowShift);
        lastRow = std::max(lastRow, cell >> kRowShift);
    }
    rowStarts_.assign(size_t(lastRow - firstRow) + 2, 0);
    for (const uint64_t cell : cells_) ++rowStarts_[size_t((cell >> kRowShift) - firstRow) + 1];
    for (size_t i = 1; i < rowStarts_.size(); ++i) rowStarts_[i] += rowStarts_[i - 1];
    sorted_.resize(cells_.size());
    for (const uint64_t cell : cells_)
        sorted_[rowStarts_[size_t((cell >> kRowShift) - firstRow)]++] = cell;
    // Each start has moved on to the next row's start.
    size_t begin = 0;
    for (size_t row = 0; row + 1 < rowStarts_.size(); ++row) {
        const size_t end = rowStarts_[row];
        std::sort(sorted_.begin() + ptrdiff_t(begin), sorted_.begin() + ptrdiff_t(end));
        begin = end;
    }
    cells_.swap(sorted_);
}

// One cell per sub-row from the top end down, at the crossing x rounded away from the top end's
// x; sub-rows above the raster give none, those below it are not walked.
void ZRenderer::addCells(int64_t xTop, int64_t yTop, int64_t xBottom, int64_t yBottom, bool down) {
    const int64_t limitY = int64_t(target_.height) * 8;
    if ((yTop < 0 && yBottom < 0) || yTop >= limitY) return;
    const int64_t dy = yBottom - yTop;
    if (dy <= 0) return;
    const int64_t dx = std::abs(xBottom - xTop);
    const int64_t sign = xBottom >= xTop ? 1 : -1;
    const int64_t maxX = int64_t(target_.width) * 256 - 1;
    int64_t x = xTop, e = dy, s = yTop;
    if (s < 0) {
        // Jump straight to sub-row 0: the crossing there is xTop + sign * ceil(k dx / dy).
        const int64_t k = -s;
        const int64_t q = (k * dx + dy - 1) / dy;
        x += sign * q;
        e = dy + k * dx - q * dy;
        s = 0;
    }
    const int64_t end = std::min(yBottom, limitY);
    if (s >= end) return;
    // The error-term step above without its division: whole pixels of slope plus a remainder
    // that carries one more step whenever it runs over.
    const int64_t whole = dx / dy, rest = dx % dy;
    const size_t first = cells_.size();
    cells_.resize(first + size_t(end - s));
    uint64_t* out = cells_.data() + first;
    for (; s < end; ++s) {
        *out++ = makeCell(s >> 3, std::clamp<int64_t>(x, 0, maxX), down);
        e += rest;
        if (e > dy) {
            x += sign * (whole + 1);
            e -= dy;
        } else {
            x += sign * whole;
        }
    }
}

// Each sub-row inside the shape adds 1/8 of full coverage: a pixel's value is its entering
// winding times 1/8 plus the share right of each crossing in it; runs between crossings carry
// the winding alone.
template <class Pixel>
void ZRenderer::sweep(int alpha) {
    constexpr bool deep = sizeof(Pixel) == 2;
    constexpr int64_t full = deep ? 32769 : 256;  // one pixel covered once
    constexpr int64_t limit = deep ? 32768 : 255;
    const bool evenOdd = fillRule_ == kEvenOdd;
    auto rule = [&](int64_t v) -> int64_t {
        if (!evenOdd) return std::min(std::abs(v), limit);
        int64_t r = v % (2 * full);
        if (r < 0) r += 2 * full;
        return r < full ? r : 2 * full - 1 - r;
    };
    SpanPainter<Pixel> painter(target_, alpha, antialias);
    int64_t row = 0, px = 0, winding = 0, entering = 0, downShare = 0, upShare = 0;
    auto finishPixel = [&] {
        const int64_t v = downShare * full / 2040 - upShare * full / 2040 + entering * full / 8;
        if (const int64_t c = rule(v)) painter.paint(row, px, 1, c);
    };
    for (const uint64_t cell : cells_) {
        const int64_t r = int64_t(cell >> kRowShift);
        const uint32_t x = uint32_t(cell >> kXShift);
        const int64_t p = x >> 8;
        if (r != row || p != px) {
            finishPixel();
            if (r == row) {
                if (p - px > 1)
                    if (const int64_t c = rule(winding * full / 8))
                        painter.paint(row, px + 1, p - px - 1, c);
            } else {
                winding = 0;
            }
            row = r;
            px = p;
            entering = winding;
            downShare = upShare = 0;
        }
        const int64_t share = 255 - (x & 0xFF);
        if (cell & 1) {
            ++winding;
            downShare += share;
        } else {
            --winding;
            upShare += share;
        }
    }
    finishPixel();
}
