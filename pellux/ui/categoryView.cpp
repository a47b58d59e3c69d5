/*
 * Builds the effect browser's tabs and keeps them in step with the document. The constructor makes
 * one FilterView per catalogue category in sorted order, skipping categories with no filters, and
 * reselects the tab stored in settings. A thumbnail observer for the active layer is shared by
 * every page. The tab changes when the active layer's filter or a selected preset's filter lies on
 * another page.
 */
#include "ui/categoryView.h"

#include <QSettings>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

#include "pellux/composition.h"
#include "pellux/filterMgr.h"
#include "pellux/imageHandler.h"
#include "pellux/layer.h"
#include "pellux/uiMgr.h"
#include "ui/filterItem.h"
#include "ui/filterView.h"
#include "ui/glowIcon.h"

namespace {
const QString kCategoryKey = QStringLiteral("category");
const QString kWrapKey = QStringLiteral("wrapFilters");
}  // namespace

CategoryView::CategoryView(QWidget* parent) : QTabWidget(parent) {
    QSettings settings;
    const QString stored = settings.value(kCategoryKey).toString();
    const bool wrap = settings.value(kWrapKey, false).toBool();

    QStringList categories;
    if (const FilterMgr* catalogue = FilterMgr::instance())
        categories = catalogue->categories().keys();
    // Categories are sorted by name, so the tab order is the same on every start.
    std::sort(categories.begin(), categories.end());
    for (const QString& category : std::as_const(categories)) {
        auto* view = new FilterView(category);
        if (!view->hasFilters()) {
            // A category whose page has no filters gets no tab at all.
            delete view;
            continue;
        }
        view->setWrapping(wrap);
        const int index = addTab(view, category);
        setTabWhatsThis(index, category);
        if (category == stored) setCurrentIndex(index);
    }
    // Disabled until onActiveLayer is called with a layer.
    setEnabled(false);
    tabBar()->setDrawBase(true);

    wrapButton_ = new QToolButton(this);
    wrapButton_->setIcon(glowIcon(QImage(QStringLiteral(":/Resources/wrap.png"))));
    wrapButton_->setToolTip(tr("Wrap Filters"));
    wrapButton_->setStatusTip(wrapButton_->toolTip());
    wrapButton_->setWhatsThis(QStringLiteral("wrap_filters"));
    wrapButton_->setCheckable(true);
    wrapButton_->setAutoRaise(true);
    wrapButton_->setChecked(wrap);
    connect(wrapButton_, &QToolButton::clicked, this, &CategoryView::onWrap);
    setCornerWidget(wrapButton_, Qt::TopRightCorner);

    // After the pages' own connections, so that they have their items when this one runs.
    if (Composition* composition = Composition::instance())
        connect(composition, &Composition::layerActivated, this, &CategoryView::onActiveLayer);
    if (UiMgr* ui = UiMgr::instance())
        connect(ui, &UiMgr::presetSelected, this, &CategoryView::onPresetSelected);
}

CategoryView::~CategoryView() {
    // With no tabs currentWidget() is null, so settings are written only when there is at least
    // one page.
    if (count() > 0) QSettings().setValue(kCategoryKey, currentWidget()->objectName());
}

FilterView* CategoryView::page(int index) const {
    // Every tab is added as a FilterView by the constructor, which is why this cast holds.
    return static_cast<FilterView*>(widget(index));
}

void CategoryView::onWrap(bool on) {
    for (int i = 0; i < count(); ++i) {
        page(i)->setWrapping(on);
        // Wrapped, a list needs no room for a sideways scroll bar.
        page(i)->updateGeometry();
    }
    QSettings().setValue(kWrapKey, on);
}

void CategoryView::onActiveLayer(Layer* layer) {
    // A null layer disables the browser and hands every page a null observer.
    setEnabled(layer != nullptr);
    LayerObserverPtr observer;
    if (layer) {
        // One observer is created for the layer and shared by all pages, rather than one per page.
        observer = layer->observer(ProxyItem::thumbnailSize(), true);
    }
    if (count() == 0) return;
    FilterView* current = page(currentIndex());
    current->setObserver(observer);
    // The current page is checked first, so the tab stays where it is when it already lists the
    // layer's filter.
    const bool found = layer && current->itemForFilter(layer->filter());
    for (int i = 0; i < count(); ++i) {
        FilterView* view = page(i);
        if (view == current) continue;
        view->setObserver(observer);
        // When several other pages list the filter, the last one in tab order ends up current.
        if (!found && layer && view->itemForFilter(layer->filter())) setCurrentIndex(i);
    }
}

void CategoryView::onPresetSelected(const PresetPtr& preset) {
    const FilterMgr* catalogue = FilterMgr::instance();
    if (!preset || !catalogue || count() == 0) return;
    const FilterPtr filter = catalogue->filter(preset);
    // Unlike onActiveLayer, the first page in tab order that lists the filter becomes current.
    if (!filter || page(currentIndex())->itemForFilter(filter)) return;
    for (int i = 0; i < count(); ++i)
        if (page(i)->itemForFilter(filter)) {
            setCurrentIndex(i);
            return;
        }
}
