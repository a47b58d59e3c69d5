#include "ui/customSlider.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

CustomSlider::CustomSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {}

void CustomSlider::setBackgroundStyle(int style) {
    if (style == backgroundStyle_) return;
    backgroundStyle_ = style;
    update();
}

QSize CustomSlider::minimumSizeHint() const {
    QSize hint = QSlider::minimumSizeHint();
    if (orientation() != Qt::Horizontal) return hint;
    // Squeezed to its handle a slider has no travel: a small drag would jump across the range.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int space = style()->pixelMetric(QStyle::PM_SliderSpaceAvailable, &option, this);
    hint.setWidth(std::max(hint.width(), kMinimumTravel + option.rect.width() - space));
    return hint;
}
