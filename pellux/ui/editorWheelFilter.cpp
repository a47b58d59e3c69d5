/*
 * Sends wheel events from unfocused editors on a scroll area's page to that area's viewport, and
 * makes the area and every watched widget take the focus by click or Tab only.
 */
#include "ui/editorWheelFilter.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

EditorWheelFilter::EditorWheelFilter(QAbstractScrollArea* area) : QObject(area), area_(area) {
    // Scrolling the page never takes the focus from a field being typed into.
    clickFocusOnly(area);
}

void EditorWheelFilter::clickFocusOnly(QWidget* widget) {
    if (widget && widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

void EditorWheelFilter::watch(QWidget* editor) {
    if (!editor) return;
    clickFocusOnly(editor);
    editor->installEventFilter(this);
    for (QObject* child : editor->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // The recursion reaches nested children, but only those present when watch is called get
        // the filter.
        if (widget && !widget->isWindow()) watch(widget);
    }
}

bool EditorWheelFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !area_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->hasFocus()) return false;
    QWidget* viewport = area_->viewport();
    // A widget outside the viewport, such as a popup that is a window of its own, keeps its wheel.
    if (!viewport || !viewport->isAncestorOf(widget)) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The position is remapped into viewport coordinates, since a wheel event's position is
    // relative to the widget receiving it.
    QWheelEvent passed(widget->mapTo(viewport, wheel->position()), wheel->globalPosition(),
                       wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                       wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    passed.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(viewport, &passed);
    // Taken here whether the page could still scroll or not: the editor never sees it.
    wheel->accept();
    return true;
}
