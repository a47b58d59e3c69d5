#pragma once

// Watches one layer at one size: renders the layer's output (or one mask's coverage) on
// request, keeps the picture, and drops it when the layer changes, so that the viewer and the
// thumbnails re-render only what changed.

#include <QObject>
#include <QSize>

#include "pellux/effect.h"
#include "pellux/handles.h"
#include "pellux/proxy.h"

class Layer;

class LayerObserver : public QObject, public RefCountBase {
    Q_OBJECT

public:
    // A null mask observes the layer's output.
    LayerObserver(Layer* layer, const QSize& size, const MaskPtr& mask);
    ~LayerObserver() override;

    Layer* layer() const { return layer_; }
    const MaskPtr& mask() const { return mask_; }
    QSize size() const { return size_; }
    // The picture rendered last; null while out of date.
    ProxyPtr cachedProxy() const { return cached_; }

    // The layer's picture at the size times the request's scale, rendered first when out of
    // date. With copy, a picture of the caller's own that it may change; without, the cached
    // one, which callers must not change. Null during a render of this observer, when the
    // request was canceled or the layer changed while it rendered (nothing is cached then),
    // or when there is no source picture.
    ProxyPtr proxy(Effect::RenderInfo& info, bool copy);

signals:
    void beginChange();
    void changed();

public slots:
    void invalidate();
    void onLayerDestroyed(QObject* object);

private:
    // The picture, and whether every render it took ran to its end.
    ProxyPtr render(Effect::RenderInfo& info, bool& complete);

    Layer* layer_;
    MaskPtr mask_;
    QSize size_;
    ProxyPtr cached_;
    bool rendering_ = false;
    // Counts the layer's changes, so that a render overtaken by one is not kept.
    int generation_ = 0;
};
