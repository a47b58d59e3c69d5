#pragma once

// Record groups the soft and diffusion effects share: a ganged pair of blur sizes and a tonal
// selection. Values are read through the stored-value readers, so wild stored values act as
// the nearest value of their range.

#include "effectkit/matte.h"
#include "effectkit/plugin.h"
#include "effectkit/reach.h"
#include "effectkit/storedValue.h"

// Blur sizes in thousandths of the picture height: the horizontal one at `first`, the vertical
// one after it and the gang toggle after that; while the gang is on, the vertical size is the
// horizontal one.
struct GangedBlur {
    int first;

    void sizes(const fx::Plugin& p, double& x, double& y) const {
        x = fx::rangeValue(p, first);
        y = p.boolValue(first + 2) ? x : fx::rangeValue(p, first + 1);
    }
    // In pixels of the request's buffer.
    void radii(const fx::Plugin& p, const fx::Plugin::RenderInfo& request, float& rx,
               float& ry) const {
        double x, y;
        sizes(p, x, y);
        rx = request.scaleX(x);
        ry = request.scaleY(y);
    }
    // The parameter-changed body of the pair; other indices do nothing.
    int parameterChanged(fx::Plugin& p, int index) const {
        return index >= first && index <= first + 2 ? p.linkGang(index, first) : 0;
    }
    // What a box blur of these sizes with the request's iterations reads.
    fx::Reach reach(const fx::Plugin& p, const fx::Plugin::RenderInfo& request) const {
        float x, y;
        radii(p, request, x, y);
        return fx::Reach().blur(x, y, false, request.intParam0);
    }
};

// The luminance selection of the records "mattePosition" (percent) at `first`, "matteRange"
// (percent, halved for the matte) and "matteBlur" (thousandths of the picture height) after it.
struct TonalMatte {
    int first;

    void configure(const fx::Plugin& p, Matte& matte) const {
        matte.setPosition(fx::rangeValueF(p, first) / 100.0f);
        matte.setRange(fx::rangeValueF(p, first + 1) / 50.0f);
        matte.setBlur(fx::rangeValueF(p, first + 2));
        matte.updateCurve();
    }
    // A new one-channel matte of the source's size over rect; 0 around rect.
    fx::PixelBufferPtr render(const fx::Plugin& p, const fx::PixelBuffer& source,
                              const fx::Rect& rect, const fx::Plugin::RenderInfo& request) const {
        Matte matte;
        configure(p, matte);
        fx::PixelBufferPtr m = matte.render(source, rect, &request);
        // Blurs that follow may read around the rectangle: no stale memory there.
        m->clearOutside(rect);
        return m;
    }
    fx::Reach reach(const fx::Plugin& p, const fx::Plugin::RenderInfo& request) const {
        Matte matte;
        configure(p, matte);
        return fx::Reach().matte(matte, request);
    }
};
