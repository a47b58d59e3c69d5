#include "effectkit/renderSource.h"

#include <algorithm>
#include <cstring>

#include "effectkit/blurFilter.h"
#include "effectkit/clipRect.h"
#include "fx/rowBands.h"

bool renderSource(const fx::Plugin& instance, int inputIndex, fx::Plugin::RenderInfo& request,
                  RenderSource& out) {
    fx::PixelBuffer* dst = request.image;
    if (!dst || !dst->data || dst->channels != 4) return false;
    out.destination = dst;
    out.source = instance.inputImage(inputIndex);
    if (!out.source) {
        // A copy of the destination laid out as it is. A whole picture's copy touches hundreds
        // of megabytes of fresh pages: it runs in row bands that poll, and a stop ends here.
        fx::PixelBufferPtr copy(new fx::PixelBuffer(dst->width, dst->height, dst->channels,
                                                    dst->bytesPerChannel, dst->stride, nullptr));
        const size_t n = size_t(std::min(copy->rowBytes, dst->rowBytes));
        if (!renderRows(request, dst->bounds, [&](int top, int bottom) {
                for (int y = top; y < bottom; ++y)
                    std::memcpy(copy->scanLine(y), dst->scanLine(y), n);
            }))
            return false;
        out.source = copy;
    }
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
