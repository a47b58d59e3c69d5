#pragma once

// Custom parameter panels: an effect may bring its own panel in place of the generic parameter
// tree. Panels are registered by effect id while the plug-in loads and made on first use.

#include <QString>

class ParameterModel;

// The interface of a panel; a panel class derives from a Qt widget class and from this.
class EffectUI {
public:
    EffectUI() = default;
    virtual ~EffectUI() = default;
    EffectUI(const EffectUI&) = delete;
    EffectUI& operator=(const EffectUI&) = delete;

    // Attaches the parameter model the panel edits through; null detaches it.
    virtual void attach(ParameterModel* model) { model_ = model; }
    ParameterModel* model() const { return model_; }

private:
    ParameterModel* model_ = nullptr;
};

using EffectUIFactory = EffectUI* (*)();

// Stores the factory under the effect id, replacing an earlier one; a null factory removes it.
void registerEffectUI(const QString& id, EffectUIFactory factory);
// A new panel for the effect id (the caller owns it), or null when none is registered.
EffectUI* createEffectUI(const QString& id);
