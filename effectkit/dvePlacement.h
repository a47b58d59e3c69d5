#pragma once

// Places an overlay image (texture, light pattern, vignette shape) within its own frame the way
// a video effects unit places a picture: crop, corner pin, position, rotation, shear and scale
// about the centre, anchor shift; all through one projective matrix and bilinear resampling.

#include "effectkit/plugin.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

class DvePlacement {
public:
    static constexpr int kParamCount = 23;

    DvePlacement() = default;

    // State set before the parameters are defined, to give them other defaults.
    void setPosition(float x, float y);
    void setScale(float x, float y);

    // Initialises the 23 records of the "DVE" group. With a prefix every key becomes a copy of
    // prefix + key.
    void defineParams(fx::ParamRecord* group, int count, const char* prefix) const;
    // The group's parameter-changed body for an index within the group: the scale gang.
    static void parameterChanged(fx::ParamRecord* group, int count, int indexInGroup);
    // Reads the group into the placement; true when anything changed. count is not read.
    bool update(const fx::ParamRecord* group, int count = kParamCount);
    // Whether any value differs from the untouched placement.
    bool isTransformed() const;

    // Places the image within itself: rect (the image's bounds) is the frame. The pixels are
    // replaced; what falls outside the placed picture is transparent black. flag is accepted
    // for the callers that pass it.
    void apply(fx::PixelBuffer* image, const fx::Rect& rect, float aspectFactor, bool flag = false);
    // apply with the request's unit factor (floatParam2); the request's iteration count is kept
    // as the placement's quality mode.
    void render(fx::PixelBuffer* image, const fx::Rect& rect,
                const fx::Plugin::RenderInfo* request);
    void render(fx::PixelBuffer* image, const fx::Plugin::RenderInfo* request);

    float cropTop = 0.0f, cropBottom = 1.0f, cropLeft = 0.0f, cropRight = 1.0f;
    double position[2] = {0.0, 0.0};
    double anchor[2] = {0.0, 0.0};
    float scaleX = 1.0f, scaleY = 1.0f;
    float shearX = 0.0f, shearY = 0.0f;
    float rotate = 0.0f;
    double corners[8] = {-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5};
    int quality = 0;
};
