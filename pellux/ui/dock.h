#pragma once

// A side panel of the main window. Every dock enters itself in the window's DockMgr, so that
// the window can list the panels and anyone can find one by name.

#include <QDockWidget>

class QMainWindow;

class Dock : public QDockWidget {
    Q_OBJECT

public:
    // The object name starts as the title; callers may give an untranslated one afterwards.
    Dock(const QString& title, QMainWindow* mainWindow);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void announceVisibility();
};
