#pragma once

// The glow step that Diffusion and Faux Film share, read from the instance's glow records:
// 3 glow mode ("Subtle", "Spread"), 4 blend ("Screen", "ADD"), 5 brightness (percent), 6 and 7
// the horizontal and vertical blur (thousandths of the picture height) with 8 their gang
// toggle, and 9 the light's colour.

#include "effectkit/plugin.h"
#include "effectkit/reach.h"

// Lays the glow of the selection `mask` (1 channel, target's size and depth) over `rect` of the
// 4-channel target. False when the render was stopped.
bool applyRecordGlow(const fx::Plugin& instance, fx::PixelBuffer& target, fx::PixelBuffer& mask,
                     const fx::Rect& rect, const fx::Plugin::RenderInfo& request);

// How far the glow reads around a pixel of the mask and the target.
fx::Reach recordGlowReach(const fx::Plugin& instance, const fx::Plugin::RenderInfo& request);
