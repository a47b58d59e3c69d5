/*
 * Serves a still picture as an image source, scaling a region to the asked size by nearest samples
 * and returning the last result again for an unchanged region and size.
 */
#include "pellux/stillSource.h"

#include <algorithm>

StillSource::StillSource(const QImage& picture, QObject* parent)
    : ImageSource(parent), picture_(picture.convertToFormat(QImage::Format_ARGB32)) {}

QImage StillSource::image(const fx::Rect& region, const QSize& size, float) {
    if (!last_.isNull() && lastRegion_ == region && lastSize_ == size) return last_;
    const QRect r(region.left, region.top, region.width(), region.height());
    if (picture_.isNull() || size.isEmpty() || r.isEmpty()) return {};
    QImage made(size, QImage::Format_ARGB32);
    // Nearest samples at the centres of the target pixels.
    const double sx = double(r.width()) / size.width();
    // For a region 100 wide drawn at 50, sx is 2, so target column 10 reads source column left +
    // 20.
    const double sy = double(r.height()) / size.height();
    for (int y = 0; y < size.height(); ++y) {
        // Sample coordinates are clamped into the picture, so a region reaching past its edges
        // repeats the edge pixels.
        const int fy = std::min(picture_.height() - 1, std::max(0, r.top() + int(y * sy)));
        const auto* from = reinterpret_cast<const QRgb*>(picture_.constScanLine(fy));
        auto* to = reinterpret_cast<QRgb*>(made.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            to[x] = from[std::min(picture_.width() - 1, std::max(0, r.left() + int(x * sx)))];
    }
    last_ = made;
    lastRegion_ = region;
    lastSize_ = size;
    return last_;
}

fx::Rect StillSource::filterArea() const {
    return area_ ? *area_ : ImageSource::filterArea();
}
