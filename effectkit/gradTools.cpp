/*
 * Defines the records that place a grad and turns their stored values into a GradFrame in picture
 * pixels. Masks and colour ramps are rendered through that frame into a ScratchImage the effect
 * keeps; a ramp then either filters the picture through the gel engine or is shown laid over
 * white. One-channel mask helpers (invert, attenuate, show through) treat 8-bit masks as full at
 * 255 and 16-bit masks as full at 0x8000. A list handler fills a colour record from the grad
 * colour catalogue. The pixel loops written here run through fx::forEachRowBand, which takes the
 * rectangle in row bands along with the render's callbacks.
 */
#include "effectkit/gradTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effectkit/clipRect.h"
#include "effectkit/gelEngine.h"
#include "effectkit/gradColors.h"
#include "effectkit/gradientRamp.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/reach.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "fx/rowBands.h"

const char* const kGradDirectionItems[4] = {"Top-to-bottom", "Bottom-to-top", "Left-to-right",
                                            "Right-to-left"};
const char* const kGradViewItems[3] = {"Output", "Grad", "Original"};

namespace {

// Corner defaults as x, y pairs for upper-left, upper-right, lower-right and lower-left, relative
// to the picture centre in picture widths and heights. gradFrame adds 0.5 and scales, so the
// defaults land on the picture's own corners; for example, upper-left (-0.5, -0.5) becomes (0, 0).
constexpr double kCornerDefaults[8] = {-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5};

// A stored handle may lie anywhere; a thousand pictures away is as far as the warp is asked to
// look, which keeps its arithmetic finite.
double handle(double v, double fallback) {
    // A NaN handle falls back to its corner's default instead of reaching the warp.
    if (std::isnan(v)) return fallback;
    return v < -1000.0 ? -1000.0 : (v > 1000.0 ? 1000.0 : v);
}

template <class T>
T* row(const fx::PixelBuffer& b, int y) {
    return reinterpret_cast<T*>(b.scanLine(y));
}

// A mask here is a buffer with pixel data, one channel and the given bytes per channel; the
// callers below leave anything else alone.
bool isMask(const fx::PixelBuffer& b, int bytes) {
    return b.data && b.channels == 1 && b.bytesPerChannel == bytes;
}

template <class T, int Full>
void attenuate(const fx::PixelBuffer& first, const fx::PixelBuffer& second, fx::PixelBuffer& out,
               const fx::Rect& rect, double a, double b, fx::BlurFilter::Callbacks* callbacks) {
    constexpr int bytes = int(sizeof(T));
    // A buffer of any other format makes the whole call do nothing. The rectangle is then cut to
    // all three buffers, so every row index below lies inside each of them.
    if (!isMask(first, bytes) || !isMask(second, bytes) || !isMask(out, bytes)) return;
    const fx::Rect r = clipRect(clipRect(clipRect(rect, out.bounds), first.bounds), second.bounds);
    // 16-bit masks can hold values above 0x8000; level caps them at full scale before they are
    // weighted.
    auto level = [](int v) { return v > Full ? Full : v; };
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* f = row<T>(first, y);
                const T* s = row<T>(second, y);
                T* o = row<T>(out, y);
                for (int x = r.left; x < r.right; ++x) {
                    const int64_t kf = fx::clampInt(a * level(f[x]), 0, Full);
                    const int64_t ks = fx::clampInt(b * level(s[x]), 0, Full);
                    // Each output reads f[x] and s[x] before it writes o[x], which is why out may
                    // be first or second. For 16 bits the shift by 15 divides by 0x8000 exactly.
                    // Example at 8 bits with a = b = 1, first 51 and second 200: (255 - 51) x 200
                    // / 255 = 160. At 16 bits, first 0x4000 and second 0x8000 give 0x4000.
                    o[x] = T(Full == 255 ? (Full - kf) * ks / Full : (ks * (Full - kf)) >> 15);
                }
            }
        },
        callbacks);
}

template <class T, int Full>
void invert(fx::PixelBuffer& mask, const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks) {
    const fx::Rect r = clipRect(rect, mask.bounds);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* m = row<T>(mask, y);
                // Values above full scale count as full and become 0, so the result stays within
                // 0..Full.
                for (int x = r.left; x < r.right; ++x) m[x] = T(Full - (m[x] > Full ? Full : m[x]));
            }
        },
        callbacks);
}

}  // namespace

void defineGradCorners(fx::ParamRecord* first) {
    static const char* const keys[4] = {"ul", "ur", "lr", "ll"};
    static const char* const labels[4] = {"Upper-Left", "Upper-Right", "Lower-Right", "Lower-Left"};
    for (int i = 0; i < 4; ++i) {
        first[i].initPoint(keys[i], labels[i], kCornerDefaults[2 * i], kCornerDefaults[2 * i + 1]);
        // Each corner is a point record carrying the hidden flag.
        first[i].addFlags(fx::ParamHidden);
    }
}

void defineGradPlacement(fx::ParamRecord* first) {
    // Six records in all: direction, size, then the corners from first + 2. The effect's record
    // indices must follow this order.
    first[0].initList("dir", "Direction", kGradDirectionItems, 4, GradTopToBottom);
    first[1].initRange("grad_size", "Size", 1, 199, 100, 1);
    defineGradCorners(first + 2);
}

GradFrame gradFrame(const fx::Plugin& instance, int firstCorner, int sizeRecord,
                    const fx::Plugin::RenderInfo& request) {
    GradFrame f;
    for (int i = 0; i < 4; ++i) {
        double x, y;
        instance.pointValue(firstCorner + i, x, y);
        // Example: a stored x of 0.25 in a 2000-pixel-wide picture gives (0.25 + 0.5) x 2000 =
        // 1500.
        f.corners[2 * i] = (handle(x, kCornerDefaults[2 * i]) + 0.5) * request.fullWidth;
        f.corners[2 * i + 1] = (handle(y, kCornerDefaults[2 * i + 1]) + 0.5) * request.fullHeight;
    }
    // Percent becomes the warp's zoom: the default 100 gives 1, which spans the quad exactly, and
    // the range keeps it between 0.01 and 1.99.
    f.size = fx::rangeValue(instance, sizeRecord) / 100.0;
    // A default Reach adds no margin, so the origin is where the request's buffer lies in the
    // picture.
    const fx::Point origin = fx::patternOrigin(request, fx::Reach());
    f.offset[0] = origin.x;
    f.offset[1] = origin.y;
    f.full[0] = request.fullWidth;
    f.full[1] = request.fullHeight;
    return f;
}

fx::PixelBufferPtr ScratchImage::get(const fx::PixelBuffer& like, int channels,
                                     const fx::Rect& rect, int bytesPerChannel,
                                     fx::BlurFilter::Callbacks* callbacks) {
    const int bytes = bytesPerChannel > 0 ? bytesPerChannel : like.bytesPerChannel;
    // A kept buffer is reused only while its width, height, channel count and depth all match; any
    // difference allocates a fresh one.
    if (!buffer_ || buffer_->width != like.width || buffer_->height != like.height ||
        buffer_->channels != channels || buffer_->bytesPerChannel != bytes) {
        // The old block is given back first, so that a band loop can hand it to the new one.
        buffer_ = nullptr;
        buffer_ = fx::PixelBufferPtr(new fx::PixelBuffer(like.width, like.height, channels, bytes));
    }
    const fx::Rect r = clipRect(rect, buffer_->bounds);
    // Only the r.width() pixels from r.left are zeroed in each row; pixels outside r keep whatever
    // earlier renders left there.
    const size_t row = size_t(r.width()) * size_t(buffer_->bytesPerPixel);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                std::memset(buffer_->pixelAddress(r.left, y), 0, row);
        },
        callbacks);
    // The returned pointer refers to the image the scratch keeps. The next get on the same scratch
    // clears or replaces it, so a caller must be done with one image before asking for another.
    return buffer_;
}

fx::PixelBufferPtr renderGradMaskFor(ScratchImage& scratch, const fx::PixelBuffer& like,
                                     const GradFrame& frame, const fx::Rect& rect, int direction,
                                     fx::BlurFilter::Callbacks* callbacks) {
    // One channel at like's depth (the 0), cleared over rect before the warp writes into it.
    fx::PixelBufferPtr mask = scratch.get(like, 1, rect, 0, callbacks);
    // Each pixel of the warp depends on its own position alone, so the rows can go in bands.
    fx::forEachRowBand(
        clipRect(rect, mask->bounds),
        [&](int top, int bottom) {
            const fx::Rect band{top, rect.left, bottom, rect.right};
            renderGradMask(*mask, frame.corners, frame.size, frame.offset, frame.full, band,
                           direction);
        },
        callbacks);
    return mask;
}

fx::PixelBufferPtr renderRampFor(ScratchImage& scratch, const fx::PixelBuffer& like, int channels,
                                 const double* samples, int n, const GradFrame& frame,
                                 const fx::Rect& rect, int direction,
                                 fx::BlurFilter::Callbacks* callbacks) {
    // One channel gives a grey ramp and four give a blue, green, red, alpha ramp. For other
    // channel counts, or null samples, renderGradRamp writes nothing and the image stays cleared.
    fx::PixelBufferPtr ramp = scratch.get(like, channels, rect, 0, callbacks);
    fx::forEachRowBand(
        clipRect(rect, ramp->bounds),
        [&](int top, int bottom) {
            const fx::Rect band{top, rect.left, bottom, rect.right};
            renderGradRamp(samples, n, *ramp, frame.corners, frame.size, frame.offset, frame.full,
                           band, direction);
        },
        callbacks);
    return ramp;
}

void filterThroughRamp(GelEngine& engine, ScratchImage& scratch, const RampRecords& records,
                       const double* samples, int n, bool showRamp,
                       const fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src,
                       fx::PixelBuffer& dst, const fx::Rect& rect,
                       fx::BlurFilter::Callbacks* callbacks) {
    // The frame and direction are read from the record indices that RampRecords names.
    const GradFrame frame = gradFrame(engine, records.firstCorner, records.size, request);
    const fx::PixelBufferPtr ramp =
        renderRampFor(scratch, src, 4, samples, n, frame, rect,
                      fx::listIndex(engine, records.direction), callbacks);
    // The ramp view writes dst from the ramp alone; src is not read on this path.
    if (showRamp) {
        showColourView(*ramp, dst, rect, callbacks);
        return;
    }
    // Highlights and exposure are stored in percent and passed as fractions, so 25 becomes 0.25.
    engine.applyColorImage(src, dst, *ramp, rect,
                           fx::rangeValueF(engine, records.highlights) / 100.0f,
                           fx::rangeValueF(engine, records.exposure) / 100.0f, callbacks);
}

void showThroughMask(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::PixelBuffer& mask,
                     const fx::Rect& rect, double nd, fx::BlurFilter::Callbacks* callbacks) {
    // The depth of dst picks the 8- or 16-bit kernels. The mix runs first, with factor 1 and dst
    // as output, and the neutral-density darkening then works on the mixed result, so the order
    // matters.
    if (dst.bytesPerChannel == 1) {
        mixByMask8(src, dst, mask, dst, 1.0f, rect, callbacks);
        if (nd > 0) darkenByMask8(dst, mask, rect, nd, callbacks);
    } else {
        mixByMask16(src, dst, mask, dst, 1.0f, rect, callbacks);
        if (nd > 0) darkenByMask16(dst, mask, rect, nd, callbacks);
    }
}

void invertMask(fx::PixelBuffer& mask, const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks) {
    // Masks of any other format are left as they are.
    if (isMask(mask, 1))
        invert<uint8_t, 255>(mask, rect, callbacks);
    else if (isMask(mask, 2))
        invert<uint16_t, 0x8000>(mask, rect, callbacks);
}

void attenuateMask8(const fx::PixelBuffer& first, const fx::PixelBuffer& second,
                    fx::PixelBuffer& out, const fx::Rect& rect, double a, double b,
                    fx::BlurFilter::Callbacks* callbacks) {
    attenuate<uint8_t, 255>(first, second, out, rect, a, b, callbacks);
}

void attenuateMask16(const fx::PixelBuffer& first, const fx::PixelBuffer& second,
                     fx::PixelBuffer& out, const fx::Rect& rect, double a, double b,
                     fx::BlurFilter::Callbacks* callbacks) {
    attenuate<uint16_t, 0x8000>(first, second, out, rect, a, b, callbacks);
}

void writeColour(fx::ParamRecord& record, const double colour[3]) {
    for (int c = 0; c < 3; ++c) record.v.color.value[c] = colour[c];
    record.setChangedByEffect(true);
}

namespace {
template <class T, uint32_t Full>
void laidOverWhite(const fx::PixelBuffer& colours, fx::PixelBuffer& target, const fx::Rect& r,
                   fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* c = reinterpret_cast<const T*>(colours.pixelAddress(r.left, y));
                T* t = reinterpret_cast<T*>(target.pixelAddress(r.left, y));
                for (int x = r.left; x < r.right; ++x, c += 4, t += 4) {
                    // Alpha and each colour value are capped at full scale, so 16-bit values above
                    // 0x8000 cannot push the result out of range.
                    const uint64_t a = std::min<uint32_t>(c[3], Full);
                    for (int k = 0; k < 3; ++k) {
                        const uint64_t clear = Full - std::min<uint32_t>(c[k], Full);
                        // White shows through where the grad is clear: result = Full - round(alpha
                        // x (Full - c) / Full). Example at 8 bits, red (255, 0, 0) at alpha 128:
                        // red stays 255, and green and blue become 255 - (128 x 255 + 127) / 255 =
                        // 127. Alpha 0 gives white. The fourth channel of t is never written.
                        t[k] = T(Full - (a * clear + Full / 2) / Full);
                    }
                }
            }
        },
        callbacks);
}
}  // namespace

void showColourView(const fx::PixelBuffer& colours, fx::PixelBuffer& target, const fx::Rect& rect,
                    fx::BlurFilter::Callbacks* callbacks) {
    // Both buffers need pixels, four channels and the same depth; otherwise target is left
    // unchanged.
    if (!colours.data || !target.data || colours.channels != 4 || target.channels != 4 ||
        colours.bytesPerChannel != target.bytesPerChannel)
        return;
    const fx::Rect r = clipRect(clipRect(rect, target.bounds), colours.bounds);
    // Depths other than 1 or 2 bytes fall through without any change.
    if (target.bytesPerChannel == 1)
        laidOverWhite<uint8_t, 255>(colours, target, r, callbacks);
    else if (target.bytesPerChannel == 2)
        laidOverWhite<uint16_t, 0x8000>(colours, target, r, callbacks);
}

void tintWithRecord(const Tinter& tinter, const fx::Plugin& instance, int colourRecord,
                    fx::PixelBuffer& image, const fx::PixelBuffer* mask, const fx::Rect& rect,
                    double opacity, int mode, double highlights,
                    fx::BlurFilter::Callbacks* callbacks) {
    if (image.bytesPerChannel == 1) {
        uint8_t colour[4];
        instance.colorPixel8(colourRecord, colour);
        if (mask)
            tinter.tintMasked8(image, *mask, rect, colour, opacity, mode, highlights, callbacks);
        else
            tinter.tint8(image, rect, colour, opacity, mode, highlights, callbacks);
    } else {
        fx::Pixel16 p;
        instance.colorPixel16(colourRecord, p);
        // The 16-bit colour is laid out blue, green, red, alpha, the memory order of the 4-channel
        // pixels, before it reaches the tinter.
        const uint16_t colour[4] = {p.blue, p.green, p.red, p.alpha};
        if (mask)
            tinter.tintMasked16(image, *mask, rect, colour, opacity, mode, highlights, callbacks);
        else
            tinter.tint16(image, rect, colour, opacity, mode, highlights, callbacks);
    }
}

void followGradList(fx::Plugin& instance, int listRecord, int colourRecord, ListFill& fill,
                    bool enable) {
    fx::ParamRecord& colour = *instance.param(colourRecord);
    // The enabled state is set on every call, whether or not the colour is filled.
    colour.setEnabled(enable);
    const int k = fx::listIndex(instance, listRecord);
    // fill.take runs only in a hosted instance, because of the short-circuit. An unhosted call
    // therefore neither writes the colour nor moves the remembered row.
    if ((instance.flags & fx::PluginHosted) && fill.take(k)) {
        double c[3];
        // For row 0 ("Custom") or a row outside the table, gradListColour returns the record's own
        // default colour, held to 0..1.
        gradListColour(k, colour.v.color.defaultValue, c);
        writeColour(colour, c);
    }
}
