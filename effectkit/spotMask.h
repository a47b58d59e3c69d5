#pragma once

// The elliptical spot of the spot effects: a one-channel mask that is 0 inside the spot's
// radius, full scale beyond its outer radius and follows a cubic falloff between, laid in
// whole-picture coordinates. The mask is kept and built again only when what it depends on
// changes.

#include "effectkit/plugin.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

struct SpotShape {
    fx::Point centre;  // whole-picture pixels
    double radius;     // in units of half the picture's smaller side
    double outer;      // radius plus the falloff radius
    double falloff;    // 0..1, the two inner control values of the falloff curve
    double aspect;     // horizontal stretch, above 0
};

// The shape from the records: position (point), aspect, radius, falloff radius and falloff (all
// percentages), held to their ranges.
SpotShape spotShape(const fx::Plugin& instance, int position, int aspect, int radius,
                    int falloffRadius, int falloff, const fx::Plugin::RenderInfo& request);

// The value of the falloff curve at t in 0..1: 3F t - 3F t^2 + t^3.
double spotFalloff(double t, double falloff);

class SpotMask {
public:
    SpotMask() = default;
    // An effect that copies itself starts without a mask.
    SpotMask(const SpotMask&) {}
    SpotMask& operator=(const SpotMask&) = delete;

    // The mask for a buffer like `like` whose pixel (0, 0) lies at `origin` in the picture.
    // It is drawn in row bands that ask the request whether to stop; a mask that a stop cut
    // short is returned part-drawn and forgotten, so that the next call draws it again.
    const fx::PixelBuffer& get(const SpotShape& shape, const fx::PixelBuffer& like,
                               fx::Plugin::RenderInfo& request, fx::Point origin);

private:
    struct Key {
        SpotShape shape{};
        fx::Point origin;
        int fullWidth = 0, fullHeight = 0;
        double scale = 0.0;
        bool operator==(const Key& o) const;
    };
    fx::PixelBufferPtr mask_;
    Key key_;
    bool whole_ = false;  // the mask was drawn to the end
};
