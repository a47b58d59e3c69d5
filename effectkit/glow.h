#pragma once

// The glow: light of a colour laid over a picture where a one-channel mask selects it, either
// the blurred mask as light weight (Subtle) or the picture premultiplied by the mask and blurred
// (Spread), screened or added. And the list parameters that choose the blend and the glow mode.

#include <cstdint>

#include "effectkit/plugin.h"
#include "fx/pixelBuffer.h"

struct GlowParams {
    fx::PixelBuffer* target;  // 4 channels, changed in place
    fx::PixelBuffer* mask;    // 1 channel, same size and depth
    fx::Rect* rect;           // the region of target that is written
    double radiusX;           // blur radii in pixels
    double radiusY;
    double brightness;    // 1.0 = 100 %
    int32_t mode;         // 0 Subtle, 1 Spread
    int32_t blend;        // 0 Screen, 1 ADD
    const double* color;  // red, green, blue 0..1
    int32_t iterations;   // blur iterations
    // The picture Spread makes its light from (same size and format as target); null: the
    // target itself. Lets a caller glow a copy of its source without copying it first.
    const fx::PixelBuffer* light = nullptr;
    // The render this glow is part of: its blur reports progress to it and stops when the
    // render is cancelled. Null: the blur runs to its end unasked.
    fx::Plugin::RenderInfo* request = nullptr;
};

// False when the render was cancelled: during the blur, the target is then left as it was;
// during the last pass, which lays the light over it, partly changed.
bool applyGlow(GlowParams g);

enum GlowBlend { GlowScreen = 0, GlowAdd = 1 };
enum GlowMode { GlowSubtle = 0, GlowSpread = 1 };

void defineBlendList(fx::ParamRecord& record, const char* key, const char* label, int defaultIndex);
void defineSpreadList(fx::ParamRecord& record, const char* key, const char* label,
                      int defaultIndex);
void defineGlowModeList(fx::ParamRecord& record, int defaultIndex);
