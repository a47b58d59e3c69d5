#include "effectkit/renderSource.h"

#include "effectkit/clipRect.h"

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
