#include "pellux/parameterModel.h"

#include <new>

#include "effectkit/plugin.h"
#include "pellux/composition.h"
#include "pellux/layer.h"
#include "pellux/parameter.h"
#include "pellux/parameterItem.h"
#include "pellux/preset.h"
#include "pellux/setEffectPresetCommand.h"
#include "pellux/setParameterCommand.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "pellux/valueText.h"

ParameterModel::ParameterModel() {
    if (Composition* composition = Composition::instance())
        connect(composition, &Composition::layerActivated, this, &ParameterModel::onActiveLayer);
    if (UiMgr* ui = UiMgr::instance())
        connect(ui, &UiMgr::presetSelected, this, &ParameterModel::onPreset);
}

ParameterModel::~ParameterModel() {
    // A gesture still open is dropped: its values are in the effect already, and the history
    // goes with the run.
    pending_ = nullptr;
    qDeleteAll(items_);
    items_.clear();
}

// ---------------------------------------------------------------------------------------------
// The item model

QModelIndex ParameterModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= 2 || row < 0) return QModelIndex();
    const QList<ParameterItem*>& list =
        parent.isValid() ? itemFromIndex(parent)->children() : items_;
    if (row >= list.size()) return QModelIndex();
    return createIndex(row, column, list.at(row));
}

QModelIndex ParameterModel::parent(const QModelIndex& index) const {
    const ParameterItem* item = itemFromIndex(index);
    if (!item || !item->parentItem()) return QModelIndex();
    return indexOf(item->parentItem(), 0);
}

int ParameterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? int(itemFromIndex(parent)->children().size()) : int(items_.size());
}

int ParameterModel::columnCount(const QModelIndex&) const {
    return 2;
}

bool ParameterModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant ParameterModel::data(const QModelIndex& index, int role) const {
    const ParameterItem* item = itemFromIndex(index);
    return item ? item->data(index.column(), role) : QVariant();
}

QVariant ParameterModel::headerData(int section, Qt::Orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (section == 0) return tr("Parameter");
    if (section == 1) return tr("Value");
    return QVariant();
}

Qt::ItemFlags ParameterModel::flags(const QModelIndex& index) const {
    const ParameterItem* item = itemFromIndex(index);
    return item ? item->flags(index.column()) : Qt::ItemFlags();
}

bool ParameterModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (count <= 0) return true;
    beginInsertRows(parent, row, row + count - 1);
    endInsertRows();
    for (int r = row; r < row + count; ++r) {
        const QModelIndex name = index(r, 0, parent);
        const ParameterItem* item = itemFromIndex(name);
        if (!item) continue;
        if (!item->children().isEmpty()) {
            insertRows(0, int(item->children().size()), name);
        } else if (item->parameter()->type() == fx::ParamPoint) {
            points_.append(index(r, 1, parent));
        } else if (item->parameter()->type() == fx::ParamCustom) {
            customs_.append(index(r, 1, parent));
        }
    }
    return true;
}

ParameterItem* ParameterModel::itemFromIndex(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    auto* item = static_cast<ParameterItem*>(index.internalPointer());
    Q_ASSERT(item);
    return item;
}

QModelIndex ParameterModel::indexOf(const ParameterItem* item, int column) const {
    if (!item) return QModelIndex();
    const QList<ParameterItem*>& list =
        item->parentItem() ? item->parentItem()->children() : items_;
    const int row = int(list.indexOf(const_cast<ParameterItem*>(item)));
    if (row < 0) return QModelIndex();
    return createIndex(row, column, const_cast<ParameterItem*>(item));
}

ParameterItem* ParameterModel::findIn(ParameterItem* item, const Parameter* parameter) {
    if (item->parameter() == parameter) return item;
    for (ParameterItem* child : item->children())
        if (ParameterItem* found = findIn(child, parameter)) return found;
    return nullptr;
}

ParameterItem* ParameterModel::findItem(const Parameter* parameter, ParameterItem* start) const {
    if (start) return findIn(start, parameter);
    for (ParameterItem* item : items_)
        if (ParameterItem* found = findIn(item, parameter)) return found;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Following the active layer's effect

void ParameterModel::onActiveLayer(Layer* layer) {
    if (layer == layer_) return;
    if (layer_) disconnect(layer_, nullptr, this, nullptr);
    layer_ = layer;
    if (layer) {
        connect(layer, &Layer::stateChanged, this, &ParameterModel::onLayerChanged);
        // A layer that goes while active takes its tree with it.
        connect(layer, &QObject::destroyed, this, [this] {
            layer_ = nullptr;
            setEffect(EffectRef());
        });
        setEffect(layer->effectRef());
    } else {
        setEffect(EffectRef());
    }
}

Layer* ParameterModel::layer() const {
    return layer_;
}

void ParameterModel::onLayerChanged() {
    if (layer_) setEffect(layer_->effectRef());
}

void ParameterModel::setEffect(const EffectRef& ref) {
    if (ref == effect_) return;
    if (effect_.effect) {
        disconnect(effect_.effect.get(), &Effect::changed, this, &ParameterModel::onEffectChanged);
        clearTree();
    }
    effect_ = ref;
    if (effect_.effect) {
        connect(effect_.effect.get(), &Effect::changed, this, &ParameterModel::onEffectChanged);
        buildTree();
    }
    emit currentEffectChanged();
}

void ParameterModel::onPreset(const PresetPtr& preset) {
    preset_ = preset;
}

void ParameterModel::onEffectChanged() {
    refreshAll();
}

void ParameterModel::clearTree() {
    // A gesture cut short by the rebuild (the editor under the pointer goes with the tree) is
    // recorded now: otherwise the run would stay in its editing state and the next edit would
    // be recorded without being applied.
    finishGesture();
    if (items_.isEmpty()) return;
    beginRemoveRows(QModelIndex(), 0, int(items_.size()) - 1);
    const QList<ParameterItem*> items = std::exchange(items_, {});
    points_.clear();
    customs_.clear();
    qDeleteAll(items);
    endRemoveRows();
}

void ParameterModel::attach(ParameterItem* item, QList<ParameterItem*>& stack) {
    if (stack.isEmpty())
        items_.append(item);
    else
        stack.last()->appendChild(item);
    connect(item, &ParameterItem::changed, this, &ParameterModel::onItemChanged);
    connect(item, &ParameterItem::beginChange, this, &ParameterModel::onItemBeginChange);
    connect(item, &ParameterItem::endChange, this, &ParameterModel::onItemEndChange);
}

void ParameterModel::buildTree() {
    emit preBuild();
    Effect* effect = effect_.effect.get();
    QList<ParameterItem*> stack;
    for (int i = 1; i < effect->parameterCount(); ++i) {
        Parameter* parameter = effect->parameter(i);
        if (!parameter) continue;
        switch (parameter->type()) {
            case fx::ParamGroup: {
                auto* item = new ParameterItem(this, parameter);
                attach(item, stack);
                stack.append(item);
                break;
            }
            case fx::ParamGroupEnd:
                // A group end without a group (a damaged record list) closes nothing.
                if (!stack.isEmpty()) stack.removeLast();
                break;
            case fx::ParamRange:
            case fx::ParamToggle:
            case fx::ParamList:
            case fx::ParamColor:
            case fx::ParamPoint:
            case fx::ParamImageFile:
            case fx::ParamCustom:
                attach(new ParameterItem(this, parameter), stack);
                break;
            default:
                break;
        }
    }
    if (!items_.isEmpty()) insertRows(0, int(items_.size()), QModelIndex());
    emit endBuild();
}

// ---------------------------------------------------------------------------------------------
// Edits

void ParameterModel::open(Parameter* parameter) {
    finishGesture();
    if (!effect_.effect || !parameter || parameter->type() == fx::ParamGroup) return;
    pending_ = new SetParameterCommand(effect_.effect, parameter->id(), QVariant());
    pendingParameter_ = parameter;
    emit changingChanged(true);
}

void ParameterModel::finishGesture() {
    if (!pending_) return;
    const RefPtr<SetParameterCommand> command = std::exchange(pending_, nullptr);
    Parameter* parameter = std::exchange(pendingParameter_, nullptr);
    // A gesture that ends where it began (a press without a move, a drag back to the start)
    // leaves nothing to undo: it is not recorded, and the redo history stays.
    const QVariant before = parameter->normalized(command->oldValue());
    const QVariant after = parameter->normalized(command->newValue());
    if (after.isValid() && !valueText::same(before, after)) {
        if (UndoMgr* undo = UndoMgr::instance())
            undo->execute(CommandPtr(command.get()));
        else
            command->redo();
    }
    // A gesture the history refused (no value, or none that differs) still ends the edit.
    if (UiMgr* ui = UiMgr::instance(); ui && ui->isEditing()) {
        ui->endEditing();
        if (effect_.effect) effect_.effect->invalidate();
    }
    emit changingChanged(false);
}

void ParameterModel::change(Parameter* parameter, const QVariant& value) {
    if (!effect_.effect || !parameter) return;
    // Opening or closing a group is the view's business: nothing is written or recorded, and
    // the group's id is never looked up (a value record may share the group's key).
    if (parameter->type() == fx::ParamGroup) return;
    if (pending_ && pendingParameter_ == parameter) {
        pending_->setValue(value);
    } else {
        // Another parameter's change ends the gesture before it becomes a step of its own.
        finishGesture();
        if (UndoMgr* undo = UndoMgr::instance())
            undo->execute(
                CommandPtr(new SetParameterCommand(effect_.effect, parameter->id(), value)));
    }
    if (parameter->notifiesChange()) refreshAll();
}

void ParameterModel::onItemBeginChange() {
    if (auto* item = qobject_cast<ParameterItem*>(sender())) open(item->parameter());
}

void ParameterModel::onItemChanged(const QVariant& value) {
    if (auto* item = qobject_cast<ParameterItem*>(sender())) change(item->parameter(), value);
}

void ParameterModel::onItemEndChange() {
    finishGesture();
}

void ParameterModel::beginChange(const QModelIndex& index) {
    if (const ParameterItem* item = itemFromIndex(index)) open(item->parameter());
}

void ParameterModel::endChange(const QModelIndex&) {
    finishGesture();
}

bool ParameterModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 1 || role != Qt::EditRole) return false;
    change(itemFromIndex(index)->parameter(), value);
    return true;
}

void ParameterModel::refreshRange(const QModelIndex& parent, int first, int last) {
    emit dataChanged(index(first, 0, parent), index(last, 1, parent));
    for (int row = first; row <= last; ++row) {
        const QModelIndex name = index(row, 0, parent);
        const int children = rowCount(name);
        if (children > 0) refreshRange(name, 0, children - 1);
    }
}

void ParameterModel::refreshAll() {
    if (items_.isEmpty()) return;
    refreshRange(QModelIndex(), 0, int(items_.size()) - 1);
}

void ParameterModel::resetToDefaults() {
    Effect* effect = effect_.effect.get();
    if (!effect) return;
    finishGesture();
    PresetPtr target;
    // The preset the user chose last, while the filter holds it; values announced in place of
    // a choice (an undo back to a state that had none) are no preset to go back to.
    if (effect_.filter && preset_ && preset_->filterName() == effect_.filter->name() &&
        effect_.filter->presets().contains(preset_))
        target = preset_;
    else
        target = new Preset(effect->name(), effect_.filter ? effect_.filter->name() : QString());
    // Applying the preset gives the values it gives a new effect (what it names, and defaults
    // or what the module fills in for the rest); when that changes no value there is nothing to
    // record.
    const EffectPtr given = effect->clone();
    bool differs = !given;
    if (given) given->loadValues(target->values());
    for (int i = 1; i < effect->parameterCount() && !differs; ++i) {
        const Parameter* p = effect->parameter(i);
        const Parameter* wanted = given->parameter(i);
        if (!p || !wanted || p->id().isEmpty() || p->type() == fx::ParamGroup) continue;
        differs = !valueText::same(p->storedValue(), wanted->storedValue());
    }
    if (!differs) return;
    if (UndoMgr* undo = UndoMgr::instance())
        undo->execute(CommandPtr(new SetEffectPresetCommand(effect_.effect, target)));
}
