#include "ui/viewerOverlay.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/imageViewer.h"

ViewerOverlay::ViewerOverlay(ImageViewer* viewer) : QObject(viewer), viewer_(viewer) {}

void ViewerOverlay::update() {
    viewer_->update();
}

void ViewerOverlay::setColor(uint8_t blue, uint8_t green, uint8_t red) {
    if (painter_) painter_->setPen(QColor(red, green, blue));
}

void ViewerOverlay::drawLine(const fx::Point& a, const fx::Point& b) {
    if (painter_) painter_->drawLine(a.x, a.y, b.x, b.y);
}

void ViewerOverlay::drawRect(const fx::Rect& rect) {
    if (painter_)
        painter_->fillRect(QRect(rect.left, rect.top, rect.width(), rect.height()),
                           painter_->pen().color());
}

void ViewerOverlay::drawHandle(const fx::Point& center, bool selected) {
    if (!painter_) return;
    const int d = handleSize;
    const QRect square(center.x - d, center.y - d, 2 * d, 2 * d);
    painter_->save();
    painter_->setBrush(Qt::NoBrush);
    painter_->setPen(selected ? Qt::green : Qt::white);
    painter_->drawRect(square);
    painter_->setPen(Qt::black);
    painter_->drawRect(square.adjusted(-1, -1, 1, 1));
    painter_->restore();
}

fx::Point ViewerOverlay::toWidget(double x, double y) {
    const QRect image = viewer_->imageRect();
    // Values a module holds far outside the picture stay far off the widget.
    const auto pixel = [](double v) {
        return std::isfinite(v) ? int(std::clamp(v, -1.0e6, 1.0e6)) : -1000000;
    };
    return fx::Point{image.left() + pixel(image.width() * (x + 0.5) + 0.5),
                     image.top() + pixel(image.height() * (y + 0.5) + 0.5)};
}

void ViewerOverlay::fromWidget(const fx::Point& p, double& x, double& y) {
    const QRect image = viewer_->imageRect();
    x = image.width() > 0 ? double(p.x - image.left()) / image.width() - 0.5 : 0.0;
    y = image.height() > 0 ? double(p.y - image.top()) / image.height() - 0.5 : 0.0;
}

bool ViewerOverlay::hitHandle(const fx::Point& handle, const fx::Point& mouse) {
    const int d = handleSize;
    return mouse.x >= handle.x - d && mouse.x <= handle.x + d && mouse.y >= handle.y - d &&
           mouse.y <= handle.y + d;
}

bool ViewerOverlay::hitLine(const fx::Point& a, const fx::Point& b, const fx::Point& p,
                            float& t) {
    const int d = handleSize;
    if (p.x < std::min(a.x, b.x) - d || p.x > std::max(a.x, b.x) + d - 1 ||
        p.y < std::min(a.y, b.y) - d || p.y > std::max(a.y, b.y) + d - 1)
        return false;
    const auto sq = [](float dx, float dy) { return dx * dx + dy * dy; };
    const float d2 = float(d * d);
    const float da = sq(float(p.x - a.x), float(p.y - a.y));
    const float L = sq(float(b.x - a.x), float(b.y - a.y));
    if (d2 > da) {
        t = 0.0f;
        return true;
    }
    if (da > L) {
        if (d2 > sq(float(p.x - b.x), float(p.y - b.y))) {
            t = 1.0f;
            return true;
        }
        return false;
    }
    const float s = std::sqrt(da / L);
    const float qx = float(a.x) + s * float(b.x - a.x);
    const float qy = float(a.y) + s * float(b.y - a.y);
    if (d2 > sq(float(p.x) - qx, float(p.y) - qy)) {
        t = std::sqrt(da) / std::sqrt(L);
        return true;
    }
    return false;
}
