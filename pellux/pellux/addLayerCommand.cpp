/*
 * Inserts a layer into the composition and takes it out on undo, giving it back to the command's
 * ownership.
 */
#include "pellux/addLayerCommand.h"

#include "pellux/composition.h"
#include "pellux/uiMgr.h"

AddLayerCommand::AddLayerCommand(Layer* layer, int index) : layer_(layer), index_(index) {
    // While parented to the command, the layer is deleted with the command if it never enters the
    // composition.
    if (layer) layer->setParent(this);
    if (const Composition* composition = Composition::instance())
        previous_ = composition->activeLayer();
}

// A layer still parented to the command is deleted with it, as its child.
AddLayerCommand::~AddLayerCommand() = default;

QString AddLayerCommand::text() const {
    return tr("Add Layer");
}

void AddLayerCommand::redo() {
    Composition* composition = Composition::instance();
    if (!layer_ || !composition) return;
    composition->insertLayer(layer_, index_);
    if (UiMgr* ui = UiMgr::instance()) ui->selectPreset(PresetPtr());
}

void AddLayerCommand::undo() {
    Composition* composition = Composition::instance();
    if (!layer_ || !composition) return;
    // No layer is active while the added one is removed.
    composition->activate(nullptr);
    composition->removeLayer(layer_);
    // Back under the command, so dropping the command after undo deletes the layer.
    layer_->setParent(this);
    composition->activate(previous_);
}
