#pragma once

// Per-pixel passes in row bands on the worker pool. A pass whose output pixel depends only on
// input pixels of its own row range (or on nothing written by another band) hands its loop body
// to forEachRowBand; the body sees [top, bottom) row ranges that together cover the rectangle.
// The calling thread takes the last band and alone polls the caller's progress, so callbacks are
// only ever called on the caller's thread. Results do not depend on the pool's size.

#include <functional>

#include "fx/blurFilter.h"
#include "fx/rect.h"

namespace fx {

// Runs body(top, bottom) over the rows of rect in disjoint bands. `callbacks` (may be null) is
// polled on the calling thread between chunks of its band; when it asks to stop, the calling
// thread's remaining rows are skipped and true is returned (the worker bands run to their end).
// An exception a band throws is rethrown on the calling thread after every band has ended.
bool forEachRowBand(const Rect& rect, const std::function<void(int top, int bottom)>& body,
                    BlurFilter::Callbacks* callbacks = nullptr);

}  // namespace fx
