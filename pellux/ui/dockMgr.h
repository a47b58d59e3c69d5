#pragma once

// The directory of the main window's docks by object name, in the order they were built. The
// main window makes the one instance before any dock and it lives as long as the window.

#include <QList>
#include <QObject>

class Dock;

class DockMgr : public QObject {
    Q_OBJECT

public:
    explicit DockMgr(QObject* parent);
    ~DockMgr() override;

    static DockMgr* instance() { return instance_; }

    // Docks are entered once and never leave; they are not owned.
    void add(Dock* dock);
    const QList<Dock*>& docks() const { return docks_; }
    // The first dock whose object name is exactly `name`, or null.
    Dock* find(const QString& name) const;

signals:
    // A dock was shown or hidden.
    void visibilityChanged(Dock* dock);

private:
    inline static DockMgr* instance_ = nullptr;
    QList<Dock*> docks_;
};
