#include "ui/sliderLineEdit.h"

#include <QKeyEvent>

namespace {
// The text colour of a refused value: a warm red that reads on the dark field.
const QColor kRefusedText(255, 96, 80);
}  // namespace

SliderLineEdit::SliderLineEdit(QWidget* parent) : QLineEdit(parent) {
    mark_.setSingleShot(true);
    mark_.setInterval(kRefusedMarkMs);
    connect(&mark_, &QTimer::timeout, this, &SliderLineEdit::clearMark);
}

void SliderLineEdit::markRefused() {
    QPalette marked = palette();
    marked.setColor(QPalette::Text, kRefusedText);
    setPalette(marked);
    mark_.start();
    // Still in the field (Return was pressed): the value shown is selected, ready to retype.
    if (hasFocus()) selectAll();
}

void SliderLineEdit::clearMark() {
    mark_.stop();
    // Back to the colours the field inherits.
    setPalette(QPalette());
}

bool SliderLineEdit::event(QEvent* event) {
    // Escape over typed text belongs to the field, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && isModified() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void SliderLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isModified()) {
        event->accept();
        emit abandoned();
        return;
    }
    if (mark_.isActive()) clearMark();
    QLineEdit::keyPressEvent(event);
}

void SliderLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
}

void SliderLineEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    selectAll();
}
