#include "effectkit/renderSource.h"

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
    if (!out.source) out.source = dst->clone();
    if (!out.source->sameFormat(*dst)) return false;
    out.rect = clipRect(clipRect(request.bufferRect, dst->bounds), out.source->bounds);
    return true;
}

bool renderRows(fx::Plugin::RenderInfo& request, const fx::Rect& rect,
                const std::function<void(int, int)>& body) {
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    return !fx::forEachRowBand(rect, body, &callbacks);
}

bool copyRows(fx::Plugin::RenderInfo& request, fx::PixelBuffer& dst, const fx::PixelBuffer& src,
              const fx::Rect& rect) {
    if (&src == &dst || !src.data || !dst.data || src.bytesPerPixel != dst.bytesPerPixel)
        return !request.isCanceled();
    const fx::Rect r = clipRect(clipRect(rect, src.bounds), dst.bounds);
    const size_t row = size_t(r.width()) * size_t(dst.bytesPerPixel);
    return renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            std::memcpy(dst.pixelAddress(r.left, y), src.pixelAddress(r.left, y), row);
    });
}

BlurFilter::BlurCallbacks requestCallbacks(fx::Plugin::RenderInfo& request) {
    BlurFilter::BlurCallbacks callbacks;
    callbacks.request = &request;
    return callbacks;
}
