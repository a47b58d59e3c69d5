#pragma once

// The one blur of the system: separable box, Gaussian and depth-driven blurs of a rectangle of a
// pixel buffer, in place. Each pass is cut into bands that run on the worker pool; the band on
// the calling thread alone talks to the caller's progress callbacks, so those are only ever
// called on the caller's thread.

#include <cstdint>
#include <vector>

#include "fx/gaussKernel.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

namespace fx {

struct WideEnds;

class BlurFilter {
public:
    class Callbacks {
    public:
        // True asks the blur to stop.
        virtual bool progress(int done, int total) = 0;

    protected:
        ~Callbacks() = default;
    };

    class DefaultCallbacks final : public Callbacks {
    public:
        bool progress(int, int) override { return false; }
    };

    // Makes the samples that the first pass of blurWide reads, a row at a time, in place of an
    // 8-bit source: pixels [x, x + n) of row y on the 16-bit scale, channels included, into out.
    // Called from several threads at once, for rows and columns of the rectangle only.
    class RowSource {
    public:
        virtual void row(int y, int x, int n, uint16_t* out) const = 0;

    protected:
        ~RowSource() = default;
    };

    BlurFilter();
    ~BlurFilter();
    // Filters are never copied: an effect that copies itself makes a fresh filter.
    BlurFilter(const BlurFilter&) = delete;
    BlurFilter& operator=(const BlurFilter&) = delete;

    // Null restores the default callbacks. The callbacks are not owned.
    void setCallbacks(Callbacks* callbacks);
    Callbacks* callbacks() const { return callbacks_; }
    void setIterations(int n) { iterations_ = n; }
    int iterations() const { return iterations_; }
    // In Gaussian mode the radii are stored three times as large. Returns whether they changed.
    bool setRadius(float x, float y);
    // 0 box, 1 Gaussian. Re-applies the stored radii, so switching to Gaussian triples them.
    void setGaussian(int mode);
    int gaussian() const { return gaussian_; }
    float radiusX() const { return radiusX_; }
    float radiusY() const { return radiusY_; }
    // Whether the caller's band of the last blur was stopped by the callbacks.
    bool cancelled() const { return cancelled_; }

    // Blurs the rectangle in place: 1 or 4 channels; box mode at 1 and 2 bytes per channel,
    // Gaussian mode also for float samples (a box filter asked for a float buffer switches the
    // filter to Gaussian for good). The rectangle is clipped to the buffer.
    void blur(PixelBuffer& buffer, const Rect& rect);
    // The blur of 8-bit samples at 16-bit precision, for steps whose truncated 8-bit passes a
    // later gain would magnify: bit for bit what taking the samples to the 16-bit scale
    // (rounded), blur() there and reducing the results through `narrow` give, without the
    // copies. The samples blurred are from's (8-bit) over the rectangle, or else work's
    // (16-bit); the results go to `to` (8-bit), each 16-bit result through `narrow` (65536
    // entries; null: fx::nearestLevels()), or else to work. Between two passes the samples are held
    // in work, or in a buffer of the source's size made here when work is null. Buffers have 1
    // or 4 channels, all alike, and share row and column numbers; from and to may be one buffer.
    // With no pass to run the destination gets the source on its scale. Box and Gaussian modes.
    void blurWide(const Rect& rect, const PixelBuffer* from, PixelBuffer* work, PixelBuffer* to,
                  const uint8_t* narrow = nullptr);
    // blurWide of the samples `source` makes over the rectangle, as if they had been written to
    // work first: spares a pass over the picture and, when work is null, a 16-bit copy of it.
    // `shape` gives the size and channel count of those samples.
    void blurWide(const Rect& rect, const RowSource& source, const PixelBuffer& shape,
                  PixelBuffer* work, PixelBuffer* to, const uint8_t* narrow = nullptr);
    // Blurs with a radius per pixel: depth full scale gives the stored radius, depth 0 leaves
    // the pixel as it is. The depth buffer has one channel and the image's sample type, and is
    // addressed with the image's row and column numbers.
    void depthBlur(PixelBuffer& buffer, const Rect& rect, const PixelBuffer& depth);
    // Feathers a coverage mask: the rectangle grown by the radii, box-blurred, then for feather
    // type 0 (contract) or 2 (expand) pushed through the table of that type; type 1 is the blur
    // alone. Types 0 and 2 blur twice as far.
    void featherMask(PixelBuffer& buffer, Rect rect, float rx, float ry, int featherType);

    // The kernel of table index k of an axis (0 horizontal, 1 vertical) for a pass of radius r,
    // built on first use and kept until the radius of that axis changes. An entry built for
    // another pass radius is rebuilt, so that a kernel never depends on earlier blurs.
    GaussKernelPtr kernelFor(int axis, int k, float r);

    // How far a blur with these settings reads beyond a pixel, as the margin a band needs so
    // that the band comes out as it would in the whole picture. `radius` is the value handed to
    // setRadius; the iteration count matters for box mode only.
    static int margin(float radius, bool gaussian, int iterations);

private:
    // Whether a pass of this axis runs over the rectangle with the stored radii.
    bool runsPass(bool vertical, const Rect& rect) const;
    // The passes over a checked rectangle; at 16-bit precision with 8-bit ends when `wide`.
    void runPasses(PixelBuffer& buffer, const Rect& rect, const WideEnds* wide);
    void blurWideFrom(const Rect& rect, const PixelBuffer* from, const RowSource* rows,
                      const PixelBuffer& shape, PixelBuffer* work, PixelBuffer* to,
                      const uint8_t* narrow);
    void clearTable(std::vector<GaussKernelPtr>& table);

    float radiusX_ = 0.0f;
    float radiusY_ = 0.0f;
    int32_t iterations_ = 0;
    int32_t gaussian_ = 0;
    // Kernels are shared with the passes that use them, so that a pass keeps its kernel alive
    // when a progress callback changes the radius of this filter while the bands still run.
    std::vector<GaussKernelPtr> kernelsX_;
    std::vector<GaussKernelPtr> kernelsY_;
    Callbacks* callbacks_;
    bool cancelled_ = false;
};

}  // namespace fx
