#include "ui/customSlider.h"

CustomSlider::CustomSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {}

void CustomSlider::setBackgroundStyle(int style) {
    if (style == backgroundStyle_) return;
    backgroundStyle_ = style;
    update();
}
