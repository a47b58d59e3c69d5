#pragma once

// What an effect reads around a rectangle, computed one way for every module: each blur through
// fx::BlurFilter::margin, the selection matte through Matte::reach, an edge filter one pixel;
// steps that run one after another add their reaches. Every sum is capped so that growing a
// rectangle by it can never overflow an int.

#include "effectkit/plugin.h"
#include "fx/rect.h"

class Matte;

namespace fx {

class Reach {
public:
    // No reach, or the given one per axis.
    Reach() = default;
    Reach(int x, int y);

    static constexpr int kLimit = 1 << 28;

    // A blur of these radii (the values handed to BlurFilter::setRadius) and iteration count (as
    // handed to setIterations, the request's intParam0 for the effects' blurs), run after what
    // came: Gaussian radii are tripled and box passes counted as the blur does.
    Reach& blur(float radiusX, float radiusY, bool gaussian, int iterations = 0);
    // The selection matte (shrink/grow and its blur) for this request, from the matte's settings
    // or, before it has read them, from the ten records of its group.
    Reach& matte(const Matte& matte, const Plugin::RenderInfo& request);
    Reach& matte(const ParamRecord* group, int count, const Plugin::RenderInfo& request);
    // An edge filter reads one pixel each way.
    Reach& edge();
    // Any other step that reads so many pixels around.
    Reach& pixels(int x, int y);
    // A step that runs after everything this one adds.
    Reach& then(const Reach& other);

    int x() const { return x_; }
    int y() const { return y_; }

    // The rectangle grown by the reach (what expandRect answers).
    Rect grow(const Rect& rect) const;
    void expand(Rect& rect) const { rect = grow(rect); }

private:
    int x_ = 0;
    int y_ = 0;
};

// Where patterns that must line up across bands start: (0, 0) for a whole-picture render,
// else the request's image rectangle grown by the effect's reach, negative values raised to 0.
Point patternOrigin(const Plugin::RenderInfo& request, const Reach& reach);

}  // namespace fx
