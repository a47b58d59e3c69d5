/*
 * Builds a one-channel matte from a 4-channel BGRA picture. ChannelExtractor turns each pixel into
 * one value and maps it through a table made from a band curve plus an optional clip ramp.
 * MatteMorphology shrinks or grows the matte with separable minimum/maximum passes and can invert
 * it. Matte binds these to records 0 to 9: readParameters stores their values and must run before
 * render, which extracts, shrinks or grows, blurs and inverts in that order, stopping at a
 * cancelled step.
 */
#include "effectkit/matte.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "effectkit/blurFilter.h"
#include "effectkit/clipRect.h"
#include "effectkit/hsv.h"
#include "effectkit/luma.h"
#include "effectkit/storedValue.h"
#include "fx/blurFilter.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

// The list record stores an index into these names and extractRows switches on that same index, so
// this order has to stay in step with the Extract constants.
const char* const kChannelNames[ExtractChannelCount] = {
    "Luminance", "Hue",        "Saturation", "Average", "Red",   "Green",
    "Blue",      "Layer Mask", "Cyan",       "Magenta", "Yellow"};

// The clip ramp applied to a table in place: entries below lo become 0, above hi full, the
// rest is stretched over 0..full.
template <class Table>
void applyClipRamp(Table& t, float black, float white) {
    const int full = Table::kFull;
    // Example at 8 bits with black 0.1 and white 0.2: lo = 25 and hi = 255 - 51 = 204, so input
    // 114 maps to 89 / 179 x 255 = 126.
    const int lo = fx::truncToInt(double(black) * full);
    const int hi = full - fx::truncToInt(double(white) * full);
    std::vector<int> ramp(Table::kSize);
    for (int i = 0; i < Table::kSize; ++i) {
        if (i < lo)
            ramp[i] = 0;
        else if (i > hi)
            ramp[i] = full;
        else
            ramp[i] = hi == lo ? 0 : fx::truncToInt(double(i - lo) / (hi - lo) * full);
    }
    // The ramp is applied to the curve's output, not its input: each entry is replaced by the ramp
    // at its current value, so the curve acts first.
    for (int i = 0; i < Table::kSize; ++i)
        t.entries[i] = decltype(+t.entries[0])(ramp[t.entries[i]]);
}

template <class T, int Full, class Table>
void extractRows(const fx::PixelBuffer& source, fx::PixelBuffer& destination, const fx::Rect& r,
                 int channel, const Table& table) {
    const float scale = 1.0f / float(Full);
    // 16-bit storage can hold values up to 65535; each sample and each result is held to Full so
    // that it stays a valid table index.
    auto cap = [](int v) { return v > Full ? Full : v; };
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* p = reinterpret_cast<const T*>(source.scanLine(y)) + 4 * r.left;
            T* out = reinterpret_cast<T*>(destination.scanLine(y)) + r.left;
            for (int x = r.left; x < r.right; ++x, p += 4, ++out) {
                const int b = cap(p[0]), g = cap(p[1]), red = cap(p[2]), a = cap(p[3]);
                int v = 0;
                switch (channel) {
                    case ExtractLuminance:
                        v = Full == 255 ? lumaOf8(red, g, b) : lumaOf16(red, g, b);
                        break;
                    case ExtractHue:
                    case ExtractSaturation: {
                        float h, s, val;
                        if constexpr (Full == 255)
                            rgbToHsv(red / 255.0f, g / 255.0f, b / 255.0f, &h, &s, &val);
                        else
                            rgbToHsv(red * scale, g * scale, b * scale, &h, &s, &val);
                        // Hue of 0..360 degrees is spread over 0..Full; a pixel without hue,
                        // reported as -1, is written as 0 directly and skips the table.
                        if (channel == ExtractSaturation) {
                            v = fx::truncToInt(double(s) * Full);
                        } else if (h == -1.0f) {
                            *out = 0;  // no hue: never selected
                            continue;
                        } else {
                            v = fx::truncToInt(double(h) / 360.0 * Full);
                        }
                        break;
                    }
                    case ExtractAverage:
                        // Average and the pair means below for cyan, magenta and yellow truncate,
                        // e.g. (255 + 254) / 2 = 254.
                        v = (b + g + red) / 3;
                        break;
                    case ExtractRed:
                        v = red;
                        break;
                    case ExtractGreen:
                        v = g;
                        break;
                    case ExtractBlue:
                        v = b;
                        break;
                    case ExtractLayerMask:
                        v = a;
                        break;
                    case ExtractCyan:
                        v = (g + b) / 2;
                        break;
                    case ExtractMagenta:
                        v = (red + b) / 2;
                        break;
                    case ExtractYellow:
                        v = (red + g) / 2;
                        break;
                    default:
                        v = 0;
                        break;
                }
                *out = T(table.entries[v < 0 ? 0 : cap(v)]);
            }
        }
    });
}

// One line of a shrink (minimum) or grow (maximum) with a fractional radius: whole samples
// within the radius count fully, the two at distance ceil(radius) count by the fraction. Near
// the line's ends the window is cut short and nothing within the radius is discounted.
template <int Full, bool Grow>
void morphLine(const std::vector<int>& in, std::vector<int>& out, float radius) {
    const int n = int(in.size());
    if (radius > float(n)) radius = float(n);  // a window past both ends covers the line
    // d is the farthest distance reached and e the weight of the samples at that distance: radius
    // 2.3 gives d = 3 and e of about 0.3; a whole radius gives e = 1 and no partial samples.
    const int d = int(std::ceil(radius));
    const float e = 1.0f - (float(d) - radius);
    // Grow scales the far sample toward 0, while shrink scales its distance from Full, so either
    // way a partial sample pulls the result less: shrinking with e = 0.3 at 8 bits turns a far 0
    // into 255 - 76 = 179.
    auto partial = [e](int s) {
        return Grow ? fx::truncToInt(double(e) * s) : Full - fx::truncToInt(double(e) * (Full - s));
    };
    auto pick = [](int a, int b) { return Grow ? std::max(a, b) : std::min(a, b); };
    for (int i = 0; i < n; ++i) {
        int c = in[i];
        int j = std::max(i - d, 0), k = std::min(i + d, n - 1);
        // Partial samples are used only when they lie inside the line; j and k then step past them
        // so that the full-weight loop does not count them again.
        if (e < 1.0f) {
            if (i - d >= 0) c = pick(c, partial(in[j++]));
            if (i + d <= n - 1) c = pick(c, partial(in[k--]));
        }
        for (int t = j; t <= k; ++t) c = pick(c, in[t]);
        out[i] = c;
    }
}

// One direction of a pass over rect: rows (vertical false) or columns. The lines are spread
// over the worker pool; false when the callbacks asked to stop (the destination is then partly
// written).
template <class T, int Full, bool Grow>
bool morphPass(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r, float radius,
               bool vertical, fx::BlurFilter::Callbacks* callbacks) {
    // A vertical pass has one line per column of r, each r.height() samples long; a horizontal
    // pass has one line per row.
    const int lines = vertical ? r.width() : r.height();
    const int n = vertical ? r.height() : r.width();
    // Line l of the pass is row l of this rectangle, as long as a line.
    const fx::Rect lineSpace{0, 0, lines, n};
    // forEachRowBand reports a stop as true, so the result is negated into "finished".
    return !fx::forEachRowBand(
        lineSpace,
        [&](int first, int last) {
            // Each band allocates its own scratch lines, so bands never share buffers.
            std::vector<int> line(n), result(n);
            for (int l = first; l < last; ++l) {
                const int x0 = vertical ? r.left + l : r.left;
                const int y0 = vertical ? r.top : r.top + l;
                for (int i = 0; i < n; ++i) {
                    const int x = vertical ? x0 : x0 + i, y = vertical ? y0 + i : y0;
                    const int v = reinterpret_cast<const T*>(src.scanLine(y))[x];
                    line[i] = v > Full ? Full : v;
                }
                if (radius > 0.0f)
                    morphLine<Full, Grow>(line, result, radius);
                else
                    result = line;
                for (int i = 0; i < n; ++i) {
                    const int x = vertical ? x0 : x0 + i, y = vertical ? y0 + i : y0;
                    reinterpret_cast<T*>(dst.scanLine(y))[x] = T(result[i]);
                }
            }
        },
        callbacks);
}

template <class T, int Full>
bool shrinkGrowDepth(const fx::PixelBuffer& source, fx::PixelBuffer& destination, const fx::Rect& r,
                     float radiusX, float radiusY, fx::BlurFilter::Callbacks* callbacks) {
    // Work has the source's full size because both passes address pixels by their absolute row and
    // column.
    fx::PixelBuffer work(source.width, source.height, 1, source.bytesPerChannel);
    // The sign of radiusX picks the operation. Because of &&, a cancelled first pass skips the
    // second and returns false.
    if (radiusX > 0.0f)  // grow: columns first, then rows
        return morphPass<T, Full, true>(source, work, r, radiusY, true, callbacks) &&
               morphPass<T, Full, true>(work, destination, r, radiusX, false, callbacks);
    // shrink: rows first, then columns
    return morphPass<T, Full, false>(source, work, r, std::fabs(radiusX), false, callbacks) &&
           morphPass<T, Full, false>(work, destination, r, std::fabs(radiusY), true, callbacks);
}

}  // namespace

// Both tables exist from the start, so rebuildTable and extract dereference them without checks.
ChannelExtractor::ChannelExtractor()
    : curve_(identityCurve()),
      table8_(std::make_unique<Lut8>()),
      table16_(std::make_unique<Lut16>()) {}

bool ChannelExtractor::setDepth(int bytesPerChannel) {
    // Returns true only when the depth actually changes, and only then marks the table for
    // rebuilding.
    if (bytesPerChannel == depth_) return false;
    depth_ = bytesPerChannel;
    dirty_ = true;
    return true;
}

void ChannelExtractor::setFalloff(float position, float range) {
    // The curve becomes a band at position with width range, the last argument fixed; the table is
    // only marked dirty here, not rebuilt.
    curve_ = bandCurve(position, range, double(0.2f));
    dirty_ = true;
}

void ChannelExtractor::setCurve(const ToneCurve& curve) {
    if (&curve == &curve_) return;
    curve_ = curve;
    dirty_ = true;
}

void ChannelExtractor::setClip(float black, float white, float, float) {
    // Black is held so that black + white never exceeds 1, which keeps lo <= hi in applyClipRamp:
    // black 0.7 with white 0.4 becomes 0.6. The last two arguments are ignored, and the table is
    // rebuilt at once.
    if (black > 1.0f - white) black = 1.0f - white;
    clipBlack_ = black;
    clipWhite_ = white;
    rebuildTable();
}

// The clips are part of the table whenever it is rebuilt, also after a depth change.
void ChannelExtractor::rebuildTable() {
    // Only the table of the current depth is rebuilt, any depth other than 1 using the 16-bit one;
    // clearing dirty_ leaves the other table stale, which is why setDepth marks a change dirty.
    const bool clip = clipBlack_ != 0.0f || clipWhite_ != 0.0f;
    if (depth_ == 1) {
        table8_->fromCurve(curve_);
        if (clip) applyClipRamp(*table8_, clipBlack_, clipWhite_);
    } else {
        table16_->fromCurve(curve_);
        if (clip) applyClipRamp(*table16_, clipBlack_, clipWhite_);
    }
    dirty_ = false;
}

bool ChannelExtractor::extract(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                               const fx::Rect& rect, int channel,
                               fx::BlurFilter::Callbacks* callbacks) {
    // Mismatched or missing buffers return true, the same answer as a finished run.
    if (!source.data || !destination.data || source.channels != 4 || destination.channels != 1 ||
        source.bytesPerChannel != destination.bytesPerChannel)
        return true;
    destination.clearOutside(source.bounds);
    if (setDepth(source.bytesPerChannel)) dirty_ = true;
    // A depth change or a pending curve change rebuilds the table before any row is read.
    if (dirty_) rebuildTable();
    const fx::Rect r = clipRect(clipRect(rect, source.bounds), destination.bounds);
    return !fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            // Each band spans rows top..bottom across all of r's columns.
            const fx::Rect band{top, r.left, bottom, r.right};
            if (depth_ == 1)
                extractRows<uint8_t, 255>(source, destination, band, channel, *table8_);
            else if (depth_ == 2)
                extractRows<uint16_t, 32768>(source, destination, band, channel, *table16_);
        },
        callbacks);
}

bool MatteMorphology::shrinkGrow(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                                 fx::Rect rect, float radiusX, float radiusY,
                                 fx::BlurFilter::Callbacks* callbacks) {
    // Both buffers must be one-channel and of the same format and size; otherwise nothing is
    // written and true is returned.
    if (!source.data || !destination.data || source.channels != 1 || destination.channels != 1 ||
        !source.sameFormat(destination) || source.width != destination.width ||
        source.height != destination.height)
        return true;
    const fx::Rect r = clipRect(rect, source.bounds);
    // An empty rectangle does nothing; a depth other than 1 or 2 also returns true without
    // writing.
    if (r.isEmpty()) return true;
    if (source.bytesPerChannel == 1)
        return shrinkGrowDepth<uint8_t, 255>(source, destination, r, radiusX, radiusY, callbacks);
    if (source.bytesPerChannel == 2)
        return shrinkGrowDepth<uint16_t, 32768>(source, destination, r, radiusX, radiusY,
                                                callbacks);
    return true;
}

void MatteMorphology::invert(fx::PixelBuffer& image, fx::Rect rect,
                             fx::BlurFilter::Callbacks* callbacks) {
    if (!image.data || image.channels != 1) return;
    const fx::Rect r = clipRect(rect, image.bounds);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                if (image.bytesPerChannel == 1) {
                    uint8_t* p = image.scanLine(y);
                    for (int x = r.left; x < r.right; ++x) p[x] = uint8_t(255 - p[x]);
                } else if (image.bytesPerChannel == 2) {
                    uint16_t* p = reinterpret_cast<uint16_t*>(image.scanLine(y));
                    // Samples above 32768 are first held to it, so they invert to 0 rather than
                    // going below zero.
                    for (int x = r.left; x < r.right; ++x)
                        p[x] = uint16_t(32768 - std::min<int>(p[x], 32768));
                }
            }
        },
        callbacks);
}

void Matte::defineParameters(fx::ParamRecord* first, int count, const char* keyPrefix) {
    // With fewer records than kRecordCount, none of them is touched.
    if (count < kRecordCount) return;
    fx::ParamRecord* r = first;
    r[0].initList("extractOn", "Extract On", kChannelNames, ExtractChannelCount, channel_);
    r[0].addFlags(fx::ParamMark4);
    // Position 0..1 is shown as 0..100 rounded to one decimal, so 0.4567 shows 45.7; range is
    // shown as range x 50, and readParameters divides by 50 to get it back.
    r[1].initRange("position", "Position", 0, 100, std::round(double(position_) * 1000.0) / 10.0,
                   1);
    r[2].initRange("range", "Range", 0, 100, std::round(double(range_) * 500.0) / 10.0, 1);
    r[3].initRange("clipBlack", "Black Clip", 0, 100, 0, 1);
    r[4].initRange("clipWhite", "White Clip", 0, 100, 0, 1);
    for (int i = 1; i <= 4; ++i) {
        r[i].setOpen(true);
        r[i].addFlags(0x4000);
    }
    r[5].initRange("matteAdjust", "Shrink/Grow", -50, 50, 0, 1);
    r[6].initRange("matteBlurX", "Horizontal Blur", 0, 300, blurX_, 1);
    r[7].initRange("matteBlurY", "Vertical Blur", 0, 300, blurY_, 1);
    r[8].initToggle("matteBlurGang", "Gang Blur", gang_);
    // ParamNotify routes a click on Gang Blur to parameterChanged, which enables or disables the
    // vertical blur.
    r[8].addFlags(fx::ParamNotify);
    r[9].initToggle("invert", "Invert", false);
    // With a prefix, each record that has a key gets the prefix put in front of it; records
    // without a key are skipped.
    if (keyPrefix) {
        for (int i = 0; i < kRecordCount; ++i) {
            if (!r[i].key) continue;
            const std::string key = std::string(keyPrefix) + r[i].key;
            r[i].setKey(key.c_str(), true);
        }
    }
}

void Matte::parameterChanged(fx::ParamRecord* first, int index) {
    // A ganged blur uses the horizontal radius in both directions, as render does, so the vertical
    // field is disabled while Gang is on.
    if (index == 8) first[7].setEnabled(first[8].v.toggle.value == 0);
}

bool Matte::readParameters(const fx::ParamRecord* first, int count,
                           const fx::Plugin::RenderInfo* request) {
    if (count < kRecordCount) return false;
    // A depth change alone counts as a change, since the lookup table has to be rebuilt for the
    // new depth.
    bool changed = request ? extractor_.setDepth(request->bytesPerChannel) : false;
    // Stored values are held to their records: a channel outside the list is the first one.
    const int channel = fx::listIndex(first[0]);
    const float position = float(fx::rangeValue(first[1]) / 100.0);
    const float range = float(fx::rangeValue(first[2]) / 50.0);
    if (channel != channel_) changed = true;
    channel_ = channel;
    if (position != position_ || range != range_) {
        position_ = position;
        range_ = range;
        changed = true;
    }
    const float black = float(fx::rangeValue(first[3]) / 100.0);
    const float white = float(fx::rangeValue(first[4]) / 100.0);
    // The table is rebuilt when a clip changed, on the first read while read_ is still false, or
    // when anything above changed, channel or depth included; setFalloff marks the curve dirty and
    // setClip then rebuilds with both.
    if (black != extractor_.clipBlack() || white != extractor_.clipWhite() || !read_ || changed) {
        extractor_.setFalloff(position_, range_);
        extractor_.setClip(black, white, 0.25f, 0.25f);
        changed = true;
    }
    read_ = true;
    const float shrinkGrow = float(fx::rangeValue(first[5]));
    const float blurX = float(fx::rangeValue(first[6]));
    const float blurY = float(fx::rangeValue(first[7]));
    const bool gang = first[8].v.toggle.value != 0;
    const bool invert = first[9].v.toggle.value != 0;
    // Record values are compared with the fields before these are overwritten, so the return value
    // tells whether a render would differ.
    if (shrinkGrow != shrinkGrow_ || blurX != blurX_ || blurY != blurY_ || gang != gang_ ||
        invert != invert_)
        changed = true;
    shrinkGrow_ = shrinkGrow;
    blurX_ = blurX;
    blurY_ = blurY;
    gang_ = gang;
    invert_ = invert;
    return changed;
}

void Matte::render(fx::PixelBufferPtr& matte, const fx::PixelBuffer& source, const fx::Rect& rect,
                   const fx::Plugin::RenderInfo* request, const fx::ParamRecord* record) {
    (void)record;  // built anew every time: nothing is cached between renders
    // A fresh one-channel matte of the source's full size replaces whatever matte held.
    matte = new fx::PixelBuffer(source.width, source.height, 1, source.bytesPerChannel);
    // The passes poll the render's progress and cancel; that changes nothing the caller holds.
    BlurFilter::BlurCallbacks callbacks;
    callbacks.request = const_cast<fx::Plugin::RenderInfo*>(request);
    // extract returns false only when stopped; the partly written matte is left for the caller.
    if (!extractor_.extract(source, *matte, rect, channel_, &callbacks)) return;
    // Without a request, shrink/grow runs at full scale and the blur is skipped.
    const float proxyX = request ? request->proxyScaleX : 1.0f;
    const float proxyY = request ? request->proxyScaleY : 1.0f;
    if (shrinkGrow_ != 0.0f) {
        fx::PixelBufferPtr second(
            new fx::PixelBuffer(source.width, source.height, 1, source.bytesPerChannel));
        // The radius is scaled by the proxy factor, so a half-size preview shrinks by half as many
        // pixels; the result becomes the matte even when the pass was stopped.
        const bool whole = MatteMorphology::shrinkGrow(*matte, *second, rect, proxyX * shrinkGrow_,
                                                       proxyY * shrinkGrow_, &callbacks);
        matte = second;
        if (!whole) return;
    }
    if ((blurX_ > 0.0f || blurY_ > 0.0f) && request) {
        // The blur polls the render's progress and cancel; that changes nothing the caller
        // holds.
        BlurFilter blur(const_cast<fx::Plugin::RenderInfo*>(request));
        // intParam0 sets the blur iterations and is also given to BlurFilter::margin in
        // matteReach, so both agree on how far the blur spreads.
        blur.setIterations(request->intParam0);
        blur.setRadius(request->scaleX(blurX_), request->scaleY(gang_ ? blurX_ : blurY_));
        blur.blur(*matte, rect);
        if (blur.cancelled()) return;
    }
    if (invert_ && !(request && request->canceled))
        MatteMorphology::invert(*matte, rect, &callbacks);
}

namespace {

// The reach of a matte with these settings; the one body of the member and the records' form.
void matteReach(float shrinkGrow, float blurX, float blurY, bool gang,
                const fx::Plugin::RenderInfo& request, int* x, int* y) {
    auto morphology = [](float radius) {
        const double r = std::fabs(double(radius));
        // Example: shrinkGrow -2.5 at proxy scale 0.5 gives 1.25, rounded up to 2 pixels; the cap
        // at 2^29 keeps the int conversion in range.
        return r > 0.0 ? int(std::min(std::ceil(r), double(1 << 29))) : 0;
    };
    int rx = shrinkGrow != 0.0f ? morphology(request.proxyScaleX * shrinkGrow) : 0;
    int ry = shrinkGrow != 0.0f ? morphology(request.proxyScaleY * shrinkGrow) : 0;
    // The blur margin uses the same scaled radii, gang rule and iteration count as render, so the
    // reported reach matches what render touches.
    if (blurX > 0.0f || blurY > 0.0f) {
        rx += fx::BlurFilter::margin(request.scaleX(blurX), false, request.intParam0);
        ry +=
            fx::BlurFilter::margin(request.scaleY(gang ? blurX : blurY), false, request.intParam0);
    }
    if (x) *x = rx;
    if (y) *y = ry;
}

}  // namespace

void Matte::reach(const fx::Plugin::RenderInfo& request, int* x, int* y) const {
    // Uses the stored fields, so the result reflects the last readParameters.
    matteReach(shrinkGrow_, blurX_, blurY_, gang_, request, x, y);
}

void Matte::reach(const fx::ParamRecord* first, int count, const fx::Plugin::RenderInfo& request,
                  int* x, int* y) {
    // Both outputs start at 0, which is the answer for missing or short records.
    if (x) *x = 0;
    if (y) *y = 0;
    if (!first || count < kRecordCount) return;
    matteReach(float(fx::rangeValue(first[5])), float(fx::rangeValue(first[6])),
               float(fx::rangeValue(first[7])), first[8].v.toggle.value != 0, request, x, y);
}

fx::PixelBufferPtr Matte::render(const fx::PixelBuffer& source, const fx::Rect& rect,
                                 const fx::Plugin::RenderInfo* request,
                                 const fx::ParamRecord* record) {
    // Returns whatever the other render left in the matte, including a partly built matte after a
    // stop.
    fx::PixelBufferPtr matte;
    render(matte, source, rect, request, record);
    return matte;
}
