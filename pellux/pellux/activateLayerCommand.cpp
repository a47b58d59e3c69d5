/*
 * Switches the composition's active layer and back, and does nothing when no composition exists.
 */
#include "pellux/activateLayerCommand.h"

#include "pellux/composition.h"

ActivateLayerCommand::ActivateLayerCommand(Layer* layer) : layer_(layer) {
    // The layer to return to is fixed here, at construction, not at the first redo.
    if (const Composition* composition = Composition::instance())
        previous_ = composition->activeLayer();
}

ActivateLayerCommand::~ActivateLayerCommand() = default;

QString ActivateLayerCommand::text() const {
    return tr("Activate Layer");
}

void ActivateLayerCommand::redo() {
    if (Composition* composition = Composition::instance()) composition->activate(layer_);
}

void ActivateLayerCommand::undo() {
    if (Composition* composition = Composition::instance()) composition->activate(previous_);
}

bool ActivateLayerCommand::mergeWith(const CommandPtr& next) {
    const auto* activation = qobject_cast<const ActivateLayerCommand*>(next.get());
    // Only another activation merges. This command keeps its own previous layer, so after
    // activating B and then C, one undo returns to the layer that was active before B.
    if (!activation) return false;
    layer_ = activation->layer_;
    return true;
}
