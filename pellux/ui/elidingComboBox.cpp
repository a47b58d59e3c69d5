#include "ui/elidingComboBox.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {}

QSize ElidingComboBox::minimumSizeHint() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    const QSize text(metrics.horizontalAdvance(QLatin1Char('x')) * kLeastCharacters,
                     metrics.height());
    const QSize least = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    return least.boundedTo(sizeHint());
}

void ElidingComboBox::setWidestAtLongestItem(bool on) {
    widestAtLongest_ = on;
    if (on)
        holdMaximum();
    else
        setMaximumWidth(QWIDGETSIZE_MAX);
}

void ElidingComboBox::holdMaximum() {
    if (widestAtLongest_) setMaximumWidth(sizeHint().width());
}

void ElidingComboBox::changeEvent(QEvent* event) {
    // The box forgets its size hint on these; the longest item is measured again.
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) holdMaximum();
}

int ElidingComboBox::textWidth() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn a pixel in from either side of the field.
    int width = field.width() - 2;
    if (!option.currentIcon.isNull()) width -= option.iconSize.width() + 4;
    return std::max(0, width);
}

bool ElidingComboBox::isElided() const {
    return fontMetrics().horizontalAdvance(currentText()) > textWidth();
}

bool ElidingComboBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), currentText(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QComboBox::event(event);
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, textWidth());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidingComboBox::showPopup() {
    QComboBox::showPopup();
    // The list opens as wide as the box is, which may cut its items short: it is widened to
    // show them whole, and moved back onto the screen where that takes it over the edge.
    QWidget* popup = view()->window();
    const int wanted = sizeHint().width();
    if (!popup || popup == window() || popup->width() >= wanted) return;
    QRect shown = popup->geometry();
    shown.setWidth(wanted);
    if (const QScreen* on = screen()) {
        const QRect available = on->availableGeometry();
        if (shown.right() > available.right()) shown.moveRight(available.right());
        if (shown.left() < available.left()) shown.moveLeft(available.left());
    }
    popup->setGeometry(shown);
}
