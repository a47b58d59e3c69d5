#pragma once

// Chooses a preset (or, with a null preset, no effect) for a layer. A preset of the layer's own
// filter is applied to the layer's effect object; a preset of another filter gives the layer a
// new effect made for it. Undo and redo switch between the effect objects and values the
// command keeps, and never build new ones.

#include <QPointer>

#include "pellux/command.h"
#include "pellux/effectRef.h"
#include "pellux/layer.h"

class SetPresetCommand : public Command {
    Q_OBJECT

public:
    SetPresetCommand(Layer* layer, const PresetPtr& preset);
    ~SetPresetCommand() override;

    // "Set Preset: <filter> -> <preset>", or "Clear Preset".
    QString text() const override;
    void redo() override;
    // Also gives the layer its old name back.
    void undo() override;
    // Takes the preset of a following command for the same layer that works on the same
    // effect object and filter.
    bool mergeWith(const CommandPtr& next) override;

    const EffectRef& oldRef() const { return oldRef_; }
    const EffectRef& newRef() const { return newRef_; }

private:
    bool sameEffect() const { return newRef_ == oldRef_; }
    // The preset last chosen for the active layer's filter (the one the browsers highlight),
    // or null when the layer is not active or its filter has none.
    static PresetPtr chosenPreset(const Layer* layer, const EffectRef& ref);
    void announce(const PresetPtr& preset) const;

    QPointer<Layer> layer_;
    QString oldName_;
    PresetPtr oldPreset_;
    // The preset chosen before the command, which undo announces again.
    PresetPtr oldChoice_;
    PresetPtr newPreset_;
    EffectRef oldRef_;
    EffectRef newRef_;
};
