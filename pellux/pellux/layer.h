#pragma once

// One step of the composition's chain: the layer's output is the output of the layer below
// with the layer's own effect applied, limited by its masks; the bottom layer reads the source
// picture. Layers render on demand through observers, which cache what they rendered and drop
// it when the layer changes.

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include "pellux/effectRef.h"
#include "pellux/handles.h"
#include "pellux/mask.h"

class Composition;
class QDomElement;

class Layer : public QObject {
    Q_OBJECT

public:
    explicit Layer(const QString& name = QString());
    ~Layer() override;

    QString name() const { return objectName(); }
    // Renames and emits renamed() when the name differs.
    void setName(const QString& name);

    const EffectRef& effectRef() const { return effectRef_; }
    EffectPtr effect() const { return effectRef_.effect; }
    FilterPtr filter() const { return effectRef_.filter; }
    const QList<MaskPtr>& masks() const { return masks_; }

    // The layer below; with visibleOnly the nearest one below that is visible.
    Layer* previous(bool visibleOnly = false) const;
    Layer* next() const { return next_; }
    bool hasPrevious() const { return previous_ != nullptr; }
    // Index in the composition's list; -1 while the layer is in none.
    int position() const { return position_; }
    int activeMask() const { return activeMask_; }
    bool isVisible() const { return visible_; }
    bool isViewed() const { return viewed_; }
    bool isFilterEnabled() const { return filterEnabled_; }
    bool isMaskEnabled() const { return maskEnabled_; }
    // The composition that owns the layer, or null.
    Composition* composition() const;
    // Whether the layer is the current composition's active layer.
    bool isActive() const;

    // Takes another effect and filter; names the layer after the filter (without renamed()).
    // Nothing when both are the ones the layer has.
    void setEffectRef(const EffectRef& ref);
    // Applies the preset to the layer's effect when the preset belongs to the layer's filter,
    // else takes a new effect made for the preset; a null preset removes the effect.
    void setPreset(const PresetPtr& preset);

    // The source rectangle that rendering `destination` needs: it, grown by the effect's and
    // (when enabled) the masks' reach.
    virtual void sourceRect(fx::Rect& out, const ProxyPtr& proxy, const fx::Rect& destination,
                            Effect::RenderInfo& info);
    // The union of the areas the masks cover; all zero when they cover nothing.
    virtual void maskRect(fx::Rect& out, const ProxyPtr& proxy, const fx::Rect& destination,
                          Effect::RenderInfo& info);
    // Renders the layer in place on the proxy's buffer, which holds the output of the layer
    // below. `rect` is where the buffer lies in the picture. False when the effect's render
    // was canceled or could not run; the buffer then holds a partial result.
    bool render(const ProxyPtr& proxy, const fx::Rect& rect, Effect::RenderInfo& info);
    // The coverage of one mask over the proxy's whole buffer.
    fx::PixelBufferPtr renderMask(const MaskPtr& mask, const ProxyPtr& proxy,
                                  Effect::RenderInfo& info);

    // The observer of this layer for that size and mask, made on first request; with previous,
    // the observer of the layer below (null for the bottom layer).
    LayerObserverPtr observer(const QSize& size, const MaskPtr& mask, bool previous);
    LayerObserverPtr observer(const QSize& size, bool previous = false);
    // The existing observer for that size and mask, or null.
    LayerObserverPtr findObserver(const QSize& size, const MaskPtr& mask) const;

    // The "layer" element of the preset XML.
    bool save(QDomElement& element) const;
    bool load(const QDomElement& element);

signals:
    void beginChange();
    void changed();
    void maskChanged();
    void visibilityChanged();
    void stateChanged();
    void activeMaskChanged(int index);
    void maskAdded(MaskPtr mask);
    void maskRemoved(MaskPtr mask);
    void renamed();

public slots:
    // Emits changed() on this layer and every layer above it.
    void invalidate();
    void triggerChange();
    // A negative index puts the mask after the active one.
    void addMask(MaskPtr mask, int index);
    void addMask(MaskPtr mask);
    void removeMask(int index);
    void replaceMask(int index, MaskPtr mask);
    void setActiveMask(int index);
    void onMaskBeginChange();
    void onMaskChanged();

private:
    friend class Composition;
    friend class LayerObserver;

    // An observer that goes takes itself off the list, while it is still an observer.
    void forgetObserver(LayerObserver* observer) { observers_.removeAll(observer); }

    void connectMask(const MaskPtr& mask);
    void disconnectMask(const MaskPtr& mask);
    // The coverage of every mask merged into one buffer of the proxy's size.
    fx::PixelBufferPtr renderMasks(const ProxyPtr& proxy, const fx::Rect& rect,
                                   Effect::RenderInfo& info);
    bool renderMasked(const ProxyPtr& proxy, const fx::Rect& rect, Effect::RenderInfo& info);

    EffectRef effectRef_;
    QList<MaskPtr> masks_;
    Layer* previous_ = nullptr;
    Layer* next_ = nullptr;
    int position_ = -1;
    int activeMask_ = -1;
    bool visible_ = true;
    bool viewed_ = false;
    bool filterEnabled_ = true;
    bool maskEnabled_ = true;
    QList<LayerObserver*> observers_;
    // The composition whose list holds the layer (and which is its parent).
    Composition* owner_ = nullptr;
};
