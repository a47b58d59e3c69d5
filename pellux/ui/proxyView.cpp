#include "ui/proxyView.h"

#include <QApplication>

#include "pellux/imageHandler.h"
#include "ui/presetDelegate.h"
#include "ui/proxyItem.h"
#include "ui/typingTarget.h"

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
    // Typed letters find entries by name, before the viewer's one-letter keys.
    TypingTarget::install(this);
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

QModelIndex ProxyView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int row = currentRow();
    int target = -1;
    const bool backward =
        action == MoveLeft || action == MoveUp || action == MovePrevious || action == MovePageUp;
    if (row >= 0 && isRowHidden(row) && action != MoveHome && action != MoveEnd) {
        // The current entry was hidden by the search after it was chosen: it has no place on
        // screen to step from, so the step goes by list order to the nearest entry on show.
        target = visibleNeighbour(row, backward ? -1 : 1);
        if (target < 0) target = visibleNeighbour(row, backward ? 1 : -1);
        return target >= 0 ? model()->index(target, 0) : QModelIndex();
    }
    switch (action) {
        case MoveLeft:
        case MoveRight:
            if (!isWrapping() || flow() != QListView::LeftToRight) break;
            // List order, across line ends; at the last entry on show the current one stays.
            target = row < 0 ? -1 : visibleNeighbour(row, backward ? -1 : 1);
            return target >= 0 ? model()->index(target, 0) : currentIndex();
        case MoveHome:
            target = visibleNeighbour(-1, 1);
            return target >= 0 ? model()->index(target, 0) : QModelIndex();
        case MoveEnd:
            target = visibleNeighbour(count(), -1);
            return target >= 0 ? model()->index(target, 0) : QModelIndex();
        default:
            break;
    }
    const QModelIndex moved = QListWidget::moveCursor(action, modifiers);
    if (!moved.isValid() || !isRowHidden(moved.row())) return moved;
    // The list's own step never should land on a hidden row; if it does, the nearest entry on
    // show in the direction of the step is taken instead.
    const int step = backward ? -1 : 1;
    target = visibleNeighbour(moved.row(), step);
    if (target < 0) target = visibleNeighbour(moved.row(), -step);
    return target >= 0 ? model()->index(target, 0) : QModelIndex();
}

void ProxyView::keyboardSearch(const QString& search) {
    if (search.isEmpty() || count() == 0) return;
    const bool fresh =
        !typedTimer_.isValid() || typedTimer_.elapsed() > QApplication::keyboardInputInterval();
    typed_ = fresh ? search : typed_ + search;
    typedTimer_.start();
    // One letter typed again and again walks through the entries it starts; more letters
    // narrow the name down, staying on the current entry while it still matches.
    const bool oneLetter = typed_.count(typed_.front()) == typed_.size();
    const QString prefix = oneLetter ? typed_.left(1) : typed_;
    const int from = currentRow() < 0 ? 0 : currentRow() + (oneLetter ? 1 : 0);
    for (int i = 0; i < count(); ++i) {
        const int row = (from + i) % count();
        if (!isRowHidden(row) && item(row)->text().startsWith(prefix, Qt::CaseInsensitive)) {
            setCurrentRow(row);
            return;
        }
    }
}
