#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/zSketcher.h"

class ZStencil;
class ZTransform;

// The raster a ZRenderer draws into: a top-down mask of 1 (0..255) or 2 (0..32768) bytes per
// channel; a pixel lies at data + y * rowBytes + x * bytesPerPixel.
struct ZRaster {
    void* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t channels = 1;
    int32_t bytesPerChannel = 1;
    int32_t bytesPerPixel = 0;  // channels * bytesPerChannel, set by the renderer
};

// Fills a path into a coverage mask with anti-aliased edges. Lines are scan-converted into
// crossing cells at 1/8 pixel vertically and 1/256 pixel horizontally, sorted, and swept row by row
// into coverage under the even-odd or the non-zero rule, which is composited into the mask with
// the stencil's alpha. Only mask targets are painted: set maskTarget after setTarget.
class ZRenderer : public ZSketcher {
public:
    enum FillRule { kEvenOdd = 0, kNonZero = 1 };

    // The largest raster side the cell encoding holds.
    static constexpr int32_t kMaxSide = 1 << 24;

    ZRenderer();

    void setTarget(const ZRaster& raster);
    // Draws path (in pixels, or mapped through transform when one is given) with the stencil's
    // alpha. Any fill rule other than 0 is non-zero. Draws nothing into a target that is not a
    // mask of 1 or 2 bytes per channel (16-bit ones aligned to 2 bytes) with sides of 1 to
    // kMaxSide pixels; of a target with several channels it fills the first.
    void render(const ZPath& path, const ZTransform* transform, ZStencil* stencil,
                int fillRule = kEvenOdd);

    void lineTo(float x, float y) override;
    void subdivideQuad(float x0, float y0, float cx, float cy, float x1, float y1) override;

    // Scan-converts one line in pixel coordinates into cells.
    void addEdge(float x0, float y0, float x1, float y1);

    bool maskTarget = false;
    bool antialias = true;

private:
    void subdivideMapped(float x0, float y0, float cx, float cy, float x1, float y1, int depth);
    void addClippedEdge(double x0, double y0, double x1, double y1);
    void addCells(int64_t xTop, int64_t yTop, int64_t xBottom, int64_t yBottom, bool down);
    bool targetUsable() const;
    void sortCells();
    template <class Pixel>
    void sweep(int alpha);

    const ZTransform* transform_ = nullptr;
    ZStencil* stencil_ = nullptr;
    std::vector<uint64_t> cells_;
    std::vector<uint64_t> sorted_;   // cells_ in order; kept between renders with cells_
    std::vector<size_t> rowStarts_;  // where each row's cells begin in sorted_
    ZRaster target_;
    int fillRule_ = kEvenOdd;
    float minX_ = 0.0f, maxX_ = 0.0f, minY_ = 0.0f, maxY_ = 0.0f;
};
