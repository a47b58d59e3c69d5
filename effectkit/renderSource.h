#pragma once

// What a module that renders in place from its image input starts with: the destination, the
// source (the input record's image, or a copy of the destination when none is set) and the
// part of the request's rectangle that both hold.

#include <functional>

#include "effectkit/blurFilter.h"
#include "effectkit/plugin.h"

struct RenderSource {
    fx::PixelBuffer* destination = nullptr;
    fx::PixelBufferPtr source;
    fx::Rect rect;
};

// False when there is nothing to render: no 4-channel destination, or a source of another
// format.
bool renderSource(const fx::Plugin& instance, int inputIndex, fx::Plugin::RenderInfo& request,
                  RenderSource& out);

// A per-pixel pass of a render in row bands on the worker pool (fx::forEachRowBand), with the
// request's progress and cancel polled on the calling thread. False when the render was stopped.
bool renderRows(fx::Plugin::RenderInfo& request, const fx::Rect& rect,
                const std::function<void(int top, int bottom)>& body);

// The request's progress and cancel as the callbacks of the kit's passes and blurs.
BlurFilter::BlurCallbacks requestCallbacks(fx::Plugin::RenderInfo& request);
// Runs step(slab) over rect in slabs of whole rows, one after another on the calling thread
// (a step may spread its slab over the worker pool), with the request's progress and cancel
// polled between them: for a per-pixel step made of passes that do not poll themselves. False
// when the render was stopped.
bool renderSlabs(fx::Plugin::RenderInfo& request, const fx::Rect& rect,
                 const std::function<void(const fx::Rect& slab)>& step);

// The pixels of `source` over rect (clipped to both buffers, which have one format) into the
// same place of `destination`, as fx::PixelBuffer::copyRect does, in row bands with the
// request's progress and cancel polled. False when the render was stopped.
bool copyRows(fx::Plugin::RenderInfo& request, fx::PixelBuffer& destination,
              const fx::PixelBuffer& source, const fx::Rect& rect);

// The whole buffer's pixels cleared to 0, as fx::PixelBuffer::clear does, in row bands with the
// request's progress and cancel polled: a fresh buffer's pages are touched first here. False
// when the render was stopped.
bool clearRows(fx::Plugin::RenderInfo& request, fx::PixelBuffer& buffer);

// A copy of the whole buffer, as fx::PixelBuffer::clone makes it, copied in polled row bands.
// Null when the render was stopped.
fx::PixelBufferPtr cloneRows(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& buffer);
