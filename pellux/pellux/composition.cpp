/*
 * Keeps a document's ordered layer list and the doubly linked chain carried by each layer
 * (position_, previous_, next_), which relinkLayers rebuilds after every edit of the list. The
 * composition adopts layers as their QObject parent and sets owner_ on them; owner_ is cleared
 * before layers are deleted or released here. Structural edits follow one order: the coming change
 * is announced through the first layer, then the list is edited, the chain is relinked, signals go
 * out, and finally the first layer is invalidated. renderChain follows previous links down to a
 * usable cached output and renders back up.
 */
#include "pellux/composition.h"

#include <QDomElement>
#include <algorithm>
#include <cmath>

#include "pellux/layer.h"
#include "pellux/layerObserver.h"
#include "pellux/proxy.h"

namespace {
const QString kLayer = QStringLiteral("layer");

// The tolerance is absolute, sized for crop fractions in 0..1: 0.5 and 0.5 + 1e-12 count as equal,
// so setCrop raises no signal for rounding noise.
bool nearlyEqual(double a, double b) {
    return std::abs(a - b) < 1e-11;
}
}  // namespace

Composition::Composition() : Multipleton<Composition>(this) {}

Composition::~Composition() {
    // The layers go with their parent; they need not report back while they do.
    for (Layer* layer : std::as_const(layers_)) layer->owner_ = nullptr;
    layers_.clear();
    viewedLayers_.clear();
    activeLayer_ = nullptr;
}

Layer* Composition::firstLayer() const {
    return layers_.isEmpty() ? nullptr : layers_.first();
}

Layer* Composition::lastLayer() const {
    return layers_.isEmpty() ? nullptr : layers_.last();
}

void Composition::activate(Layer* layer) {
    // Activating the active layer again emits nothing; null deactivates.
    if (layer == activeLayer_) return;
    activeLayer_ = layer;
    emit layerActivated(layer);
}

void Composition::view(Layer* layer) {
    // A null layer views nothing, the same as an empty list.
    view(layer ? QList<Layer*>{layer} : QList<Layer*>());
}

void Composition::view(const QList<Layer*>& layers) {
    // Compared element by element: QList's own comparison hands memcmp the null data of two
    // empty lists.
    if (std::equal(layers.begin(), layers.end(), viewedLayers_.begin(), viewedLayers_.end()))
        return;
    // Old flags are cleared before the new ones are set, so a layer in both lists ends up flagged.
    for (Layer* l : std::as_const(viewedLayers_)) l->viewed_ = false;
    viewedLayers_ = layers;
    for (Layer* l : std::as_const(viewedLayers_)) l->viewed_ = true;
    emit viewSelectionChanged();
}

void Composition::setCrop(const QRectF& crop) {
    if (nearlyEqual(crop.x(), crop_.x()) && nearlyEqual(crop.y(), crop_.y()) &&
        nearlyEqual(crop.width(), crop_.width()) && nearlyEqual(crop.height(), crop_.height()))
        return;
    crop_ = crop;
    emit cropChanged();
    // As in invalidate(), the first layer stands for the whole chain.
    if (Layer* first = firstLayer()) first->invalidate();
}

void Composition::triggerChange() {
    if (Layer* first = firstLayer()) first->triggerChange();
}

void Composition::invalidate() {
    if (Layer* first = firstLayer()) first->invalidate();
}

void Composition::adopt(Layer* layer) {
    layer->setParent(this);
    layer->owner_ = this;
}

void Composition::insertLayer(Layer* layer, int index) {
    if (!layer || layers_.contains(layer)) return;
    // The change is announced before the list changes, so observers see the chain as it was; on an
    // empty composition nothing is announced.
    if (Layer* first = firstLayer()) first->triggerChange();
    adopt(layer);
    // Example: with 3 layers, index 3, 5 and -1 all become 3 and append.
    if (index < 0 || index > layers_.size()) index = int(layers_.size());
    layers_.insert(index, layer);
    // Relinked from 0, because an insert shifts the position of every layer after the index.
    relinkLayers();
    emit layerAdded(layer);
    emit changed();
    // The list holds at least the inserted layer, so firstLayer() is not null here.
    firstLayer()->invalidate();
}

void Composition::addLayers(const QList<Layer*>& layers) {
    if (Layer* first = firstLayer()) first->triggerChange();
    for (Layer* layer : layers) {
        // Only a layer of this composition can be in the chain: a document of thousands of
        // new layers is not searched once per layer.
        if (!layer || (layer->owner_ == this && layers_.contains(layer))) continue;
        adopt(layer);
        layers_.append(layer);
        // Only the appended layer is linked, after the previous last one, so adding n layers costs
        // O(n) rather than O(n²).
        relinkLayers(int(layers_.size() - 1));
        emit layerAdded(layer);
    }
    emit changed();
    if (Layer* first = firstLayer()) first->invalidate();
}

void Composition::removeLayer(Layer* layer) {
    if (!layer || !layers_.contains(layer)) return;
    // The active and viewed selections are dropped first, with their signals, so neither refers to
    // the layer once it leaves.
    if (layer == activeLayer_) activate(nullptr);
    // Dropping one viewed layer clears the whole viewed selection.
    if (layer->viewed_) view(static_cast<Layer*>(nullptr));
    // The list still holds the layer being removed, so firstLayer() is not null.
    firstLayer()->triggerChange();
    layers_.removeAll(layer);
    // Without a parent, the composition's destruction no longer deletes the removed layer; the
    // caller keeps it.
    layer->setParent(nullptr);
    layer->owner_ = nullptr;
    // Out of the chain the layer has no neighbours: it must not reach layers that may be
    // deleted while it waits in an undo step.
    layer->previous_ = layer->next_ = nullptr;
    // A position of -1 marks a layer outside any chain.
    layer->position_ = -1;
    relinkLayers();
    emit layerRemoved(layer);
    emit changed();
    if (Layer* first = firstLayer()) first->invalidate();
}

void Composition::clear() {
    view(QList<Layer*>());
    activate(nullptr);
    crop_ = QRectF(0, 0, 1, 1);
    // The list is emptied before cleared is emitted and the layers are deleted, so slots see an
    // empty composition and no deleted layer is reachable through layers_.
    const QList<Layer*> layers = std::exchange(layers_, {});
    emit cleared();
    for (Layer* layer : layers) {
        // As in the destructor, owner_ is cleared before the delete, so the layer does not report
        // back to this composition.
        layer->owner_ = nullptr;
        delete layer;
    }
    emit changed();
}

// Unlike removeLayer, this emits no signals and leaves the layer's own fields alone; only the
// composition's references are dropped.
void Composition::forgetLayer(Layer* layer) {
    layers_.removeAll(layer);
    viewedLayers_.removeAll(layer);
    if (activeLayer_ == layer) activeLayer_ = nullptr;
    relinkLayers();
}

// Example: from = 2 with 4 layers takes layers_[1] as the one before, sets positions 2 and 3 and
// links 1, 2 and 3 in turn; the last layer's next_ stays null.
void Composition::relinkLayers(int from) {
    Layer* before = from > 0 ? layers_[from - 1] : nullptr;
    for (int i = from; i < layers_.size(); ++i) {
        Layer* layer = layers_[i];
        layer->position_ = i;
        layer->next_ = nullptr;
        layer->previous_ = before;
        if (before) before->next_ = layer;
        before = layer;
    }
}

bool Composition::save(QDomElement& element) const {
    QDomDocument document = element.ownerDocument();
    // Layers are written in list order, bottom first, so load appends them back in the same order.
    for (const Layer* layer : layers_) {
        QDomElement e = document.createElement(kLayer);
        layer->save(e);
        element.appendChild(e);
    }
    return true;
}

bool Composition::load(const QDomElement& element) {
    QList<Layer*> loaded;
    for (QDomElement e = element.firstChildElement(kLayer); !e.isNull();
         e = e.nextSiblingElement(kLayer)) {
        // Each layer starts with an empty name and then reads its own element.
        auto* layer = new Layer(QString());
        layer->load(e);
        loaded.append(layer);
    }
    // All loaded layers go through addLayers together, so changed is emitted once and each layer
    // is linked in constant time.
    if (!loaded.isEmpty()) addLayers(loaded);
    // When nothing was loaded but layers were already present, the existing top layer is still
    // activated and viewed.
    if (Layer* last = lastLayer()) {
        activate(last);
        view(last);
    }
    return true;
}

bool Composition::renderChain(const ProxyPtr& target, const fx::Rect& rect,
                              Effect::RenderInfo& info, Layer* layer) {
    if (!layer) layer = lastLayer();
    // A missing target or buffer, or a cancel raised before the call, fails without rendering.
    if (!target || !target->buffer() || info.canceled) return false;
    // With no layers, the source picture already in the target is the output.
    if (!layer) return true;
    // The layers to render, top first, down to the bottom or to the first layer whose output
    // below is cached. Collected in a list rather than by recursion: a document may hold more
    // layers than the stack has frames.
    QList<Layer*> pending{layer};
    for (Layer* below = layer->previous(true); below; below = below->previous(true)) {
        const LayerObserverPtr observer = below->findObserver(target->size(), MaskPtr());
        const ProxyPtr cached = observer ? observer->cachedProxy() : ProxyPtr();
        const fx::PixelBufferPtr from = cached ? cached->buffer() : fx::PixelBufferPtr();
        fx::PixelBuffer& to = *target->buffer();
        // A cache counts only when it matches the target exactly (image size, pixel format and
        // buffer dimensions); otherwise that layer is collected too and the search goes further
        // down.
        if (from && cached->imageSize() == target->imageSize() && from->sameFormat(to) &&
            from->width == to.width && from->height == to.height) {
            // The cached output replaces the source picture in the target, and the layers
            // collected above it render on top.
            to.copyPixels(*from);
            break;
        }
        pending.append(below);
    }
    // pending holds the top layer first, so it is walked in reverse. Example: with L3 on top, L2
    // collected and L1's cache copied, L2 renders first and L3 renders over it.
    for (auto it = pending.crbegin(); it != pending.crend(); ++it) {
        // Cancel is checked before each layer, so no further layer starts once a render has set
        // it.
        if (info.canceled) return false;
        if (!(*it)->render(target, rect, info)) return false;
    }
    return true;
}
