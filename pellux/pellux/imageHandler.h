#pragma once

// Knows the run's current source picture and keeps one reduced proxy of it at the thumbnail
// size, from which the browsers' thumbnails are rendered.

#include <QObject>
#include <QSize>

#include "pellux/handles.h"
#include "pellux/proxy.h"
#include "pellux/singleton.h"

class Image;

class ImageHandler : public QObject, public Singleton<ImageHandler> {
    Q_OBJECT

public:
    // The proxy size is the stored thumbnail size ("/thumbnailSize", 120 when absent), square.
    ImageHandler();
    ~ImageHandler() override;

    QSize proxySize() const { return proxySize_; }

    // A reduced picture of the current image at the size. At the proxy size it is the one
    // cached proxy, made on first request (callers must not change its pixels); at any other
    // size a new proxy. Null when no image is set and nothing is cached.
    ProxyPtr proxy(const QSize& size);

signals:
    void imageSelected(const Image* image);
    // The proxy size changed: thumbnails made at the old size are stale.
    void imageChanged();

public slots:
    void setImage(Image* image);
    // Stores the width as the thumbnail size in the settings and announces the change; nothing
    // when the size is the current one. The cached proxy is made again at the new size.
    void setProxySize(const QSize& size);
    // Forgets the image and the cached proxy.
    void close();

private:
    ProxyPtr makeProxy(const QSize& size);

    Image* image_ = nullptr;
    QSize proxySize_;
    ProxyPtr proxy_;
};
