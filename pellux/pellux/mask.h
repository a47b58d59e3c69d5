#pragma once

// A mask limits where a layer's effect applies. A mask type draws its own shape into a
// one-channel coverage buffer; around that drawing this class does what every mask shares:
// inverting, scaling by an opacity, feathering, merging into the masks before it, and telling
// the layer how far a feathered mask reaches. Full coverage is 255, 0x8000 or 1.0 by depth.
//
// No mask type exists yet: create() makes none, so layers never hold a mask and stored "mask"
// elements are dropped when a layer is read.

#include <QObject>
#include <QSize>
#include <QString>

#include "fx/maskRaster.h"
#include "fx/pixelBuffer.h"
#include "pellux/effect.h"
#include "pellux/handles.h"

class QDomElement;

class Mask : public QObject, public RefCountBase {
    Q_OBJECT

public:
    // Which picture a layer observer shows under the mask.
    enum InputSource { SourceImage = 0, LayerBelow = 1, FirstLayer = 2 };

    // The mask of a stored type name; null for every name, as no type exists.
    static MaskPtr create(const QString& type);

    Mask() = default;
    ~Mask() override;

    // The name under which the mask is stored ("type" of its "mask" element).
    virtual QString typeName() const = 0;
    // Writes the mask into the "mask" element the layer made for it.
    virtual void save(QDomElement& element) const = 0;
    // Reads the mask from its element; the layer keeps the mask only on true.
    virtual bool load(const QDomElement& element) = 0;
    // The area the mask covers in a picture of that size; all zero for none.
    virtual fx::Rect boundingRect(const QSize& imageSize) const = 0;
    virtual int inputSource() const = 0;
    // Whether rasterize applies the invert flag or the opacity itself.
    virtual bool handlesInvert() const = 0;
    virtual bool handlesOpacity() const = 0;
    // Writes the coverage of the mask into every pixel of `mask` (not cleared beforehand).
    virtual void rasterize(const fx::PixelBuffer& source, fx::PixelBuffer& mask,
                           const fx::Rect& rect, Effect::RenderInfo& info) = 0;

    // A new coverage buffer of the source's size and depth: the shape, then invert, opacity
    // and feather as far as the type leaves them to this class.
    fx::PixelBufferPtr render(const fx::PixelBuffer& source, const fx::Rect& rect,
                              Effect::RenderInfo& info);
    // Merges this mask's coverage into the coverage of the masks before it, over the rect,
    // with this mask's combine mode.
    void mergeInto(fx::PixelBuffer& coverage, const fx::PixelBuffer& own,
                   const fx::Rect& rect) const;
    // The rectangle grown by the feather's reach, clipped to the picture.
    fx::Rect expandRect(const fx::Rect& rect, Effect::RenderInfo& info) const;

    // fx::CombineMode: how this mask merges into the masks before it.
    int combineMode() const { return combineMode_; }
    // fx::FeatherType: the table applied after the feather blur.
    int featherType() const { return featherType_; }
    bool invert() const { return invert_; }
    // Feather radius as a fraction of the picture's height at full scale.
    float feather() const { return feather_; }
    float opacity() const { return opacity_; }
    void setCombineMode(int mode) { combineMode_ = mode; }
    void setFeatherType(int type) { featherType_ = type; }
    void setInvert(bool on) { invert_ = on; }
    void setFeather(float feather) { feather_ = feather; }
    void setOpacity(float opacity) { opacity_ = opacity; }

signals:
    void beginChange();
    void changed();
    void updateOverlay();

public slots:
    void triggerChange();
    void change();

private:
    int combineMode_ = fx::CombineAdd;
    int featherType_ = fx::FeatherSoft;
    bool invert_ = false;
    float feather_ = 0.0f;
    float opacity_ = 1.0f;
};
