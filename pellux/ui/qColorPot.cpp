#include "ui/qColorPot.h"

#include <QPainter>

#include "pellux/colorPickerProxy.h"

QColorPot::QColorPot(QWidget* parent) : QAbstractButton(parent) {
    if (ColorPickerProxy* proxy = ColorPickerProxy::instance())
        connect(this, &QColorPot::requestSample, proxy, &ColorPickerProxy::requestSample);
}

void QColorPot::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void QColorPot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor opaque = color_;
    opaque.setAlphaF(1.0f);
    painter.fillRect(rect().adjusted(2, 2, -2, -2), opaque);
}
