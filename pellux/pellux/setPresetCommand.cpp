#include "pellux/setPresetCommand.h"

#include "pellux/effectMgr.h"
#include "pellux/preset.h"
#include "pellux/uiMgr.h"

SetPresetCommand::SetPresetCommand(Layer* layer, const PresetPtr& preset)
    : layer_(layer), newPreset_(preset) {
    if (layer) {
        oldName_ = layer->name();
        oldRef_ = layer->effectRef();
    }
    // What the user had, so that undo can put it back.
    if (oldRef_.effect) oldPreset_ = oldRef_.currentPreset();
    oldChoice_ = chosenPreset(layer, oldRef_);
    if (!preset) return;
    // A preset of the layer's own filter takes effect on the layer's effect object.
    if (oldRef_.effect && oldRef_.filter && oldRef_.filter->name() == preset->filterName())
        newRef_ = oldRef_;
    if (!newRef_.effect)
        if (const EffectMgr* effects = EffectMgr::instance())
            newRef_ = effects->createEffect(preset);
}

SetPresetCommand::~SetPresetCommand() = default;

PresetPtr SetPresetCommand::chosenPreset(const Layer* layer, const EffectRef& ref) {
    const UiMgr* ui = UiMgr::instance();
    if (!layer || !layer->isActive() || !ref.filter || !ui) return PresetPtr();
    const PresetPtr& chosen = ui->selectedPreset();
    if (!chosen || chosen->filterName() != ref.filter->name()) return PresetPtr();
    return chosen;
}

QString SetPresetCommand::text() const {
    if (!newPreset_) return tr("Clear Preset");
    return tr("Set Preset: %1 -> %2").arg(newPreset_->filterName(), newPreset_->name());
}

void SetPresetCommand::announce(const PresetPtr& preset) const {
    if (!layer_->isActive()) return;
    if (UiMgr* ui = UiMgr::instance()) ui->selectPreset(preset);
}

void SetPresetCommand::redo() {
    if (!layer_) return;
    if (sameEffect())
        layer_->setPreset(newPreset_);
    else
        layer_->setEffectRef(newRef_);
    announce(newPreset_);
}

void SetPresetCommand::undo() {
    if (!layer_) return;
    if (sameEffect())
        layer_->setPreset(oldPreset_);
    else
        layer_->setEffectRef(oldRef_);
    // The browsers and Reset to Defaults go back to the preset the user had chosen; without
    // one, to the values themselves.
    announce(oldChoice_ ? oldChoice_ : oldPreset_);
    // Taking an effect names the layer after its filter; the user's name comes back.
    layer_->setName(oldName_);
}

bool SetPresetCommand::mergeWith(const CommandPtr& next) {
    const auto* other = qobject_cast<const SetPresetCommand*>(next.get());
    // Several filters share one effect: only a command on the same layer whose values went
    // into the same effect object (and filter) continues this one, so that redo after undo
    // comes back to the state the two left.
    if (!other || !newPreset_ || !other->newPreset_ || other->layer_ != layer_ ||
        !(other->newRef_ == newRef_) || newPreset_->effectId() != other->newPreset_->effectId())
        return false;
    newPreset_ = other->newPreset_;
    return true;
}
