#pragma once

// A small effect module for the framework's tests. It has a record of every type, grows the
// destination by its "margin" (a square maximum filter of that radius over blue, green and
// red), reports every call it receives, and can ask to stop from inside its render.

#include <string>
#include <vector>

#include "effectkit/pluginRegistry.h"

namespace probe {

enum Record {
    kInput = 0,
    kView,     // list "Output", "Original"
    kMargin,   // integer range 0..50
    kGain,     // range 0..100, notifies; sets kEcho to half of it once hosted
    kEcho,     // range 0..100
    kStop,     // toggle: ask the caller to stop at the start of the render
    kGroup,    // group "more", open
    kTint,     // colour (0.25, 0.5, 0.75)
    kCenter,   // point (0.125, -0.25)
    kTexture,  // image file, default "default.png"
    kGroupEnd,
    kCurve,  // custom value, bytes {1, 2, 3}
    kCount
};

extern const fx::PluginDescriptor descriptor;

// Every call the probe modules received, in order ("create", "clone", "prepare", "isActive",
// "render", "changed:<record>", "expand", "destroy").
std::vector<std::string>& calls();
int count(const std::string& call);

}  // namespace probe
