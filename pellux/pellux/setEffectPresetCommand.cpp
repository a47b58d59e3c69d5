/*
 * Swaps an effect between the preset it held when the command was made and a new one; a null
 * effect makes redo and undo do nothing.
 */
#include "pellux/setEffectPresetCommand.h"

#include "pellux/preset.h"

SetEffectPresetCommand::SetEffectPresetCommand(const EffectPtr& effect, const PresetPtr& preset)
    : effect_(effect),
      oldPreset_(effect ? effect->currentPreset() : PresetPtr()),
      newPreset_(preset) {}

SetEffectPresetCommand::~SetEffectPresetCommand() = default;

QString SetEffectPresetCommand::text() const {
    // A null new preset leaves the name after the colon empty.
    return tr("Set Preset: %1").arg(newPreset_ ? newPreset_->name() : QString());
}

void SetEffectPresetCommand::redo() {
    if (effect_) effect_->applyPreset(newPreset_);
}

void SetEffectPresetCommand::undo() {
    if (effect_) effect_->applyPreset(oldPreset_);
}
