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

void ProxyView::keyPressEvent(QKeyEvent* event) {
    if (isWrapping() && flow() == QListView::LeftToRight && event->modifiers() == Qt::NoModifier) {
        const int row = currentRow();
        if (event->key() == Qt::Key_Left && row > 0) {
            setCurrentRow(row - 1);
            return;
        }
        if (event->key() == Qt::Key_Right && row >= 0 && row < count() - 1) {
            setCurrentRow(row + 1);
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}
