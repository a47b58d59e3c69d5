#pragma once

// An icon-mode list of thumbnail entries that wraps, flows left to right and walks its items in
// list order with Left and Right, across line ends. Rows hidden by a search are never reached
// by a key: moving keys and typed letters land only on entries on show.

#include <QElapsedTimer>
#include <QListWidget>

#include "pellux/layerObserver.h"
#include "pellux/preset.h"

class ProxyItem;

class ProxyView : public QListWidget {
    Q_OBJECT

public:
    explicit ProxyView(QWidget* parent = nullptr);

    // Appends an entry for the preset on that input.
    virtual ProxyItem* createItem(const PresetPtr& preset, const LayerObserverPtr& observer);
    ProxyItem* proxyItem(int row) const;
    // Makes current the next entry on show whose name starts with the letters typed in quick
    // succession (the same letter again walks on through the entries it starts).
    void keyboardSearch(const QString& search) override;

public slots:
    // The thumbnail size changed.
    void onImageChanged();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    // The nearest row from row in the direction of step (-1 or 1) that is not hidden, or -1.
    int visibleNeighbour(int row, int step) const;

    QString typed_;
    QElapsedTimer typedTimer_;
};
