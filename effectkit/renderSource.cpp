#include "effectkit/renderSource.h"

#include "effectkit/blurFilter.h"
#include "effectkit/clipRect.h"
#include "fx/rowBands.h"

bool renderSource(const fx::Plugin& instance, int inputIndex, fx::Plugin::RenderInfo& request,
                  RenderSource& out) {
    fx::PixelBuffer* dst = request.image;
    if (!dst || !dst->data || dst->channels != 4) return false;
    out.destination = dst;
    out.source = instance.inputImage(inputIndex);
    if (!out.source) out.source = dst->clone();
    if (!out.source->sameFormat(*dst)) return false;
    out.rect = clipRect(clipRect(request.bufferRect, dst->bounds), out.source->bounds);
    return true;
}

bool renderRows(fx::Plugin::RenderInfo& request, const fx::Rect& rect,
                const std::function<void(int, int)>& body) {
    BlurFilter::BlurCallbacks callbacks;
    callbacks.request = &request;
    return !fx::forEachRowBand(rect, body, &callbacks);
}
