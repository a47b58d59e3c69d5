#pragma once

// The presets of the filter the active layer uses, as thumbnails with their names: a preset is
// applied when the user chooses it (a click or the arrow keys), and can be renamed in place,
// deleted, made the filter's default, or all presets restored to the shipped ones. The list
// shows only the entries whose name matches the search text, a regular expression.

#include "pellux/effectRef.h"
#include "pellux/filter.h"
#include "pellux/layerObserver.h"
#include "pellux/preset.h"
#include "ui/proxyView.h"

class Layer;
class QAction;

class PresetView : public ProxyView {
    Q_OBJECT

public:
    explicit PresetView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const FilterPtr& filter() const { return filter_; }
    const QString& searchText() const { return searchText_; }
    const LayerObserverPtr& observer() const { return observer_; }

    void applySearch();
    void onEffectRef(const EffectRef& ref);
    ProxyItem* addPresetItem(const PresetPtr& preset);

    // The context menu's commands on an entry.
    void renameItem(ProxyItem* item);
    void deleteItem(ProxyItem* item);
    void makeDefault(ProxyItem* item);
    // Asks first; on Yes deletes the user's catalogue and takes the shipped one again.
    void restoreFactoryDefaults();

signals:
    void searchCleared();

public slots:
    void setSearchText(const QString& text);
    void onPresetCreated(const PresetPtr& preset);
    void onEffectSelected(const EffectRef& ref);
    void onFilterSelected(const FilterPtr& filter);
    void onPresetSelected(const PresetPtr& preset);
    void onActiveLayer(Layer* layer);
    void onCurrentItem(QListWidgetItem* item, QListWidgetItem* previous);
    void onItemClicked(QListWidgetItem* item);
    void onItemEntered(QListWidgetItem* item);
    void onItemDoubleClicked(QListWidgetItem* item);
    void onItemChanged(QListWidgetItem* item);
    void onEffect();
    void onCatalogueReloaded();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectQuietly(QListWidgetItem* item);
    // Applies the entry's preset to the active layer through the undo history.
    void applyItem(ProxyItem* item);
    QString applicationName() const;

    LayerObserverPtr observer_;
    FilterPtr filter_;
    QString searchText_;
    // Set while the user's own click or key press moves the current entry: only then is the
    // entry's preset applied (not when the list moves it after a deletion or on focus).
    bool userChoice_ = false;
};
