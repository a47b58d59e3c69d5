/*
 * A layer of a composition holds one effect and a list of masks and renders them over a proxy's
 * pixels. Layers are linked to previous and next layers: an edit emits beginChange before and
 * changed after, and changed runs down the chain so that later layers render again. With masks,
 * the effect renders into a clone that is blended back by the masks' merged coverage, which also
 * becomes the alpha. save() and load() write and read the layer as an XML element with effect and
 * mask children.
 */
#include "pellux/layer.h"

#include <QDomElement>
#include <QPointer>
#include <algorithm>
#include <cstring>

#include "pellux/composition.h"
#include "pellux/effectMgr.h"
#include "pellux/layerObserver.h"
#include "pellux/mask.h"
#include "pellux/preset.h"
#include "pellux/proxy.h"

namespace {

// Attribute and child element names of a layer's saved XML element.
const QString kFilterEnabled = QStringLiteral("filterEnabled");
const QString kMaskEnabled = QStringLiteral("maskEnabled");
const QString kName = QStringLiteral("name");
const QString kEffect = QStringLiteral("effect");
const QString kMask = QStringLiteral("mask");
const QString kType = QStringLiteral("type");

bool isZero(const fx::Rect& r) {
    return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

void unite(fx::Rect& out, const fx::Rect& r) {
    out.top = std::min(out.top, r.top);
    out.left = std::min(out.left, r.left);
    out.bottom = std::max(out.bottom, r.bottom);
    out.right = std::max(out.right, r.right);
}

// A four-channel picture and a one-channel coverage of the same size and depth; anything else
// is left alone rather than read past its end.
bool matches(const fx::PixelBuffer& picture, const fx::PixelBuffer& coverage) {
    return picture.channels == 4 && coverage.channels == 1 &&
           picture.bytesPerChannel == coverage.bytesPerChannel && picture.width == coverage.width &&
           picture.height == coverage.height;
}

// Sets the alpha of every pixel to zero and leaves the colour channels; T is the channel type.
template <class T>
void clearAlphaOf(fx::PixelBuffer& b) {
    for (int y = 0; y < b.height; ++y) {
        T* row = reinterpret_cast<T*>(b.scanLine(y));
        for (int x = 0; x < b.width; ++x) row[x * 4 + 3] = T(0);
    }
}

void clearAlpha(fx::PixelBuffer& b) {
    // Buffers with another channel count or channel width are left as they are.
    if (b.channels != 4) return;
    switch (b.bytesPerChannel) {
        case 1:
            return clearAlphaOf<uint8_t>(b);
        case 2:
            return clearAlphaOf<uint16_t>(b);
        case 4:
            return clearAlphaOf<float>(b);
    }
}

// The smallest rectangle that holds every non-zero coverage value; empty when there is none.
template <class T>
fx::Rect coverageBoundsOf(const fx::PixelBuffer& c) {
    // Starts inverted, with top at the height and bottom at 0, so the first non-zero pixel sets
    // all four sides: a single hit at x=1, y=2 gives top 2, left 1, bottom 3, right 2.
    fx::Rect r{c.height, c.width, 0, 0};
    for (int y = 0; y < c.height; ++y) {
        const T* row = reinterpret_cast<const T*>(c.scanLine(y));
        for (int x = 0; x < c.width; ++x) {
            if (!row[x]) continue;
            r.top = std::min(r.top, y);
            r.bottom = std::max(r.bottom, y + 1);
            r.left = std::min(r.left, x);
            r.right = std::max(r.right, x + 1);
        }
    }
    if (r.bottom == 0) return fx::Rect{};
    return r;
}

// Copies each coverage value into the picture's alpha channel, pixel for pixel.
template <class T>
void copyToAlpha(fx::PixelBuffer& picture, const fx::PixelBuffer& coverage) {
    for (int y = 0; y < picture.height; ++y) {
        T* row = reinterpret_cast<T*>(picture.scanLine(y));
        const T* c = reinterpret_cast<const T*>(coverage.scanLine(y));
        for (int x = 0; x < picture.width; ++x) row[x * 4 + 3] = c[x];
    }
}

void copyMaskToAlpha(fx::PixelBuffer& picture, const fx::PixelBuffer& coverage) {
    if (!matches(picture, coverage)) return;
    switch (picture.bytesPerChannel) {
        case 1:
            return copyToAlpha<uint8_t>(picture, coverage);
        case 2:
            return copyToAlpha<uint16_t>(picture, coverage);
        case 4:
            return copyToAlpha<float>(picture, coverage);
    }
}

// The effect's pixel q, taken with the coverage c as its alpha, over the unfiltered pixel p
// taken as opaque; the result carries the coverage as its alpha.
template <class T, uint32_t Full>
void compositeOf(const fx::PixelBuffer& effect, fx::PixelBuffer& picture,
                 const fx::PixelBuffer& coverage) {
    for (int y = 0; y < picture.height; ++y) {
        const T* q = reinterpret_cast<const T*>(effect.scanLine(y));
        T* p = reinterpret_cast<T*>(picture.scanLine(y));
        const T* c = reinterpret_cast<const T*>(coverage.scanLine(y));
        for (int x = 0; x < picture.width; ++x) {
            // Coverage above Full counts as full. For 8-bit, q=200, p=100, c=51 gives (200*51 +
            // 100*204)/255 = 120. The sum never exceeds 65535*Full, which fits in 32 bits.
            const uint32_t a = std::min<uint32_t>(c[x], Full);
            for (int ch = 0; ch < 3; ++ch) {
                const uint32_t v =
                    uint32_t(q[x * 4 + ch]) * a + uint32_t(p[x * 4 + ch]) * (Full - a);
                p[x * 4 + ch] = T(v / Full);
            }
            p[x * 4 + 3] = T(a);
        }
    }
}

// The float blend clamps coverage to 0..1 and uses it directly as the weight.
void compositeOfFloat(const fx::PixelBuffer& effect, fx::PixelBuffer& picture,
                      const fx::PixelBuffer& coverage) {
    for (int y = 0; y < picture.height; ++y) {
        const float* q = reinterpret_cast<const float*>(effect.scanLine(y));
        float* p = reinterpret_cast<float*>(picture.scanLine(y));
        const float* c = reinterpret_cast<const float*>(coverage.scanLine(y));
        for (int x = 0; x < picture.width; ++x) {
            const float a = std::clamp(c[x], 0.0f, 1.0f);
            for (int ch = 0; ch < 3; ++ch)
                p[x * 4 + ch] = q[x * 4 + ch] * a + p[x * 4 + ch] * (1 - a);
            p[x * 4 + 3] = a;
        }
    }
}

void compositeByMask(const fx::PixelBuffer& effect, fx::PixelBuffer& picture,
                     const fx::PixelBuffer& coverage) {
    // Any size or format mismatch among the three buffers leaves the picture untouched.
    if (!matches(picture, coverage) || !effect.sameFormat(picture) ||
        effect.width != picture.width || effect.height != picture.height)
        return;
    switch (picture.bytesPerChannel) {
        case 1:
            return compositeOf<uint8_t, 255>(effect, picture, coverage);
        case 2:
            return compositeOf<uint16_t, 0x8000>(effect, picture, coverage);
        case 4:
            return compositeOfFloat(effect, picture, coverage);
    }
}

}  // namespace

Layer::Layer(const QString& name) {
    setObjectName(name);
}

// Tells the owning composition to drop its link to this layer before the lists are emptied.
Layer::~Layer() {
    if (owner_) owner_->forgetLayer(this);
    // The observers outlive the layer harmlessly: they hear of its end through destroyed().
    observers_.clear();
    masks_.clear();
}

void Layer::setName(const QString& name) {
    if (name == objectName()) return;
    setObjectName(name);
    emit renamed();
}

Layer* Layer::previous(bool visibleOnly) const {
    // With visibleOnly, hidden layers are skipped back to the first visible one, or to null.
    Layer* p = previous_;
    if (visibleOnly)
        while (p && !p->visible_) p = p->previous_;
    return p;
}

Composition* Layer::composition() const {
    return owner_;
}

bool Layer::isActive() const {
    // Compared with the global composition's active layer, not with owner_.
    const Composition* c = Composition::instance();
    return c && c->activeLayer() == this;
}

void Layer::setEffectRef(const EffectRef& ref) {
    if (ref == effectRef_) return;
    emit beginChange();
    // The old effect's signals are cut, so its later edits no longer mark this layer as changed.
    if (Effect* old = effectRef_.effect.get()) {
        disconnect(old, &Effect::beginChange, this, &Layer::beginChange);
        disconnect(old, &Effect::changed, this, &Layer::invalidate);
    }
    effectRef_ = ref;
    if (Effect* e = effectRef_.effect.get()) {
        connect(e, &Effect::beginChange, this, &Layer::beginChange);
        connect(e, &Effect::changed, this, &Layer::invalidate);
        // The layer takes the filter's name, or an empty name when the reference has no filter.
        setObjectName(effectRef_.filter ? effectRef_.filter->name() : QString());
    } else {
        setObjectName(QString());
    }
    emit changed();
    // Later layers read this layer's output, so they are invalidated too.
    if (next_) next_->invalidate();
    emit stateChanged();
}

void Layer::setPreset(const PresetPtr& preset) {
    if (!preset) {
        setEffectRef(EffectRef());
        return;
    }
    // A preset for the filter already in use is applied to the current effect, which keeps the
    // effect object and its connections.
    if (effectRef_.effect && effectRef_.filter &&
        effectRef_.filter->name() == preset->filterName()) {
        effectRef_.effect->applyPreset(preset);
        return;
    }
    const EffectMgr* effects = EffectMgr::instance();
    // Without an effect manager, the layer ends with no effect.
    setEffectRef(effects ? effects->createEffect(preset) : EffectRef());
}

void Layer::sourceRect(fx::Rect& out, const ProxyPtr& proxy, const fx::Rect& destination,
                       Effect::RenderInfo& info) {
    // The needed area is the destination, grown by union with the effect's source rectangle and,
    // when masks are enabled, with each mask's expanded rectangle.
    out = destination;
    if (Effect* e = effectRef_.effect.get()) {
        fx::Rect grown;
        e->sourceRect(grown, proxy, destination, info);
        unite(out, grown);
    }
    if (maskEnabled_)
        for (const MaskPtr& m : masks_) unite(out, m->expandRect(destination, info));
}

void Layer::maskRect(fx::Rect& out, const ProxyPtr& proxy, const fx::Rect&,
                     Effect::RenderInfo& info) {
    const fx::PixelBufferPtr buffer = proxy ? proxy->buffer() : fx::PixelBufferPtr();
    // Mode 1 measures the masks against the proxy's buffer; other modes, or a missing buffer, use
    // the render's source size.
    const QSize size =
        info.mode == 1 && buffer ? QSize(buffer->width, buffer->height) : info.sourceSize();
    out = fx::Rect{};
    bool any = false;
    for (const MaskPtr& m : masks_) {
        const fx::Rect r = m->boundingRect(size);
        // A mask reporting an all-zero rectangle covers nothing and adds nothing to the union.
        if (isZero(r)) continue;
        if (any)
            unite(out, r);
        else
            out = r;
        any = true;
    }
}

bool Layer::render(const ProxyPtr& proxy, const fx::Rect& rect, Effect::RenderInfo& info) {
    if (!proxy || !proxy->buffer()) return false;
    const bool masked = maskEnabled_ && !masks_.isEmpty();
    if (effectRef_.effect && filterEnabled_) {
        if (masked) return renderMasked(proxy, rect, info);
        // Without masks, the effect renders over the proxy buffer's whole bounds.
        return effectRef_.effect->render(proxy, rect, proxy->buffer()->bounds, info);
    }
    // Without an effect the masks only say where the layer's picture shows.
    if (masked) {
        const fx::PixelBufferPtr coverage = renderMasks(proxy, rect, info);
        if (coverage) copyMaskToAlpha(*proxy->buffer(), *coverage);
    }
    return true;
}

bool Layer::renderMasked(const ProxyPtr& proxy, const fx::Rect& rect, Effect::RenderInfo& info) {
    fx::PixelBuffer& picture = *proxy->buffer();
    const QSize size = info.mode == 1 ? QSize(picture.width, picture.height) : info.sourceSize();
    fx::Rect covered;
    // The masks' own bounding rectangles come first; when they cover nothing, the whole picture
    // becomes transparent.
    maskRect(covered, proxy, rect, info);
    if (isZero(covered)) {
        clearAlpha(picture);
        return true;
    }
    const fx::PixelBufferPtr coverage = renderMasks(proxy, rect, info);
    // When no mask rendered anything, the picture is left as it is.
    if (!coverage) return true;
    // When the bounds span the whole picture, integer coverage is scanned for its real non-zero
    // extent; float coverage keeps the whole picture.
    if (covered == fx::Rect{0, 0, size.height(), size.width()} && coverage->bytesPerChannel != 4) {
        covered = coverage->bytesPerChannel == 1 ? coverageBoundsOf<uint8_t>(*coverage)
                                                 : coverageBoundsOf<uint16_t>(*coverage);
    }
    if (covered.top >= covered.bottom) {
        clearAlpha(picture);
        return true;
    }
    fx::Rect needed;
    // The effect may read beyond the covered part, so the area to filter is grown, clipped to rect
    // and moved into rect's coordinates: with rect at top 100, left 50, {120, 60, 180, 90} becomes
    // {20, 10, 80, 40}.
    sourceRect(needed, proxy, covered, info);
    if (!needed.intersect(rect)) needed = fx::Rect{};
    needed = fx::Rect{needed.top - rect.top, needed.left - rect.left, needed.bottom - rect.top,
                      needed.right - rect.left};
    // The effect renders into a clone, so the unfiltered pixels stay in picture for the blend.
    const ProxyPtr filtered = proxy->clone();
    if (!filtered || !effectRef_.effect->render(filtered, rect, needed, info)) return false;
    compositeByMask(*filtered->buffer(), picture, *coverage);
    return true;
}

fx::PixelBufferPtr Layer::renderMasks(const ProxyPtr& proxy, const fx::Rect& rect,
                                      Effect::RenderInfo& info) {
    const fx::PixelBuffer& picture = *proxy->buffer();
    fx::PixelBufferPtr coverage;
    for (const MaskPtr& m : masks_) {
        // Masks that render nothing are skipped. The first result becomes the coverage, and each
        // later one is merged into it by that mask's mergeInto over the coverage's bounds.
        fx::PixelBufferPtr own = m->render(picture, rect, info);
        if (!own) continue;
        if (!coverage)
            coverage = own;
        else
            m->mergeInto(*coverage, *own, coverage->bounds);
    }
    return coverage;
}

fx::PixelBufferPtr Layer::renderMask(const MaskPtr& mask, const ProxyPtr& proxy,
                                     Effect::RenderInfo& info) {
    if (!mask || !proxy || !proxy->buffer()) return fx::PixelBufferPtr();
    const fx::PixelBuffer& picture = *proxy->buffer();
    // Renders one mask over the whole proxy buffer, whatever the layer's mask list and enabled
    // flag hold.
    return mask->render(picture, picture.bounds, info);
}

LayerObserverPtr Layer::observer(const QSize& size, const MaskPtr& mask, bool previous) {
    // With previous set, the preceding layer answers for the same size and mask; the request goes
    // no further back than that.
    if (previous) return previous_ ? previous_->observer(size, mask, false) : LayerObserverPtr();
    // An observer with an equal size and the same mask pointer is reused; a new one is recorded in
    // observers_.
    if (LayerObserverPtr found = findObserver(size, mask)) return found;
    LayerObserverPtr made(new LayerObserver(this, size, mask));
    observers_.append(made.get());
    return made;
}

LayerObserverPtr Layer::observer(const QSize& size, bool previous) {
    return observer(size, MaskPtr(), previous);
}

LayerObserverPtr Layer::findObserver(const QSize& size, const MaskPtr& mask) const {
    for (LayerObserver* o : observers_)
        if (o->size() == size && o->mask() == mask) return LayerObserverPtr(o);
    return LayerObserverPtr();
}

// Emits changed on this layer and on every later one in the chain. A layer destroyed by a listener
// ends the loop, because its guarded pointer turns null.
void Layer::invalidate() {
    // A listener may remove layers from the chain while it hears of the change.
    for (QPointer<Layer> layer = this; layer; layer = layer->next_) emit layer->changed();
}

void Layer::triggerChange() {
    emit beginChange();
}

void Layer::onMaskBeginChange() {
    emit beginChange();
}

// Any mask edit re-renders this layer and every later one, then tells the mask views.
void Layer::onMaskChanged() {
    emit changed();
    if (next_) next_->invalidate();
    emit maskChanged();
}

void Layer::setActiveMask(int index) {
    if (index == activeMask_) return;
    activeMask_ = index;
    emit activeMaskChanged(index);
}

void Layer::connectMask(const MaskPtr& mask) {
    connect(mask.get(), &Mask::beginChange, this, &Layer::onMaskBeginChange);
    connect(mask.get(), &Mask::changed, this, &Layer::onMaskChanged);
}

void Layer::disconnectMask(const MaskPtr& mask) {
    // A removed mask may live on in an undo step; its edits no longer concern this layer.
    disconnect(mask.get(), nullptr, this, nullptr);
}

void Layer::addMask(MaskPtr mask, int index) {
    if (!mask) return;
    // An out-of-range index puts the mask right after the active one: active -1 gives 0, and
    // active 2 with five masks gives 3.
    if (index < 0 || index > masks_.size()) index = std::min<int>(activeMask_ + 1, masks_.size());
    emit beginChange();
    masks_.insert(index, mask);
    // maskAdded goes out once the mask is listed and wired; onMaskChanged then re-renders the
    // chain.
    connectMask(mask);
    emit maskAdded(mask);
    onMaskChanged();
}

void Layer::addMask(MaskPtr mask) {
    addMask(mask, -1);
}

void Layer::removeMask(int index) {
    if (index < 0 || index >= masks_.size()) return;
    // With mask 2 active, removing 0 or 2 makes 1 active and removing 3 leaves 2 active; with none
    // active, it stays -1.
    emit beginChange();
    // The active mask stays on the same mask; when that is the one removed, the one before it
    // becomes active.
    if (activeMask_ >= 0 && index <= activeMask_)
        setActiveMask(index == activeMask_ ? index - 1 : activeMask_ - 1);
    const MaskPtr mask = masks_.at(index);
    // maskRemoved goes out while the mask is still listed.
    emit maskRemoved(mask);
    masks_.removeAt(index);
    disconnectMask(mask);
    onMaskChanged();
}

void Layer::replaceMask(int index, MaskPtr mask) {
    if (index < 0 || index >= masks_.size() || !mask) return;
    emit beginChange();
    // Resetting first makes setActiveMask emit for the new mask; the replacement always ends as
    // the active mask.
    if (index == activeMask_) setActiveMask(-1);
    const MaskPtr old = masks_.at(index);
    emit maskRemoved(old);
    masks_.removeAt(index);
    disconnectMask(old);
    masks_.insert(index, mask);
    connectMask(mask);
    emit maskAdded(mask);
    onMaskChanged();
    if (index != activeMask_) setActiveMask(index);
}

bool Layer::save(QDomElement& element) const {
    // Flags are written as 1 or 0, matching what load() reads back.
    element.setAttribute(kFilterEnabled, filterEnabled_ ? 1 : 0);
    element.setAttribute(kMaskEnabled, maskEnabled_ ? 1 : 0);
    element.setAttribute(kName, objectName());
    QDomDocument document = element.ownerDocument();
    if (effectRef_.effect) {
        QDomElement e = document.createElement(kEffect);
        effectRef_.save(e);
        element.appendChild(e);
    }
    for (const MaskPtr& m : masks_) {
        QDomElement e = document.createElement(kMask);
        // The type attribute lets load() create the right kind of mask before it reads the rest.
        e.setAttribute(kType, m->typeName());
        m->save(e);
        element.appendChild(e);
    }
    return true;
}

bool Layer::load(const QDomElement& element) {
    // A missing flag counts as enabled; any value other than 1 disables it.
    filterEnabled_ = element.attribute(kFilterEnabled, QStringLiteral("1")) == QLatin1String("1");
    maskEnabled_ = element.attribute(kMaskEnabled, QStringLiteral("1")) == QLatin1String("1");
    const QDomElement effect = element.firstChildElement(kEffect);
    if (!effect.isNull()) {
        EffectRef ref;
        // An effect that fails to load is dropped, and the layer keeps its current effect.
        if (ref.load(effect)) setEffectRef(ref);
    }
    // The stored name is the one the user saw; it wins over the filter's.
    setObjectName(element.attribute(kName));
    for (QDomElement e = element.firstChildElement(kMask); !e.isNull();
         e = e.nextSiblingElement(kMask)) {
        // Unknown types and masks that fail to load are skipped. Loaded masks are appended after
        // any the layer already holds, without change signals.
        const MaskPtr mask = Mask::create(e.attribute(kType));
        if (!mask || !mask->load(e)) continue;
        masks_.append(mask);
        connectMask(mask);
    }
    return true;
}
