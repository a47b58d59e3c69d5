#include "ui/dockMgr.h"

#include "ui/dock.h"

DockMgr::DockMgr(QObject* parent) : QObject(parent) {
    instance_ = this;
}

DockMgr::~DockMgr() {
    if (instance_ == this) instance_ = nullptr;
}

void DockMgr::add(Dock* dock) {
    docks_.append(dock);
    // A dock deleted before the window leaves no dangling entry behind.
    connect(dock, &QObject::destroyed, this, [this, dock] { docks_.removeAll(dock); });
}

Dock* DockMgr::find(const QString& name) const {
    for (Dock* dock : docks_)
        if (dock->objectName() == name) return dock;
    return nullptr;
}
