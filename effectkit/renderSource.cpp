/*
 * Gives in-place module renders their source and runs their per-pixel work with the request's
 * progress and cancel polled. renderSource takes the input image or, failing that, a polled copy
 * of the destination, then clips the rectangle. renderRows hands row bands to fx::forEachRowBand
 * with callbacks from requestCallbacks. renderSlabs instead runs steps one slab at a time on the
 * calling thread. copyRows, clearRows and cloneRows are polled copy, clear and clone built on
 * renderRows; a false or null result from them means the request was stopped.
 */
#include "effectkit/renderSource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "effectkit/blurFilter.h"
#include "effectkit/clipRect.h"
#include "fx/rowBands.h"
#include "fx/threadPool.h"

bool renderSource(const fx::Plugin& instance, int inputIndex, fx::Plugin::RenderInfo& request,
                  RenderSource& out) {
    fx::PixelBuffer* dst = request.image;
    if (!dst || !dst->data || dst->channels != 4) return false;
    out.destination = dst;
    out.source = instance.inputImage(inputIndex);
    // Without an input image the destination is copied, so the source does not change as the
    // destination is written.
    if (!out.source) out.source = cloneRows(request, *dst);
    if (!out.source) return false;  // stopped while copying
    if (!out.source->sameFormat(*dst)) return false;
    // Clipped to the destination first, then to the source.
    out.rect = clipRect(clipRect(request.bufferRect, dst->bounds), out.source->bounds);
    return true;
}

bool renderRows(fx::Plugin::RenderInfo& request, const fx::Rect& rect,
                const std::function<void(int, int)>& body) {
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    // forEachRowBand reports a stop as true, so its result is inverted to this file's "false when
    // stopped".
    return !fx::forEachRowBand(rect, body, &callbacks);
}

BlurFilter::BlurCallbacks requestCallbacks(fx::Plugin::RenderInfo& request) {
    BlurFilter::BlurCallbacks callbacks;
    callbacks.request = &request;
    return callbacks;
}

bool renderSlabs(fx::Plugin::RenderInfo& request, const fx::Rect& rect,
                 const std::function<void(const fx::Rect&)>& step) {
    // About 128k pixels a slab for each thread of the pool (a million with eight): a few
    // milliseconds of a per-pixel pass however many threads share it, so that a pool of two
    // asks as often as a pool of eight, and few enough slabs that what a step sets up per call
    // (its tables) costs little.
    constexpr int64_t kSlabPixelsPerThread = 1 << 17;
    if (rect.isEmpty()) return true;
    // The pool size counts as at least 1.
    const int64_t slabPixels =
        kSlabPixelsPerThread * std::max<int64_t>(1, fx::ThreadPool::instance().size());
    // Eight threads give 1,048,576 pixels a slab, so a rect 4000 wide gets 262 rows. The clamp to
    // 1..height gives a very wide rect one row a slab.
    const int rows =
        int(std::clamp<int64_t>(slabPixels / std::max(rect.width(), 1), 1, rect.height()));
    for (int top = rect.top; top < rect.bottom; top += rows) {
        const int bottom = std::min(top + rows, rect.bottom);
        // Braced in the order top, left, bottom, right.
        step(fx::Rect{top, rect.left, bottom, rect.right});
        // Progress counts rows done out of the rect's height; a false answer stops before the next
        // slab.
        if (!request.progress(bottom - rect.top, rect.height())) return false;
    }
    return true;
}

bool copyRows(fx::Plugin::RenderInfo& request, fx::PixelBuffer& destination,
              const fx::PixelBuffer& source, const fx::Rect& rect) {
    // The same buffer, missing data or differing pixel sizes copy nothing and report not stopped.
    if (&source == &destination || !source.data || !destination.data ||
        source.bytesPerPixel != destination.bytesPerPixel)
        return true;
    const fx::Rect r = clipRect(clipRect(rect, source.bounds), destination.bounds);
    if (r.isEmpty()) return true;
    // Row length in bytes: 100 pixels of 4 bytes copy 400 bytes a row.
    const size_t bytes = size_t(r.width()) * size_t(source.bytesPerPixel);
    return renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            std::memcpy(destination.pixelAddress(r.left, y), source.pixelAddress(r.left, y), bytes);
    });
}

bool clearRows(fx::Plugin::RenderInfo& request, fx::PixelBuffer& buffer) {
    if (!buffer.data) return true;
    const size_t bytes = buffer.pixelRowBytes();
    return renderRows(request, buffer.bounds, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) std::memset(buffer.scanLine(y), 0, bytes);
    });
}

fx::PixelBufferPtr cloneRows(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& buffer) {
    fx::PixelBufferPtr copy(new fx::PixelBuffer(buffer.width, buffer.height, buffer.channels,
                                                buffer.bytesPerChannel, buffer.stride, nullptr));
    // A buffer without data gives a copy without copying any rows.
    if (!buffer.data) return copy;
    // When stopped, the partial copy is released and null returned.
    if (!copyRows(request, *copy, buffer, buffer.bounds)) return fx::PixelBufferPtr();
    return copy;
}
