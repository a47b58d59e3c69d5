/*
 * Drives an effect module's instance the way a host would, for tests. PictureCaller serves tiles
 * of one whole picture as the source and counts progress calls so a test can cancel a render after
 * a set number. EffectInstance creates and destroys an instance, finds records by key and writes
 * them, calling the module's change handler for notifying records. The render helpers render the
 * whole picture, a part of it, or band by band; each band is read with the margins the module's
 * expandRect asks for and copied back into a clone of the picture. withLayerMask and faultOf build
 * a picture with a patterned alpha and check an output against rules on alpha, full scale and the
 * render rectangle.
 */
#include "tests/support/effectHarness.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/pictures.h"

namespace vtest {

PictureCaller::PictureCaller(const fx::PixelBuffer& picture, int m, int tileHeight)
    : picture_(picture), tileHeight_(tileHeight) {
    mode = m;
}

QSize PictureCaller::sourceSize() {
    return QSize(picture_.width, picture_.height);
}

// A negative stopAfter_ never cancels; otherwise the count is taken after progress increments it,
// so with stopAfter_ 2 the second progress call reports cancel.
bool PictureCaller::isCanceled() {
    return stopAfter_ >= 0 && progressCalls_ >= stopAfter_;
}

bool PictureCaller::progress(int, int) {
    ++progressCalls_;
    return isCanceled();
}

// Only one tile is cached: a point inside it reuses it, any other point cuts a new one around that
// point.
fx::PixelBuffer* PictureCaller::sourceTile(const fx::Point& p, fx::Rect& out) {
    if (!tiles_ || p.x < 0 || p.y < 0 || p.x >= picture_.width || p.y >= picture_.height)
        return nullptr;
    if (tile_ && tileRect_.contains(p)) {
        out = tileRect_;
        return tile_.get();
    }
    // The tile starts half a tile above p and is clipped to the picture, so it can hold fewer
    // rows; with tileHeight_ 16, p.y 95 and height 100 it spans rows 87 to 100, 13 rows. A
    // positive windowWidth_ narrows columns the same way, otherwise the tile is full width.
    const int top = std::max(0, p.y - tileHeight_ / 2);
    const int bottom = std::min(picture_.height, top + tileHeight_);
    const int left = windowWidth_ > 0 ? std::max(0, p.x - windowWidth_ / 2) : 0;
    const int right =
        windowWidth_ > 0 ? std::min(picture_.width, left + windowWidth_) : picture_.width;
    tileRect_ = fx::Rect{top, left, bottom, right};
    // The new tile replaces the cached one, filled from the picture's tileRect_ area at its own
    // origin, and tileReads_ counts each cut.
    tile_ = new fx::PixelBuffer(right - left, bottom - top, picture_.channels,
                                picture_.bytesPerChannel);
    tile_->blit(picture_, tileRect_, fx::Point{0, 0});
    ++tileReads_;
    out = tileRect_;
    return tile_.get();
}

// Throwing here means the destructor only ever sees an instance that create gave.
EffectInstance::EffectInstance(const fx::PluginDescriptor& descriptor) {
    instance_ = descriptor.create();
    if (!instance_) throw std::runtime_error("the module's create gave no instance");
    instance_->addFlags(fx::PluginHosted);
}

EffectInstance::~EffectInstance() {
    if (instance_) instance_->descriptor->destroy(instance_);
}

// The search is linear and the first record whose key matches wins; records without a key are
// skipped, and no match throws instead of returning a stray record.
fx::ParamRecord& EffectInstance::record(const char* key) const {
    for (int i = 0; i < instance_->paramCount; ++i) {
        fx::ParamRecord& r = *instance_->param(i);
        if (r.key && std::strcmp(r.key, key) == 0) return r;
    }
    throw std::invalid_argument(std::string("no record ") + key);
}

// List values are truncated, so 2.9 picks item 2, and any nonzero number turns a toggle on; other
// record types throw before anything is written.
void EffectInstance::set(const char* key, double value) const {
    fx::ParamRecord& r = record(key);
    switch (r.type) {
        case fx::ParamRange:
            r.v.range.value = value;
            break;
        case fx::ParamList:
            r.v.list.value = int(value);
            break;
        case fx::ParamToggle:
            r.v.toggle.value = value != 0;
            break;
        default:
            throw std::invalid_argument(std::string("record is not a number: ") + key);
    }
    // The handler runs after the write, so it sees the new value and can fill in dependent records
    // as it would for the host.
    if (r.flags & fx::ParamNotify) instance_->descriptor->parameterChanged(instance_, r.index);
}

// The channels are written as given, without rounding to 8 bits or clamping.
void EffectInstance::setColour(const char* key, double red, double green, double blue) const {
    fx::ParamRecord& r = record(key);
    if (r.type != fx::ParamColor) throw std::invalid_argument(std::string("not a colour: ") + key);
    r.v.color.value[0] = red;
    r.v.color.value[1] = green;
    r.v.color.value[2] = blue;
    if (r.flags & fx::ParamNotify) instance_->descriptor->parameterChanged(instance_, r.index);
}

bool EffectInstance::isActive() const {
    // isActive reads what prepare derived from the values, as in a render.
    fx::PixelBuffer dummy(1, 1, 4, 1);
    // A 1 by 1 picture with four one-byte channels is enough to let prepare run.
    PictureCaller caller(dummy, 2);
    RenderInfo request(&caller);
    request.setImage(&dummy, dummy.bounds);
    request.fullWidth = request.fullHeight = 1;
    instance_->descriptor->prepare(instance_, &request);
    return instance_->descriptor->isActive(instance_);
}

// Margins are how far expandRect grows the band past each side, after clipping to the picture, and
// are never negative. A band of rows 10 to 20 grown by 4 gives a top margin of 4; a band at row 0
// grown to minus 4 is clipped back, giving 0.
Margins effectMargins(fx::Plugin* instance, const fx::PixelBuffer& picture, const fx::Rect& band) {
    PictureCaller caller(picture, 2);
    RenderInfo request(&caller);
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    fx::Rect grown = band;
    instance->descriptor->expandRect(instance, &request, &grown);
    grown.left = std::max(grown.left, 0);
    grown.top = std::max(grown.top, 0);
    grown.right = std::min(grown.right, picture.width);
    grown.bottom = std::min(grown.bottom, picture.height);
    Margins m;
    m.top = std::max(0, band.top - grown.top);
    m.left = std::max(0, band.left - grown.left);
    m.bottom = std::max(0, grown.bottom - band.bottom);
    m.right = std::max(0, grown.right - band.right);
    return m;
}

// The band plus its margins, clipped to the picture again: the rows and columns a render of the
// band has to read.
fx::Rect PluginRenderer::readRect(const fx::PixelBuffer& picture, const fx::Rect& band) {
    const Margins m = effectMargins(instance_, picture, band);
    return fx::Rect{std::max(band.top - m.top, 0), std::max(band.left - m.left, 0),
                    std::min(band.bottom + m.bottom, picture.height),
                    std::min(band.right + m.right, picture.width)};
}

// buffer holds the picture's bufferRect area, region is what to write, and the full size and a
// proxy scale of 1 describe the whole picture; the result is renderInstance's, which renderBanded
// uses to stop.
bool PluginRenderer::render(const fx::PixelBufferPtr& buffer, const fx::Rect& bufferRect,
                            const fx::Rect& region, const fx::PixelBuffer& picture,
                            fx::RenderCaller& caller) {
    RenderInfo request(&caller);
    request.setImage(buffer.get(), bufferRect);
    request.regionRect = region;
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    request.proxyScaleX = request.proxyScaleY = 1.0f;
    return fx::renderInstance(instance_, request);
}

namespace {
// One render over the whole picture's buffer with `rect` as the render rectangle; `bands` is the
// request's band count.
fx::PixelBufferPtr renderOver(Renderer& renderer, const fx::PixelBuffer& picture,
                              const fx::Rect& rect, int bands) {
    // The output starts as a copy of the picture, so any pixel the render leaves keeps its input
    // value.
    fx::PixelBufferPtr out = picture.clone();
    PictureCaller caller(picture, bands);
    renderer.render(out, rect, picture.bounds, picture, caller);
    return out;
}
}  // namespace

fx::PixelBufferPtr renderWhole(Renderer& renderer, const fx::PixelBuffer& picture) {
    return renderOver(renderer, picture, picture.bounds, 1);
}

fx::PixelBufferPtr renderWhole(fx::Plugin* instance, const fx::PixelBuffer& picture) {
    PluginRenderer renderer(instance);
    return renderWhole(renderer, picture);
}

fx::PixelBufferPtr renderPart(Renderer& renderer, const fx::PixelBuffer& picture,
                              const fx::Rect& rect) {
    return renderOver(renderer, picture, rect, 2);
}

fx::PixelBufferPtr renderPart(fx::Plugin* instance, const fx::PixelBuffer& picture,
                              const fx::Rect& rect) {
    PluginRenderer renderer(instance);
    return renderPart(renderer, picture, rect);
}

fx::PixelBufferPtr renderBanded(Renderer& renderer, const fx::PixelBuffer& picture, int bandHeight,
                                fx::Rect filter) {
    // An empty filter means the whole picture, and bands rounds up: a filter 100 rows high with
    // bands of 30 gives 4 bands, the last one rows 90 to 100.
    if (filter.isEmpty()) filter = picture.bounds;
    bandHeight = std::max(1, bandHeight);
    const int bands = (filter.height() + bandHeight - 1) / bandHeight;

    fx::PixelBufferPtr out = picture.clone();
    PictureCaller caller(picture, bands);
    for (int i = 0; i < bands; ++i) {
        fx::Rect band{filter.top + i * bandHeight, filter.left,
                      std::min(filter.top + (i + 1) * bandHeight, filter.bottom), filter.right};
        // Asked per band: the margins come back clipped to the picture, so those of the first
        // band (at the top edge) say nothing about the bands below it.
        const fx::Rect read = renderer.readRect(picture, band);
        // Each band renders in its own buffer holding just the rows and columns readRect gave,
        // while the band itself stays in picture coordinates.
        fx::PixelBufferPtr buffer(new fx::PixelBuffer(read.width(), read.height(), picture.channels,
                                                      picture.bytesPerChannel));
        buffer->blit(picture, read, fx::Point{0, 0});
        // On a failed render the loop stops, so the output keeps the bands done so far and the
        // input everywhere else.
        if (!renderer.render(buffer, buffer->bounds, band, picture, caller)) break;
        // Only the band is copied back, shifted by the read rectangle's origin: with read.top 26
        // and band.top 30, buffer rows from 4 on go to picture rows from 30 on.
        out->blit(*buffer,
                  fx::Rect{band.top - read.top, band.left - read.left, band.bottom - read.top,
                           band.right - read.left},
                  fx::Point{band.left, band.top});
    }
    return out;
}

fx::PixelBufferPtr renderBanded(fx::Plugin* instance, const fx::PixelBuffer& picture,
                                int bandHeight, fx::Rect filter) {
    PluginRenderer renderer(instance);
    return renderBanded(renderer, picture, bandHeight, filter);
}

// Every other id keeps its alpha unchanged.
Alpha alphaRule(const char* id) {
    const std::string s(id);
    // The plain blur and Center Spot blur all four channels alike; Lens Distortion moves whole
    // pixels, the mask with them.
    return s == "FastBlur" || s == "CenterSpot" || s == "LensDistortion" ? Alpha::BlurredLikeColour
                                                                           : Alpha::Kept;
}

fx::PixelBufferPtr withLayerMask(const fx::PixelBuffer& picture, Alpha rule) {
    // Full scale is 255 for one byte per channel and 32768 otherwise.
    const int full = picture.bytesPerChannel == 1 ? 255 : 32768;
    const int cx = picture.width / 2, cy = picture.height / 2;
    return makePicture(picture.width, picture.height, picture.bytesPerChannel,
                       [&](int x, int y, int c) {
                           if (c != 3) return sample(picture, x, y, c);
                           // For modules that treat alpha like colour, alpha copies green, so a
                           // correct output has alpha equal to its green.
                           if (rule == Alpha::BlurredLikeColour) return sample(picture, x, y, 1);
                           // Otherwise the pattern mixes zero, full and graded alpha: columns 0 to
                           // 4, 15 to 19 and so on are zero, rows 4 to 7, 16 to 19 and so on are
                           // full, and the rest takes the squared distance from the centre modulo
                           // 97, scaled so 96 is full and 97 is zero.
                           if ((x / 5) % 3 == 0) return 0;     // hidden columns
                           if ((y / 4) % 3 == 1) return full;  // shown rows
                           const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                           return int(int64_t(full) * (d2 % 97) / 96);  // graded rings
                       });
}

// Checks every pixel and all four channels in order and returns text for the first fault found;
// the checks are exclusive, so one sample reports at most one fault.
std::string faultOf(const fx::PixelBuffer& in, const fx::PixelBuffer& out, const fx::Rect& rect,
                    Alpha rule) {
    const int full = in.bytesPerChannel == 1 ? 255 : 32768;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const bool inside = rect.contains(fx::Point{x, y});
            for (int c = 0; c < 4; ++c) {
                const int was = sample(in, x, y, c), is = sample(out, x, y, c);
                const char* what = nullptr;
                // Under BlurredLikeColour an alpha is a fault only when it differs both from the
                // output's green and from the input alpha.
                if (c == 3 && rule == Alpha::Kept && is != was)
                    what = "alpha changed";
                // A view that shows a mask instead keeps alpha as it was.
                else if (c == 3 && rule == Alpha::BlurredLikeColour && is != sample(out, x, y, 1) &&
                         is != was)
                    what = "alpha went otherwise than green";
                else if (is > full)
                    what = "above full scale";
                else if (!inside && is != was)
                    what = "changed outside the rectangle";
                // The text names the fault, the pixel, the channel and the value before and after,
                // for example changed outside the rectangle at (3, 7) channel 0: 12 -> 15.
                if (what) {
                    std::ostringstream s;
                    s << what << " at (" << x << ", " << y << ") channel " << c << ": " << was
                      << " -> " << is;
                    return s.str();
                }
            }
        }
    // An empty string means the output keeps every rule.
    return {};
}

}  // namespace vtest
