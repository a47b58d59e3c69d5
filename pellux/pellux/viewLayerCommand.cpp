/*
 * Changes which layers the viewer shows, as a transparent undo command. The constructor records
 * the requested layer and the layers viewed right now. redo and undo pass one of those lists to
 * the composition. The lists hold QPointers, so layers deleted in between are skipped rather than
 * passed on.
 */
#include "pellux/viewLayerCommand.h"

#include "pellux/composition.h"

ViewLayerCommand::ViewLayerCommand(Layer* layer) {
    if (layer) newView_.append(layer);
    // The old view is captured when the command is built, not when it is first performed.
    if (const Composition* composition = Composition::instance())
        for (Layer* l : composition->viewedLayers()) oldView_.append(l);
}

ViewLayerCommand::~ViewLayerCommand() = default;

QString ViewLayerCommand::text() const {
    // An empty list (null layer) or a single layer both give "View Layer".
    return newView_.size() < 2 ? tr("View Layer") : tr("View Layers");
}

QList<Layer*> ViewLayerCommand::existing(const LayerList& layers) {
    QList<Layer*> out;
    for (const QPointer<Layer>& l : layers)
        if (l) out.append(l.data());
    return out;
}

void ViewLayerCommand::view(const LayerList& layers) {
    if (Composition* composition = Composition::instance()) composition->view(existing(layers));
}

void ViewLayerCommand::redo() {
    view(newView_);
}

void ViewLayerCommand::undo() {
    view(oldView_);
}

bool ViewLayerCommand::isTransparent() const {
    return true;
}

bool ViewLayerCommand::mergeWith(const CommandPtr& next) {
    const auto* change = qobject_cast<const ViewLayerCommand*>(next.get());
    if (!change) return false;
    // Only the new view is taken; oldView_ stays the view from before the first merged change, so
    // one undo restores it.
    newView_ = change->newView_;
    return true;
}
