/*
 * Implements the steps every mask type shares around its own rasterize: a cleared coverage buffer,
 * then invert, opacity and feather unless the type applies them itself, merging by combine mode,
 * and the feather's reach for source rectangles.
 */
#include "pellux/mask.h"

#include <QDomElement>
#include <algorithm>
#include <cmath>
#include <cstring>

MaskPtr Mask::create(const QString&) {
    return MaskPtr();
}

Mask::~Mask() = default;

void Mask::triggerChange() {
    emit beginChange();
}

void Mask::change() {
    emit changed();
}

fx::PixelBufferPtr Mask::render(const fx::PixelBuffer& source, const fx::Rect& rect,
                                Effect::RenderInfo& info) {
    fx::PixelBufferPtr coverage(
        new fx::PixelBuffer(source.width, source.height, 1, source.bytesPerChannel));
    // A type that draws only its shape leaves the rest uncovered, not undefined.
    coverage->clear();
    rasterize(source, *coverage, rect, info);
    const fx::Rect all = coverage->bounds;
    if (invert_ && !handlesInvert()) fx::MaskRaster::invertPixels(*coverage, all);
    if (opacity_ < 1.0f && !handlesOpacity())
        fx::MaskRaster::scaleByOpacity(*coverage, all, opacity_);
    if (feather_ != 0.0f) {
        // The radius scales with the picture: feather 0.01 on a 1000-pixel-high source at scale
        // 0.5 gives 5 pixels.
        const float radius = float(info.sourceSize().height()) * (info.scale * feather_);
        fx::MaskRaster::feather(*coverage, all, radius, radius, featherType_);
    }
    return coverage;
}

void Mask::mergeInto(fx::PixelBuffer& coverage, const fx::PixelBuffer& own,
                     const fx::Rect& rect) const {
    fx::combineMasks(coverage, own, rect, combineMode_);
}

fx::Rect Mask::expandRect(const fx::Rect& rect, Effect::RenderInfo& info) const {
    const QSize size = info.sourceSize();
    int grow = int(std::ceil(double(feather_) * info.scale * size.height()));
    // An expanding feather reaches twice as far, so that 5-pixel feather grows the rect by 10; the
    // result is clipped to the source size.
    if (featherType_ == fx::FeatherExpand) grow *= 2;
    return fx::Rect{std::max(0, rect.top - grow), std::max(0, rect.left - grow),
                    std::min(size.height(), rect.bottom + grow),
                    std::min(size.width(), rect.right + grow)};
}
