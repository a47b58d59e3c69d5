/*
 * Serves a host layer through the context's readPixels callback. Size and filter area come from
 * the context, not from the layer. read fills a caller's buffer at that buffer's size and depth.
 * image builds 8-bit RGB32 previews and caches the last one, keyed on region and size.
 */
#include "host/photoshopSource.h"

#include <algorithm>

#include "host/pluginContext.h"

PhotoshopSource::PhotoshopSource(const PluginContext& context, const LayerRecord* layer)
    : context_(context), layer_(layer) {}

QSize PhotoshopSource::size() const {
    return QSize(context_.imageWidth, context_.imageHeight);
}

fx::Rect PhotoshopSource::filterArea() const {
    // The final render writes the host's filter rectangle, cut at the picture's edges.
    const fx::Rect& r = context_.filterRect;
    // With filterRect {-10, 0, 600, 900} on a 500-high, 800-wide picture, the result is {0, 0,
    // 500, 800}.
    return fx::Rect{std::max(r.top, 0), std::max(r.left, 0),
                    std::min(r.bottom, context_.imageHeight),
                    std::min(r.right, context_.imageWidth)};
}

QString PhotoshopSource::name() const {
    return layer_ ? QString::fromStdString(layer_->name) : QString();
}

bool PhotoshopSource::isValid() const {
    return layer_ != nullptr;
}

bool PhotoshopSource::read(fx::PixelBuffer* buffer, const fx::Rect& region, float) {
    if (!layer_ || !buffer || !buffer->data || buffer->channels != 4 ||
        (buffer->bytesPerChannel != 1 && buffer->bytesPerChannel != 2))
        return false;
    if (region.width() <= 0 || region.height() <= 0) return false;
    context_.readPixels(context_, layer_, region, buffer->height, buffer->width, buffer->origin,
                        int64_t(buffer->stride), buffer->bytesPerChannel);
    return true;
}

QImage PhotoshopSource::image(const fx::Rect& region, const QSize& size, float) {
    // A null preview is never served from the cache, so a failed build is retried on the next
    // call.
    if (!preview_.isNull() && previewSize_ == size && previewRect_ == region) return preview_;
    QImage made;
    if (layer_ && !size.isEmpty() && region.width() > 0 && region.height() > 0) {
        made = QImage(size, QImage::Format_RGB32);
        if (!made.isNull())
            context_.readPixels(context_, layer_, region, size.height(), size.width(), made.bits(),
                                made.bytesPerLine(), 1);
    }
    preview_ = made;
    previewRect_ = region;
    previewSize_ = size;
    return preview_;
}
