#pragma once

// An image buffer that stands for a picture at a known scale: a reduced copy of the whole
// picture (previews, thumbnails) or a region of it (a band of the final render, the visible
// part of the viewer). Effects render into proxies.

#include <QSize>
#include <QString>

#include "fx/pixelBuffer.h"
#include "pellux/handles.h"

class Image;

class Proxy : public RefCountBase {
public:
    // `image` is borrowed and may be null; `size` is the picture's size, used when neither an
    // image nor a buffer tells it.
    Proxy(const QString& name, Image* image, const fx::PixelBufferPtr& buffer, const QSize& size);

    QString name() const { return name_; }
    Image* image() const { return image_; }
    fx::PixelBufferPtr buffer() const { return buffer_; }
    fx::Rect regionRect() const { return regionRect_; }
    // The size given at construction: for a reduced copy, the size it was asked for.
    QSize size() const { return size_; }

    // The buffer now holds that rectangle of the picture, at the scale of the render.
    void setRegion(const fx::Rect& rect);
    bool isRegion() const { return isRegion_; }

    // The whole picture's size at the proxy's scale.
    QSize imageSize() const;
    // Buffer size over picture size for a reduced copy of a known picture; 1, 1 otherwise.
    void scale(float& x, float& y) const;

    // A copy with its own pixels, not a region; null without a buffer.
    ProxyPtr clone(const QString& name) const;
    ProxyPtr clone() const { return clone(name_); }

private:
    QString name_;
    Image* image_;
    fx::PixelBufferPtr buffer_;
    QSize size_;
    fx::Rect regionRect_;
    bool isRegion_ = false;
};
