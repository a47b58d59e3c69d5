#pragma once

// An icon-mode list of thumbnail entries that wraps, flows left to right and walks its items in
// list order with Left and Right, across line ends.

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

public slots:
    // The thumbnail size changed.
    void onImageChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The nearest row from row in the direction of step (-1 or 1) that is not hidden, or -1.
    int visibleNeighbour(int row, int step) const;
};
