#pragma once

// A test effect with one point parameter ("center") that inverts the picture; with its point's
// x above 0.4 its render runs out of memory, with its y above 0.4 it takes 200 ms.

#include <chrono>
#include <new>
#include <thread>

#include "tests/effectkit/probeModule.h"

namespace vtest {

struct PointProbe : fx::Plugin {
    static const fx::PluginDescriptor& descriptor() { return ProbeModule<PointProbe>::descriptor; }
    PointProbe() : fx::Plugin(&descriptor()) { define(); }
    PointProbe(const PointProbe& o) : fx::Plugin(o) { define(); }
    void define() {
        records[0].initInput("input", "Input");
        records[1].initPoint("center", "Center", 0.0, 0.0);
        setParams(records, 2);
    }
    bool isActive() { return true; }
    void prepare(fx::Plugin::RenderInfo*) {}
    void render(fx::Plugin::RenderInfo* r) {
        double x = 0, y = 0;
        pointValue(1, x, y);
        if (x > 0.4) throw std::bad_alloc();
        if (y > 0.4) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int row = r->bufferRect.top; row < r->bufferRect.bottom; ++row)
            for (int col = r->bufferRect.left; col < r->bufferRect.right; ++col) {
                uint8_t* p = r->image->pixelAddress(col, row);
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(255 - p[c]);
            }
    }
    int parameterChanged(int) { return 0; }
    void expandRect(fx::Plugin::RenderInfo*, fx::Rect*) {}
    fx::ParamRecord records[2];
};

}  // namespace vtest
