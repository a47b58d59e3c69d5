#include "pellux/layerObserver.h"

#include "pellux/composition.h"
#include "pellux/imageHandler.h"
#include "pellux/layer.h"
#include "pellux/mask.h"

LayerObserver::LayerObserver(Layer* layer, const QSize& size, const MaskPtr& mask)
    : layer_(layer), mask_(mask), size_(size) {
    if (!layer) return;
    connect(layer, &QObject::destroyed, this, &LayerObserver::onLayerDestroyed);
    connect(layer, &Layer::beginChange, this, &LayerObserver::beginChange);
    connect(layer, &Layer::changed, this, &LayerObserver::invalidate);
    // The mask cannot go before the observer: the observer holds a reference to it.
}

LayerObserver::~LayerObserver() {
    if (layer_) layer_->forgetObserver(this);
}

void LayerObserver::invalidate() {
    ++generation_;
    cached_.reset();
    emit changed();
}

void LayerObserver::onLayerDestroyed(QObject*) {
    layer_ = nullptr;
    mask_.reset();
    cached_.reset();
    emit changed();
}

ProxyPtr LayerObserver::proxy(Effect::RenderInfo& info, bool copy) {
    if (rendering_) return ProxyPtr();
    if (layer_ && !cached_) {
        rendering_ = true;
        // Cleared however the render ends, so that a failed render does not lock the observer.
        struct Guard {
            bool& flag;
            ~Guard() { flag = false; }
        } guard{rendering_};
        bool complete = false;
        const int generation = generation_;
        ProxyPtr result = render(info, complete);
        // A render that was stopped part-way, or whose layer changed while it ran (a progress
        // callback may process events), is not kept: the next request renders again.
        if (complete && !info.canceled && generation == generation_) cached_ = result;
    }
    // A caller that asked for a copy may change it: it never gets the cached picture itself.
    if (copy && cached_) return cached_->clone();
    return cached_;
}

ProxyPtr LayerObserver::render(Effect::RenderInfo& info, bool& complete) {
    ImageHandler* images = ImageHandler::instance();
    if (!images) return ProxyPtr();
    const double s = info.scale;
    const QSize size(int(size_.width() * s + 0.5), int(size_.height() * s + 0.5));
    const ProxyPtr source = images->proxy(size);
    if (!source) return ProxyPtr();
    // The image handler's own picture stays untouched.
    const ProxyPtr target = source->clone();
    if (!target) return ProxyPtr();
    const fx::Rect bounds = target->buffer()->bounds;
    // The chain below is the one the layer is in now; a layer outside any composition renders
    // on the source picture alone.
    Composition* composition = layer_->composition();
    if (!mask_) {
        complete = composition ? composition->renderChain(target, bounds, info, layer_)
                               : layer_->render(target, bounds, info);
        return target;
    }
    complete = true;
    if (composition) {
        if (mask_->inputSource() == Mask::LayerBelow) {
            if (Layer* below = layer_->previous(true))
                complete = composition->renderChain(target, bounds, info, below);
        } else if (mask_->inputSource() == Mask::FirstLayer) {
            if (Layer* first = composition->firstLayer())
                complete = composition->renderChain(target, bounds, info, first);
        }
    }
    const fx::PixelBufferPtr coverage = layer_->renderMask(mask_, target, info);
    if (!coverage) return ProxyPtr();
    return ProxyPtr(new Proxy(target->name(), target->image(), coverage, target->imageSize()));
}
