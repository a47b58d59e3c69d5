#include "fx/rowBands.h"

namespace fx {

// Serial for now: one band on the calling thread, polled every few rows.
bool forEachRowBand(const Rect& rect, const std::function<void(int, int)>& body,
                    BlurFilter::Callbacks* callbacks) {
    if (rect.isEmpty()) return false;
    constexpr int kChunk = 64;
    for (int y = rect.top; y < rect.bottom; y += kChunk) {
        const int end = rect.bottom - y > kChunk ? y + kChunk : rect.bottom;
        body(y, end);
        if (callbacks && callbacks->progress(end - rect.top, rect.height())) return true;
    }
    return false;
}

}  // namespace fx
