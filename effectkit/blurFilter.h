#pragma once

// The blur as effect modules hold it: the core filter with callbacks that report progress to
// the render request in progress and stop when that render has been cancelled.

#include "effectkit/plugin.h"
#include "fx/blurFilter.h"

class BlurFilter : public fx::BlurFilter {
public:
    class BlurCallbacks final : public fx::BlurFilter::Callbacks {
    public:
        // True (stop) once the request answers that rendering must stop.
        bool progress(int done, int total) override;
        fx::Plugin::RenderInfo* request = nullptr;
    };

    BlurFilter() = default;
    explicit BlurFilter(fx::Plugin::RenderInfo* request);
    // An effect that copies itself gets a fresh filter: nothing of the source is taken.
    BlurFilter(const BlurFilter&) : BlurFilter() {}
    BlurFilter& operator=(const BlurFilter&) = delete;

    // Routes progress and cancel to this request. Effects call it with the current request
    // before they blur during a render.
    void setRenderInfo(fx::Plugin::RenderInfo* request);

private:
    BlurCallbacks callbacks_;
};
