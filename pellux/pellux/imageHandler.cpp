/*
 * Holds the current image and one cached proxy at the thumbnail size, and makes proxies through
 * the image while a progress report runs; the thumbnail side is kept in the application settings.
 */
#include "pellux/imageHandler.h"

#include <QSettings>

#include "pellux/image.h"
#include "pellux/progressMgr.h"

namespace {
constexpr int kDefaultThumbnailSize = 120;

// Reports a proxy being made; stops the report however the making ends.
class ProgressScope {
public:
    explicit ProgressScope(const QString& text) : manager_(ProgressMgr::instance()) {
        if (manager_) manager_->start(text);
    }
    ~ProgressScope() {
        if (manager_) manager_->stop();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ProgressMgr* manager_;
};
}  // namespace

ImageHandler::ImageHandler() : Singleton<ImageHandler>(this) {
    int side = QSettings().value(QStringLiteral("/thumbnailSize"), kDefaultThumbnailSize).toInt();
    // A stored side of zero or less falls back to 120.
    if (side <= 0) side = kDefaultThumbnailSize;
    proxySize_ = QSize(side, side);
}

ImageHandler::~ImageHandler() = default;

void ImageHandler::setImage(Image* image) {
    if (image == image_) return;
    image_ = image;
    emit imageSelected(image_);
}

void ImageHandler::setProxySize(const QSize& size) {
    if (size == proxySize_ || size.isEmpty()) return;
    proxySize_ = size;
    // Only the width is stored; the constructor reads it back as both sides.
    QSettings().setValue(QStringLiteral("/thumbnailSize"), size.width());
    // A proxy of the old size would be served as one of the new size.
    proxy_.reset();
    emit imageChanged();
}

void ImageHandler::close() {
    if (image_) {
        image_ = nullptr;
        emit imageSelected(nullptr);
    }
    proxy_.reset();
}

ProxyPtr ImageHandler::makeProxy(const QSize& size) {
    // Callers check image_ first; the report stops when the scope ends.
    ProgressScope scope(tr("Generating proxy..."));
    return image_->makeProxy(size);
}

ProxyPtr ImageHandler::proxy(const QSize& size) {
    // The cache is filled at the thumbnail size on first use; any other size gets a fresh,
    // uncached proxy on each call.
    if (!proxy_ && image_) proxy_ = makeProxy(proxySize_);
    if (size == proxySize_) return proxy_;
    if (image_) return makeProxy(size);
    return ProxyPtr();
}
