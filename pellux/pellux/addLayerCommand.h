#pragma once

// Inserts a layer into the composition. The command owns the layer while it is out of the
// composition (before the first run and after undo) and deletes it with itself then.

#include <QPointer>

#include "pellux/command.h"
#include "pellux/layer.h"

class AddLayerCommand : public Command {
    Q_OBJECT

public:
    // Takes the layer as its child. A negative index appends.
    AddLayerCommand(Layer* layer, int index);
    ~AddLayerCommand() override;

    // "Add Layer".
    QString text() const override;
    // Inserts the layer and clears the preset browser's choice.
    void redo() override;
    // Takes the layer out again, with no active layer in between, and reactivates the layer
    // that was active before.
    void undo() override;

    Layer* layer() const { return layer_; }

private:
    QPointer<Layer> layer_;
    QPointer<Layer> previous_;
    int index_;
};
