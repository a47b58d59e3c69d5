#pragma once

// The document of a filter run: layers chained from the first (bottom, reading the source
// picture) to the last (top, giving the output), a crop rectangle, the active layer and the
// layers being viewed. It is stored as preset XML.

#include <QList>
#include <QObject>
#include <QRectF>

#include "pellux/effect.h"
#include "pellux/handles.h"
#include "pellux/layer.h"
#include "pellux/singleton.h"

class QDomElement;

class Composition : public QObject, public Multipleton<Composition> {
    Q_OBJECT

public:
    // The first composition alive becomes the current one.
    Composition();
    // Deletes the layers.
    ~Composition() override;

    const QList<Layer*>& layers() const { return layers_; }
    Layer* activeLayer() const { return activeLayer_; }
    const QList<Layer*>& viewedLayers() const { return viewedLayers_; }
    // In fractions of the picture; (0, 0, 1, 1) is the whole picture.
    QRectF crop() const { return crop_; }
    Layer* firstLayer() const;
    Layer* lastLayer() const;

    // Takes the layer into the chain at the index (negative or past the end appends). A layer
    // already in the chain stays where it is.
    void insertLayer(Layer* layer, int index = -1);
    // Appends the layers in order.
    void addLayers(const QList<Layer*>& layers);
    // Takes the layer out of the chain without deleting it; it has no owner afterwards.
    void removeLayer(Layer* layer);
    // Deletes every layer.
    void clear();

    // One "layer" element per layer, bottom first.
    bool save(QDomElement& element) const;
    // Appends the layers of the element's "layer" children after those present, then
    // activates and views the last layer.
    bool load(const QDomElement& element);

    // Renders the output of `layer` (the top layer when null) into the target, which holds the
    // source picture on entry: each layer from the bottom up, starting from the cached output
    // of a layer below when its observer has one of the target's size. False when a render
    // was canceled or failed; the layers above it are not rendered then.
    bool renderChain(const ProxyPtr& target, const fx::Rect& rect, Effect::RenderInfo& info,
                     Layer* layer = nullptr);

signals:
    void cleared();
    void changed();
    void layerAdded(Layer* layer);
    void layerRemoved(Layer* layer);
    void viewSelectionChanged();
    void layerActivated(Layer* layer);
    void cropChanged();

public slots:
    void activate(Layer* layer);
    void view(Layer* layer);
    void view(const QList<Layer*>& layers);
    void setCrop(const QRectF& crop);
    // Announces a coming change to every layer's observers.
    void triggerChange();
    // Tells every layer that it changed.
    void invalidate();

private:
    friend class Layer;

    void adopt(Layer* layer);
    // A layer deleted by someone else leaves no dangling pointer behind.
    void forgetLayer(Layer* layer);
    // Links the layers from index `from` on after the one before them (those before are
    // linked already).
    void relinkLayers(int from = 0);

    QList<Layer*> layers_;
    QRectF crop_{0, 0, 1, 1};
    Layer* activeLayer_ = nullptr;
    QList<Layer*> viewedLayers_;
};
