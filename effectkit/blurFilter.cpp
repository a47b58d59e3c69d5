/*
 * Lets the core blur report progress to a render request and stop when the request declines to
 * continue.
 */
#include "effectkit/blurFilter.h"

// With no request set, it never asks the blur to stop.
bool BlurFilter::BlurCallbacks::progress(int done, int total) {
    return request && !request->progress(done, total);
}

BlurFilter::BlurFilter(fx::Plugin::RenderInfo* request) {
    setRenderInfo(request);
}

void BlurFilter::setRenderInfo(fx::Plugin::RenderInfo* request) {
    callbacks_.request = request;
    setCallbacks(&callbacks_);
}
