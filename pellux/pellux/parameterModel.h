#pragma once

// The item model of the active layer's effect parameters: one row per parameter, groups as
// expandable rows, two columns ("Parameter" and "Value"). It is also the one door through which
// the user interface changes a parameter: every edit becomes a SetParameterCommand on the undo
// history, and a press-drag-release gesture, bracketed by beginChange and endChange, becomes
// exactly one undo step.

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>

#include "pellux/command.h"
#include "pellux/effectRef.h"
#include "pellux/setParameterCommand.h"

class Layer;
class Parameter;
class ParameterItem;

class ParameterModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // Follows the composition's active layer and the chosen preset when they exist.
    ParameterModel();
    ~ParameterModel() override;

    const EffectRef& currentEffect() const { return effect_; }
    // The layer whose effect the model shows; null when none.
    Layer* layer() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Column 1 with the edit role only: the value becomes a command (or the next value of the
    // running gesture).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Announces rows whose items exist already, level by level, and collects the point and
    // custom rows.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    ParameterItem* itemFromIndex(const QModelIndex& index) const;
    QModelIndex indexOf(const ParameterItem* item, int column) const;
    // Depth first from the start item, or over the whole tree without one.
    ParameterItem* findItem(const Parameter* parameter, ParameterItem* start = nullptr) const;
    const QList<ParameterItem*>& topItems() const { return items_; }

    // A gesture over the index's parameter: the changes in between apply live and the end
    // records them as one step. A begin while a gesture runs ends that gesture first.
    void beginChange(const QModelIndex& index);
    void endChange(const QModelIndex& index = {});
    // Whether a gesture is open; undo and redo must wait for its end.
    bool isChanging() const { return pending_ != nullptr; }

    // Tells the views that every row of every level changed.
    void refreshAll();
    // Restores the last chosen preset of the current filter, or else every default, as one
    // step; nothing when the effect already holds those values.
    void resetToDefaults();

    const QList<QModelIndex>& pointIndexes() const { return points_; }
    const QList<QModelIndex>& customIndexes() const { return customs_; }

signals:
    void preBuild();
    void endBuild();
    void currentEffectChanged();
    // A gesture opened or closed.
    void changingChanged(bool changing);

public slots:
    void onActiveLayer(Layer* layer);
    // Follows another effect; the same effect and filter again change nothing.
    void setEffect(const EffectRef& ref);
    void onPreset(const PresetPtr& preset);
    void onLayerChanged();
    void onEffectChanged();
    void onItemChanged(const QVariant& value);
    void onItemBeginChange();
    void onItemEndChange();

private:
    void clearTree();
    void buildTree();
    void attach(ParameterItem* item, QList<ParameterItem*>& stack);
    void open(Parameter* parameter);
    // Records the running gesture (when it changed anything) and closes it.
    void finishGesture();
    // One change of the parameter: into the running gesture when it is that parameter's,
    // otherwise as a step of its own after the gesture ends.
    void change(Parameter* parameter, const QVariant& value);
    void refreshRange(const QModelIndex& parent, int first, int last);
    static ParameterItem* findIn(ParameterItem* item, const Parameter* parameter);

    QPointer<Layer> layer_;
    EffectRef effect_;
    PresetPtr preset_;
    QList<ParameterItem*> items_;
    QList<QModelIndex> points_;
    QList<QModelIndex> customs_;
    RefPtr<SetParameterCommand> pending_;
    Parameter* pendingParameter_ = nullptr;
};
