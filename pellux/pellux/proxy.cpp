#include "pellux/proxy.h"

#include "pellux/image.h"

Proxy::Proxy(const QString& name, Image* image, const fx::PixelBufferPtr& buffer, const QSize& size)
    : name_(name), image_(image), buffer_(buffer), size_(size) {
    if (buffer_) regionRect_ = buffer_->bounds;
}

void Proxy::setRegion(const fx::Rect& rect) {
    regionRect_ = rect;
    isRegion_ = true;
}

QSize Proxy::imageSize() const {
    if (isRegion_) {
        // A region is part of a larger picture: its buffer never tells that picture's size.
        if (image_) return QSize(image_->width, image_->height);
        return size_;
    }
    if (buffer_) return QSize(buffer_->width, buffer_->height);
    return size_;
}

void Proxy::scale(float& x, float& y) const {
    x = y = 1.0f;
    if (!buffer_ || !image_ || isRegion_) return;
    // An image whose size is not known yet gives no scale rather than a division by zero.
    if (image_->width <= 0 || image_->height <= 0) return;
    x = float(buffer_->width) / float(image_->width);
    y = float(buffer_->height) / float(image_->height);
}

ProxyPtr Proxy::clone(const QString& name) const {
    if (!buffer_) return ProxyPtr();
    return ProxyPtr(new Proxy(name, image_, buffer_->clone(), size_));
}
