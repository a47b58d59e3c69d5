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

// Runs body(top, bottom) over the rows of rect in disjoint chunks of rows that together cover
// it. The rectangle is cut into one band per pool thread, the last one for the calling thread
// alone; each thread works through its own band chunk by chunk and then takes the chunks still
// left in the workers' bands, so that a worker that starts late or is held up by other work on
// the machine does not hold the pass up. A rectangle too small to be worth spreading (fewer than
// kRowBandMinimumPixels per band) and a call made while the pool is held by another pass (a
// band of another pass, or a callback) run on the calling thread alone.
//
// `callbacks` (may be null) is polled on the calling thread after each chunk it has done, and
// every few milliseconds while it waits for the other threads' last chunks, with the rows done
// so far by all threads; when it asks to stop, the chunks not yet begun are
// skipped and true is returned once all bands have ended. An exception a band throws stops the
// other bands at their next chunk and is rethrown on the calling thread after every band has
// ended.
bool forEachRowBand(const Rect& rect, const std::function<void(int top, int bottom)>& body,
                    BlurFilter::Callbacks* callbacks = nullptr);

// Runs body(first, last) over the items [0, count), for work whose every item is worth a
// thread of its own (a band of output rows that gathers from many input rows, say): items are
// handed out one at a time, each thread starting in its own share of them and then taking what
// is left of the others', the calling thread taking part. Stop and callback rules as above: the
// callbacks are polled on the calling thread after each item it has done, with the items done
// so far by all threads.
bool forEachItem(int count, const std::function<void(int first, int last)>& body,
                 BlurFilter::Callbacks* callbacks = nullptr);

// The fewest pixels a band is given: below this, waking a thread costs more than it saves.
constexpr int kRowBandMinimumPixels = 16384;

}  // namespace fx
