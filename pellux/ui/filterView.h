#pragma once

// The filters of one category as thumbnails of their default presets over the active layer's
// input. Clicking a filter applies its default preset to the active layer (one undoable step);
// clicking empty space clears the layer's effect. A filter dragged out carries its default
// preset.

#include <QListWidget>

#include "pellux/filter.h"
#include "pellux/layerObserver.h"
#include "pellux/preset.h"

class FilterItem;
class Layer;

class FilterView : public QListWidget {
    Q_OBJECT

public:
    explicit FilterView(const QString& category);

    QSize sizeHint() const override;
    // As tall as a row of thumbnails with their captions, above the sideways scroll bar when
    // the list does not wrap.
    QSize minimumSizeHint() const override;
    QString category() const { return objectName(); }
    // Whether the catalogue holds filters of this category.
    bool hasFilters() const;
    // The first item of that very filter, or null.
    FilterItem* itemForFilter(const FilterPtr& filter) const;
    FilterItem* filterItem(int row) const;
    const LayerObserverPtr& observer() const { return observer_; }
    // A new input for every thumbnail; each renders again when it is painted next.
    void setObserver(const LayerObserverPtr& observer);

    // The drag data: one filter's default preset; nothing for several filters.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;

public slots:
    void onSelection();
    void onItemDoubleClicked(QListWidgetItem* item);
    void onActiveLayer(Layer* layer);
    void onImageChanged();
    void onItemEntered(QListWidgetItem* item);
    void onFilterSelected(const FilterPtr& filter);
    void onPresetSelected(const PresetPtr& preset);
    // The catalogue was replaced: the entries are made again from it.
    void onCatalogueReloaded();
    // A filter whose default preset changed shows the new one's thumbnail.
    void onCatalogueModified();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fill();
    // Makes the item current without issuing a command.
    void selectQuietly(QListWidgetItem* item);

    LayerObserverPtr observer_;
};
