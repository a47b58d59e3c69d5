/*
 * Keeps one category's list of filters in step with the catalogue, the active layer and the preset
 * chosen elsewhere, and turns the user's clicks into preset commands. Entries are made by fill
 * only while a layer with a previous input is active, and are dropped otherwise; a catalogue
 * reload rebuilds them only if they were already there. Selection changes made by the program go
 * through selectQuietly or a signal blocker, so that onSelection, which issues a command for the
 * first selected filter, does not run for them. A click on empty space clears the effect through
 * the same command path, and a drag carries the filter's default preset as MIME data.
 */
#include "ui/filterView.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "pellux/composition.h"
#include "pellux/filterMgr.h"
#include "pellux/imageHandler.h"
#include "pellux/layer.h"
#include "pellux/setPresetCommand.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "ui/filterItem.h"
#include "ui/presetDelegate.h"
#include "ui/proxyItem.h"
#include "ui/typingTarget.h"

namespace {

// Wraps the preset in one undoable command on the active layer; a null preset is how
// mousePressEvent clears the layer's effect. Without a composition, an active layer or an undo
// manager nothing happens.
void executePreset(const PresetPtr& preset) {
    Composition* composition = Composition::instance();
    UndoMgr* undo = UndoMgr::instance();
    Layer* layer = composition ? composition->activeLayer() : nullptr;
    if (layer && undo) undo->execute(CommandPtr(new SetPresetCommand(layer, preset)));
}
}  // namespace

FilterView::FilterView(const QString& category) : QListWidget(nullptr) {
    // The category lives in the object name, which category() reads back, so it must be set before
    // fill or hasFilters look it up.
    setObjectName(category);
    setWhatsThis(QStringLiteral("filter_window"));
    setMouseTracking(true);
    setFlow(QListView::LeftToRight);
    setMovement(QListView::Static);
    setSpacing(2);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setViewMode(QListView::IconMode);
    // onImageChanged sets this again when the thumbnail size follows a new image.
    setIconSize(ProxyItem::thumbnailSize());
    setResizeMode(QListView::Adjust);
    setItemDelegate(new PresetDelegate(this));
    setDragEnabled(true);
    // Typed letters find filters by name, before the viewer's one-letter keys.
    TypingTarget::install(this);

    // Each singleton may be absent; the view then simply gets no updates from it.
    if (Composition* composition = Composition::instance())
        connect(composition, &Composition::layerActivated, this, &FilterView::onActiveLayer);
    if (ImageHandler* images = ImageHandler::instance())
        connect(images, &ImageHandler::imageChanged, this, &FilterView::onImageChanged);
    connect(this, &QListWidget::itemDoubleClicked, this, &FilterView::onItemDoubleClicked);
    connect(this, &QListWidget::itemEntered, this, &FilterView::onItemEntered);
    connect(this, &QListWidget::itemSelectionChanged, this, &FilterView::onSelection);
    if (UiMgr* ui = UiMgr::instance())
        connect(ui, &UiMgr::presetSelected, this, &FilterView::onPresetSelected);
    if (FilterMgr* catalogue = FilterMgr::instance()) {
        connect(catalogue, &FilterMgr::reloaded, this, &FilterView::onCatalogueReloaded);
        connect(catalogue, &FilterMgr::modified, this, &FilterView::onCatalogueModified);
    }
}

QSize FilterView::sizeHint() const {
    // A fixed preference; the layout may shrink the view down to minimumSizeHint.
    return QSize(700, 148);
}

bool FilterView::hasFilters() const {
    const FilterMgr* catalogue = FilterMgr::instance();
    // value() gives an empty list for an unknown category, so a missing category counts as no
    // filters.
    return catalogue && !catalogue->categories().value(category()).isEmpty();
}

FilterItem* FilterView::filterItem(int row) const {
    // fill makes every item as a FilterItem, so the downcast holds for any row in range.
    return static_cast<FilterItem*>(item(row));
}

FilterItem* FilterView::itemForFilter(const FilterPtr& filter) const {
    if (!filter) return nullptr;
    // Compares pointers, not names: a same-named filter from a reloaded catalogue does not match,
    // which is why onCatalogueReloaded looks the filter up by name first.
    for (int row = 0; row < count(); ++row)
        if (filterItem(row)->filter().get() == filter.get()) return filterItem(row);
    return nullptr;
}

void FilterView::setObserver(const LayerObserverPtr& observer) {
    observer_ = observer;
    // Emptied and rendered again when painted: only the thumbnails on screen are queued.
    for (int row = 0; row < count(); ++row) filterItem(row)->setObserver(observer_);
}

// Appends without clearing, so it is called only on an empty list: onActiveLayer checks count()
// and onCatalogueReloaded clears first.
void FilterView::fill() {
    const FilterMgr* catalogue = FilterMgr::instance();
    if (!catalogue) return;
    QList<FilterPtr> filters = catalogue->categories().value(category());
    // A stable sort keeps the catalogue's order among equal names: two filters both named Blur
    // stay in their original sequence.
    std::stable_sort(filters.begin(), filters.end(), [](const FilterPtr& a, const FilterPtr& b) {
        return a->name() < b->name();
    });
    for (const FilterPtr& filter : filters) {
        auto* entry = new FilterItem(filter, observer_);
        // The drag flag lets mimeData hand out the default preset.
        entry->setFlags(entry->flags() | Qt::ItemIsDragEnabled);
        addItem(entry);
    }
}

void FilterView::selectQuietly(QListWidgetItem* entry) {
    // The blocker keeps itemSelectionChanged from reaching onSelection, which would otherwise
    // issue a command for a choice made elsewhere.
    const QSignalBlocker blocker(this);
    setCurrentItem(entry);
    // The view does not learn of a change made with its signals blocked until it repaints.
    viewport()->update();
}

void FilterView::onActiveLayer(Layer* layer) {
    // A layer with no previous input has nothing to preview the filters on, so the entries and the
    // observer are dropped; the next suitable layer fills them again.
    if (!layer || !layer->hasPrevious()) {
        observer_.reset();
        clear();
        return;
    }
    // Filled lazily, on the first suitable layer.
    if (count() == 0) fill();
    {
        const QSignalBlocker blocker(this);
        clearSelection();
    }
    // Only a layer with an effect marks its filter; for the others the selection stays empty.
    if (layer->effect())
        if (FilterItem* entry = itemForFilter(layer->filter())) selectQuietly(entry);
}

void FilterView::onCatalogueReloaded() {
    // A view that was never filled stays empty: it fills when a suitable layer is activated.
    const bool filled = count() > 0;
    {
        const QSignalBlocker blocker(this);
        // Blocked so that removing a selected item sends no selection change to onSelection.
        clear();
    }
    if (!filled) return;
    fill();
    // The active layer still holds a filter of the old catalogue: it is found by name.
    const Composition* composition = Composition::instance();
    const Layer* layer = composition ? composition->activeLayer() : nullptr;
    const FilterMgr* catalogue = FilterMgr::instance();
    if (layer && layer->effect() && layer->filter() && catalogue)
        if (FilterItem* entry = itemForFilter(catalogue->filter(layer->filter()->name())))
            selectQuietly(entry);
}

void FilterView::onCatalogueModified() {
    for (int row = 0; row < count(); ++row) {
        FilterItem* entry = filterItem(row);
        const FilterPtr& filter = entry->filter();
        // Compares preset pointers, so only entries whose filter now holds a different default
        // preset object get it; the others are left as they are.
        if (filter && filter->defaultPreset().get() != entry->preset().get())
            entry->setPreset(filter->defaultPreset());
    }
}

void FilterView::onImageChanged() {
    // The thumbnail size follows the image; updateGeometry makes the layout ask again for
    // minimumSizeHint, which depends on it.
    setIconSize(ProxyItem::thumbnailSize());
    updateGeometry();
}

QSize FilterView::minimumSizeHint() const {
    // A row of thumbnails with their captions whole. A list that does not wrap lays its
    // filters out in one row, with a sideways scroll bar below it when they do not fit: its
    // least height holds the row and the bar.
    int height = ProxyItem::thumbnailSize().height() + fontMetrics().height() + 8 + spacing();
    // With thumbnails 96 pixels high, a 14-pixel font and the spacing of 2, the height is 96 + 14
    // + 8 + 2 = 120, plus the scroll bar's height when not wrapping.
    if (!isWrapping()) height += horizontalScrollBar()->sizeHint().height();
    return QSize(QListWidget::minimumSizeHint().width(), height);
}

void FilterView::onSelection() {
    const QList<QListWidgetItem*> chosen = selectedItems();
    // An empty selection issues nothing, so clearing the selection never clears the effect here;
    // only the first selected filter counts.
    if (chosen.isEmpty()) return;
    const FilterPtr filter = static_cast<FilterItem*>(chosen.first())->filter();
    if (filter) executePreset(filter->defaultPreset());
}

void FilterView::mousePressEvent(QMouseEvent* event) {
    // Only the left button chooses a filter or clears the layer's.
    if (event->button() != Qt::LeftButton) {
        // Accepted and kept from the list, so other buttons neither select nor clear anything.
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
    // A press on an item is left to the list's own selection handling, which reaches onSelection.
    if (itemAt(event->position().toPoint())) return;
    {
        const QSignalBlocker blocker(this);
        clearSelection();
    }
    // Repainted by hand because the blocked clear did not announce itself.
    viewport()->update();
    // Clearing a layer that has no effect would record an empty step and lose the redo
    // history.
    const Composition* composition = Composition::instance();
    const Layer* layer = composition ? composition->activeLayer() : nullptr;
    if (layer && layer->effect()) executePreset(PresetPtr());
}

void FilterView::onFilterSelected(const FilterPtr& filter) {
    // Mirrors a choice made elsewhere without issuing a command: the filter's item is selected
    // quietly, and a null or absent filter clears the selection quietly.
    if (FilterItem* entry = filter ? itemForFilter(filter) : nullptr) {
        selectQuietly(entry);
        return;
    }
    const QSignalBlocker blocker(this);
    clearSelection();
}

void FilterView::onPresetSelected(const PresetPtr& preset) {
    const FilterMgr* catalogue = FilterMgr::instance();
    // The preset is mapped to its filter through the catalogue; a null preset or no catalogue
    // clears the selection.
    if (preset && catalogue) {
        onFilterSelected(catalogue->filter(preset));
        return;
    }
    const QSignalBlocker blocker(this);
    clearSelection();
}

void FilterView::onItemDoubleClicked(QListWidgetItem*) {}

void FilterView::onItemEntered(QListWidgetItem*) {}

QStringList FilterView::mimeTypes() const {
    return {Preset::mimeType()};
}

QMimeData* FilterView::mimeData(const QList<QListWidgetItem*>& items) const {
    // Several items give no data, so a drag needs exactly one filter.
    if (items.size() != 1) return nullptr;
    const FilterPtr filter = static_cast<FilterItem*>(items.first())->filter();
    // A null filter gives no drag data; otherwise the default preset makes the MIME data.
    return filter ? filter->defaultPreset()->toMimeData() : nullptr;
}
