/*
 * Each dock enters itself in the DockMgr instance when built, if one exists, and reports every
 * show and hide through that manager's visibilityChanged signal.
 */
#include "ui/dock.h"

#include <QMainWindow>

#include "ui/dockMgr.h"

Dock::Dock(const QString& title, QMainWindow* mainWindow) : QDockWidget(title, mainWindow) {
    setObjectName(title);
    if (DockMgr* docks = DockMgr::instance()) docks->add(this);
}

void Dock::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    announceVisibility();
}

void Dock::hideEvent(QHideEvent* event) {
    QDockWidget::hideEvent(event);
    announceVisibility();
}

void Dock::announceVisibility() {
    if (DockMgr* docks = DockMgr::instance()) emit docks->visibilityChanged(this);
}
