#include "ui/proxyView.h"

#include <QKeyEvent>

#include "pellux/imageHandler.h"
#include "ui/presetDelegate.h"
#include "ui/proxyItem.h"

ProxyView::ProxyView(QWidget* parent) : QListWidget(parent) {
    setMouseTracking(true);
    setFlow(QListView::LeftToRight);
    setMovement(QListView::Static);
    setSpacing(4);
    setUniformItemSizes(true);
    setWrapping(true);
    setViewMode(QListView::IconMode);
    setIconSize(ProxyItem::thumbnailSize());
    setResizeMode(QListView::Adjust);
    setDragEnabled(true);
    setItemDelegate(new PresetDelegate(this));
    if (ImageHandler* images = ImageHandler::instance())
        connect(images, &ImageHandler::imageChanged, this, &ProxyView::onImageChanged);
}

ProxyItem* ProxyView::createItem(const PresetPtr& preset, const LayerObserverPtr& observer) {
    auto* item = new ProxyItem(preset, observer);
    addItem(item);
    return item;
}

ProxyItem* ProxyView::proxyItem(int row) const {
    return static_cast<ProxyItem*>(item(row));
}

void ProxyView::onImageChanged() {
    setIconSize(ProxyItem::thumbnailSize());
}

int ProxyView::visibleNeighbour(int row, int step) const {
    for (int next = row + step; next >= 0 && next < count(); next += step)
        if (!isRowHidden(next)) return next;
    return -1;
}

void ProxyView::keyPressEvent(QKeyEvent* event) {
    if (isWrapping() && flow() == QListView::LeftToRight && event->modifiers() == Qt::NoModifier) {
        // Rows hidden by a search are passed over: what is chosen is always on show.
        const int row = currentRow();
        const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
        const int next = step != 0 && row >= 0 ? visibleNeighbour(row, step) : -1;
        if (next >= 0) {
            setCurrentRow(next);
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}
