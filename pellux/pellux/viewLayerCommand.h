#pragma once

// Chooses the layers the viewer shows. Transparent: undo and redo step over it together with
// the next real edit, so changing the view never takes an undo step of its own; consecutive
// view changes merge.

#include <QList>
#include <QPointer>

#include "pellux/command.h"
#include "pellux/layer.h"

class ViewLayerCommand : public Command {
    Q_OBJECT

public:
    // Views that layer alone (nothing for null); remembers the current view.
    explicit ViewLayerCommand(Layer* layer);
    ~ViewLayerCommand() override;

    // "View Layer", or "View Layers" for two or more.
    QString text() const override;
    void redo() override;
    void undo() override;
    bool isTransparent() const override;
    // Takes the view of a following view change.
    bool mergeWith(const CommandPtr& next) override;

private:
    using LayerList = QList<QPointer<Layer>>;
    // The layers of the list that still exist.
    static QList<Layer*> existing(const LayerList& layers);
    static void view(const LayerList& layers);

    LayerList newView_;
    LayerList oldView_;
};
