#pragma once

// What the graduated effects share beyond the ramp itself: the grad's records (direction, size
// and the four corner handles), the frame they describe in the picture for one request, masks
// made for a request, mask arithmetic, and the link that fills a colour record from a list of
// named colours. The passes over a picture take the render's callbacks (may be null), polled on
// the calling thread as the rows go; a pass told to stop leaves the rows it did not reach.

#include <cstdint>

#include "effectkit/plugin.h"
#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

class GelEngine;
class Tinter;

// Direction list items: top, bottom, left or right edge first.
extern const char* const kGradDirectionItems[4];
// The view list of most grad effects.
extern const char* const kGradViewItems[3];

// Defines the four hidden corner records "ul", "ur", "lr", "ll" from `first` on, at the corners
// of the picture.
void defineGradCorners(fx::ParamRecord* first);
// Defines "dir" (the four directions, top to bottom first), "grad_size" (1..199, 100) and the
// four corners, in this order from `first` on.
void defineGradPlacement(fx::ParamRecord* first);

// Where a grad lies for one request: the corners in whole-picture pixels, the warp's size, where
// the request's buffer lies in the picture and the picture's size.
struct GradFrame {
    double corners[8];
    double size;
    int32_t offset[2];
    int32_t full[2];
};
// Corner records from `firstCorner` on (centre-relative points), the size record (percent) and
// the pattern origin of the request for an effect without margins.
GradFrame gradFrame(const fx::Plugin& instance, int firstCorner, int sizeRecord,
                    const fx::Plugin::RenderInfo& request);

// A work image that an effect keeps between renders: made again only when its format changes, so
// that a large picture does not fault in fresh pages at every render. Only the rectangle asked
// for is cleared, which is all that the effects read of it. A copied effect starts without one.
class ScratchImage {
public:
    ScratchImage() = default;
    ScratchImage(const ScratchImage&) {}
    ScratchImage& operator=(const ScratchImage&) = delete;

    // An image of like's size with the given channels and bytes per channel (like's when 0),
    // 0 over rect.
    fx::PixelBufferPtr get(const fx::PixelBuffer& like, int channels, const fx::Rect& rect,
                           int bytesPerChannel = 0, fx::BlurFilter::Callbacks* callbacks = nullptr);

private:
    fx::PixelBufferPtr buffer_;
};

// The linear fade of the frame into a one-channel mask of like's size and depth (rect only).
fx::PixelBufferPtr renderGradMaskFor(ScratchImage& scratch, const fx::PixelBuffer& like,
                                     const GradFrame& frame, const fx::Rect& rect, int direction,
                                     fx::BlurFilter::Callbacks* callbacks = nullptr);

// A ramp of n samples (one value each for one channel, red, green, blue and alpha for four) laid
// through the frame into an image of like's size and depth (rect only).
fx::PixelBufferPtr renderRampFor(ScratchImage& scratch, const fx::PixelBuffer& like, int channels,
                                 const double* samples, int n, const GradFrame& frame,
                                 const fx::Rect& rect, int direction,
                                 fx::BlurFilter::Callbacks* callbacks = nullptr);

// The records that place a colour ramp and filter the picture through it.
struct RampRecords {
    int firstCorner, size, direction, highlights, exposure;
};
// Lays the n colour samples (red, green, blue, opacity) through the frame and either shows the
// ramp (its colours at their opacities) or filters src through it into dst with the gel engine's
// colour filter.
void filterThroughRamp(GelEngine& engine, ScratchImage& scratch, const RampRecords& records,
                       const double* samples, int n, bool showRamp,
                       const fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src,
                       fx::PixelBuffer& dst, const fx::Rect& rect,
                       fx::BlurFilter::Callbacks* callbacks = nullptr);

// dst = src where the mask is 0, dst where it is full, mixed between; then, for nd > 0, dst is
// darkened by mask x nd (a neutral-density grad). 4-channel images and a one-channel mask of one
// depth.
void showThroughMask(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::PixelBuffer& mask,
                     const fx::Rect& rect, double nd = 0.0,
                     fx::BlurFilter::Callbacks* callbacks = nullptr);

// mask = full - mask over rect (one channel).
void invertMask(fx::PixelBuffer& mask, const fx::Rect& rect,
                fx::BlurFilter::Callbacks* callbacks = nullptr);

// out = (full - trunc(a x first)) x trunc(b x second) / full over rect, on one-channel masks of
// one depth; out may be first or second.
void attenuateMask8(const fx::PixelBuffer& first, const fx::PixelBuffer& second,
                    fx::PixelBuffer& out, const fx::Rect& rect, double a, double b,
                    fx::BlurFilter::Callbacks* callbacks = nullptr);
void attenuateMask16(const fx::PixelBuffer& first, const fx::PixelBuffer& second,
                     fx::PixelBuffer& out, const fx::Rect& rect, double a, double b,
                     fx::BlurFilter::Callbacks* callbacks = nullptr);

// Fills a colour record when the user picks another row of a preset list. The colour follows the
// list only when the list's row differs from the row the colour was last filled from: a handler
// run again for an unchanged row (as after reading stored settings, when every notifying
// record's handler runs) leaves the colour the settings named.
class ListFill {
public:
    // True when row differs from the row last filled; remembers it.
    bool take(int row) {
        if (row == shown_) return false;
        shown_ = row;
        return true;
    }
    // The list was set by the effect itself.
    void setShown(int row) { shown_ = row; }

private:
    int shown_ = 0;
};

// Writes a colour into a colour record and marks it changed by the effect.
void writeColour(fx::ParamRecord& record, const double colour[3]);

// Tints rect of the image with the colour record's colour at the image's depth, through the mask
// when one is given (Tinter::tint8 / tint16, Tinter::tintMasked8 / tintMasked16).
void tintWithRecord(const Tinter& tinter, const fx::Plugin& instance, int colourRecord,
                    fx::PixelBuffer& image, const fx::PixelBuffer* mask, const fx::Rect& rect,
                    double opacity, int mode, double highlights,
                    fx::BlurFilter::Callbacks* callbacks = nullptr);

// The handler of a list of grad colours ("Custom" first) and its colour record: the colour is
// enabled exactly when `enable` says so; in an instance the framework has adopted, picking
// another row writes that row's colour into it, or for "Custom" the record's default.
void followGradList(fx::Plugin& instance, int listRecord, int colourRecord, ListFill& fill,
                    bool enable);

// A colour ramp (4 channels, target's depth; the fourth holds each colour's opacity) shown in
// the target's colour channels inside rect as the grad looks laid over white: each colour at its
// opacity, white where the grad is clear. The target's fourth channel (the host's layer mask) is
// kept.
void showColourView(const fx::PixelBuffer& colours, fx::PixelBuffer& target, const fx::Rect& rect,
                    fx::BlurFilter::Callbacks* callbacks = nullptr);
