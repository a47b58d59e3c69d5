#pragma once

// Keeps the mouse wheel for scrolling where editors sit on a page that scrolls (the parameter
// tree, an effect's own panel): over an editor without the keyboard focus the wheel scrolls the
// page, as if the editor were not there, so that editors passing under the pointer change
// nothing; an editor with the focus takes the wheel as a step of its own. The editors watched
// get the focus by a click or by Tab, never by the wheel, and so does the page.

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

class EditorWheelFilter : public QObject {
    Q_OBJECT

public:
    // Hands the wheel to that area's viewport; the area owns the filter.
    explicit EditorWheelFilter(QAbstractScrollArea* area);

    // Watches the editor and every widget inside it (a combo box's list, a window of its own,
    // is left alone).
    void watch(QWidget* editor);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The focus policy that lets a click or Tab give the focus and the wheel not.
    static void clickFocusOnly(QWidget* widget);

private:
    QPointer<QAbstractScrollArea> area_;
};
