#pragma once

// Makes a layer the composition's active one. Consecutive activations merge into one step that
// returns to the layer that was active before the first.

#include <QPointer>

#include "pellux/command.h"
#include "pellux/layer.h"

class ActivateLayerCommand : public Command {
    Q_OBJECT

public:
    // Remembers the composition's active layer as the one to return to.
    explicit ActivateLayerCommand(Layer* layer);
    ~ActivateLayerCommand() override;

    // "Activate Layer".
    QString text() const override;
    void redo() override;
    void undo() override;
    // Takes the layer of a following activation.
    bool mergeWith(const CommandPtr& next) override;

private:
    // Guarded: a layer deleted behind the history's back is activated as none.
    QPointer<Layer> layer_;
    QPointer<Layer> previous_;
};
