#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fx {

class ImageBuffer;
struct ResampleKernel;

// A window of pixels with inclusive bounds; nx and ny are derived from them.
struct ZoomWindow {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int32_t nx = 0, ny = 0;
};

// Source position x maps to destination position sx * x + tx (pixel centres at integers); ux, uy
// are the offsets of the clipped windows.
struct ZoomMapping {
    double sx = 1.0, sy = 1.0, tx = 0.0, ty = 0.0, ux = 0.0, uy = 0.0;
};

// How one axis filters: the kernel's stretch (source pixels per kernel unit), its radius in
// source pixels and the most source pixels one output pixel can draw on.
struct ZoomFilterParams {
    double scale = 1.0;
    double support = 0.5;
    int32_t width = 1;
};

// The contributions to one output column or row: source pixels i0 .. i1 - 1 of the window, with
// weights[k] for pixel i0 + k, in fixed point that sums to exactly `one`.
struct WeightTable {
    int32_t i0 = 0;
    int32_t i1 = 0;
    std::vector<int32_t> weights;
};

// Resamples the source window into the destination window (x0, y0, x1, y1 set; nx, ny are
// filled in). False when nothing was done or a row could not be read or written.
bool zoomImage(const ImageBuffer& source, ZoomWindow& sourceWindow, ImageBuffer& destination,
               ZoomWindow& destinationWindow, const ResampleKernel* xKernel,
               const ResampleKernel* yKernel);

bool zoomContinuous(const ImageBuffer& source, const ZoomWindow& sourceWindow,
                    ImageBuffer& destination, const ZoomWindow& destinationWindow,
                    ZoomMapping& mapping, const ResampleKernel* xKernel,
                    const ResampleKernel* yKernel);

// The kernel to sample with at scale s and offset u: the "point" row when filtering could only
// ever pick single pixels (params then become scale 1, support 0.5, width 1), else the kernel.
const ResampleKernel* simplifyFilter(ZoomFilterParams& params, const ResampleKernel* kernel,
                                     double s, double u);

void makeWeightTable(WeightTable& table, double centre, const ResampleKernel* kernel,
                     const ZoomFilterParams& params, int length, bool trimZeros, int one);

// The most memory a zoom keeps in cached lines (64 MB unless changed); returns the previous
// limit. A zoom whose rows need more re-reads them, with the same result.
size_t setZoomLineCacheLimit(size_t bytes);

void intersectWindows(const ZoomWindow& a, const ZoomWindow& b, ZoomWindow& out);

// Whether the horizontal pass should run first: the cheaper order for these clipped windows and
// the two axes' filter widths. Both costs are products of two sizes, so the choice follows the
// windows' proportions, not how big they are.
bool horizontalPassFirst(const ZoomWindow& sourceWindow, const ZoomWindow& destinationWindow,
                         const ZoomFilterParams& xParams, const ZoomFilterParams& yParams);

// The three ways through a zoom, for windows already clipped by zoomContinuous.
bool zoomUnfiltered(const ImageBuffer& source, const ZoomWindow& sourceWindow,
                    ImageBuffer& destination, const ZoomWindow& destinationWindow,
                    const ZoomMapping& mapping);
// Horizontal pass first.
bool zoomFilteredXY(const ImageBuffer& source, const ZoomWindow& sourceWindow,
                    ImageBuffer& destination, const ZoomWindow& destinationWindow,
                    const ZoomMapping& mapping, const ResampleKernel* xKernel,
                    const ResampleKernel* yKernel, const ZoomFilterParams& xParams,
                    const ZoomFilterParams& yParams);
// Vertical pass first.
bool zoomFilteredYX(const ImageBuffer& source, const ZoomWindow& sourceWindow,
                    ImageBuffer& destination, const ZoomWindow& destinationWindow,
                    const ZoomMapping& mapping, const ResampleKernel* xKernel,
                    const ResampleKernel* yKernel, const ZoomFilterParams& xParams,
                    const ZoomFilterParams& yParams);

}  // namespace fx
