#pragma once

// Applies a preset to an effect. Undo applies the effect's values from before, which puts back
// exactly what it held, since applying a preset resets every parameter it does not name.

#include "pellux/command.h"
#include "pellux/effect.h"

class SetEffectPresetCommand : public Command {
    Q_OBJECT

public:
    // Keeps the effect's current values as the preset to restore.
    SetEffectPresetCommand(const EffectPtr& effect, const PresetPtr& preset);
    ~SetEffectPresetCommand() override;

    // "Set Preset: <name>".
    QString text() const override;
    void redo() override;
    void undo() override;

private:
    EffectPtr effect_;
    PresetPtr oldPreset_;
    PresetPtr newPreset_;
};
