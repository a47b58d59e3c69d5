#include "ui/typingTarget.h"

#include <QKeyEvent>
#include <QWidget>

TypingTarget::TypingTarget(QObject* parent) : QObject(parent) {}

void TypingTarget::install(QWidget* widget) {
    widget->installEventFilter(new TypingTarget(widget));
}

bool TypingTarget::isTyping(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    if (text.isEmpty()) return false;
    // White space and control characters choose nothing by name (Space selects, Return and
    // Tab move on): those stay with whatever would take them.
    for (const QChar c : text)
        if (!c.isPrint() || c.isSpace()) return false;
    return true;
}

bool TypingTarget::eventFilter(QObject* watched, QEvent* event) {
    // Before a key reaches the shortcuts, the widget with the focus is asked whether it wants
    // it: accepting keeps the key from firing a shortcut and sends it on as a key press.
    if (event->type() == QEvent::ShortcutOverride && watched == parent() &&
        isTyping(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
