#include "tests/support/effectHarness.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vtest {

PictureCaller::PictureCaller(const fx::PixelBuffer& picture, int m, int tileHeight)
    : picture_(picture), tileHeight_(tileHeight) {
    mode = m;
}

QSize PictureCaller::sourceSize() {
    return QSize(picture_.width, picture_.height);
}

bool PictureCaller::isCanceled() {
    return stopAfter_ >= 0 && progressCalls_ >= stopAfter_;
}

bool PictureCaller::progress(int, int) {
    ++progressCalls_;
    return isCanceled();
}

fx::PixelBuffer* PictureCaller::sourceTile(const fx::Point& p, fx::Rect& out) {
    if (!tiles_ || p.x < 0 || p.y < 0 || p.x >= picture_.width || p.y >= picture_.height)
        return nullptr;
    if (tile_ && tileRect_.contains(p)) {
        out = tileRect_;
        return tile_.get();
    }
    const int top = std::max(0, p.y - tileHeight_ / 2);
    const int bottom = std::min(picture_.height, top + tileHeight_);
    tileRect_ = fx::Rect{top, 0, bottom, picture_.width};
    tile_ = new fx::PixelBuffer(picture_.width, bottom - top, picture_.channels,
                                picture_.bytesPerChannel);
    tile_->blit(picture_, tileRect_, fx::Point{0, 0});
    ++tileReads_;
    out = tileRect_;
    return tile_.get();
}

EffectInstance::EffectInstance(const fx::PluginDescriptor& descriptor) {
    instance_ = descriptor.create();
    if (!instance_) throw std::runtime_error("the module's create gave no instance");
    instance_->addFlags(fx::PluginHosted);
}

EffectInstance::~EffectInstance() {
    if (instance_) instance_->descriptor->destroy(instance_);
}

fx::ParamRecord& EffectInstance::record(const char* key) const {
    for (int i = 0; i < instance_->paramCount; ++i) {
        fx::ParamRecord& r = *instance_->param(i);
        if (r.key && std::strcmp(r.key, key) == 0) return r;
    }
    throw std::invalid_argument(std::string("no record ") + key);
}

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
    if (r.flags & fx::ParamNotify) instance_->descriptor->parameterChanged(instance_, r.index);
}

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
    PictureCaller caller(dummy, 2);
    RenderInfo request(&caller);
    request.setImage(&dummy, dummy.bounds);
    request.fullWidth = request.fullHeight = 1;
    instance_->descriptor->prepare(instance_, &request);
    return instance_->descriptor->isActive(instance_);
}

namespace {
// The module request for one render over `buffer`, which lies at `region` in the picture.
void fillRequest(RenderInfo& request, fx::PixelBuffer& buffer, const fx::PixelBuffer& picture,
                 const fx::Rect& region) {
    request.setImage(&buffer, buffer.bounds);
    request.regionRect = region;
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    request.proxyScaleX = request.proxyScaleY = 1.0f;
}
}  // namespace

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

namespace {
// One render over the whole picture's buffer with `rect` as the render rectangle; `bands` is the
// request's band count.
fx::PixelBufferPtr renderOver(fx::Plugin* instance, const fx::PixelBuffer& picture,
                              const fx::Rect& rect, int bands) {
    fx::PixelBufferPtr out = picture.clone();
    PictureCaller caller(picture, bands);
    RenderInfo request(&caller);
    fillRequest(request, *out, picture, picture.bounds);
    request.bufferRect = rect;
    fx::renderInstance(instance, request);
    return out;
}
}  // namespace

fx::PixelBufferPtr renderWhole(fx::Plugin* instance, const fx::PixelBuffer& picture) {
    return renderOver(instance, picture, picture.bounds, 1);
}

fx::PixelBufferPtr renderPart(fx::Plugin* instance, const fx::PixelBuffer& picture,
                              const fx::Rect& rect) {
    return renderOver(instance, picture, rect, 2);
}

fx::PixelBufferPtr renderBanded(fx::Plugin* instance, const fx::PixelBuffer& picture,
                                int bandHeight, fx::Rect filter) {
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
        const Margins m = effectMargins(instance, picture, band);
        fx::Rect read{std::max(band.top - m.top, 0), std::max(band.left - m.left, 0),
                      std::min(band.bottom + m.bottom, picture.height),
                      std::min(band.right + m.right, picture.width)};
        fx::PixelBuffer buffer(read.width(), read.height(), picture.channels,
                               picture.bytesPerChannel);
        buffer.blit(picture, read, fx::Point{0, 0});
        RenderInfo request(&caller);
        fillRequest(request, buffer, picture, band);
        const bool finished = fx::renderInstance(instance, request);
        if (!finished) break;
        out->blit(buffer,
                  fx::Rect{band.top - read.top, band.left - read.left, band.bottom - read.top,
                           band.right - read.left},
                  fx::Point{band.left, band.top});
    }
    return out;
}

}  // namespace vtest
