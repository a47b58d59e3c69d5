#pragma once

// A gel-list effect as the swatch-book modules make one: the gel engine's records and slots over
// a table of two swatches. Its preset list ("Custom", then the rows) fills in the colour.

#include "effectkit/gelEngine.h"
#include "tests/effectkit/probeModule.h"

namespace vtest {

inline constexpr GelSwatch kGelSwatches[] = {
    {"01 Half Blue", 0, 0.5, 0.75, 1.0},
    {"02 Deep Red", 0, 0.9, 0.1, 0.05},
    {nullptr, 0, 0, 0, 0},
};

struct GelProbe : GelEngine {
    static const fx::PluginDescriptor& descriptor() { return ProbeModule<GelProbe>::descriptor; }
    GelProbe() : GelEngine(&descriptor(), 0x8) { defineParameters("Test Gels", kGelSwatches); }
    GelProbe(const GelProbe& o) : GelEngine(o) { defineParameters("Test Gels", kGelSwatches); }
    void expandRect(fx::Plugin::RenderInfo*, fx::Rect*) {}
};

}  // namespace vtest
