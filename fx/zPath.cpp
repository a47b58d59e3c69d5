#include "fx/zPath.h"

#include <cstddef>

ZPath::ZPath() {
    segments_.reserve(16);
}

void ZPath::append(float x, float y, uint8_t type) {
    segments_.push_back(Segment{x, y, type});
}

void ZPath::appendFirstPoint(uint8_t type) {
    // A path is always started with moveTo; an empty one closes on the origin rather than
    // reading a first segment that is not there.
    const Segment first = segments_.empty() ? Segment{0.0f, 0.0f, kMove} : segments_.front();
    append(first.x, first.y, type);
}

void ZPath::moveTo(float x, float y) {
    append(x, y, kMove);
}

void ZPath::lineTo(float x, float y) {
    append(x, y, kLine);
}

void ZPath::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    append(c1x, c1y, kCubic);
    append(c2x, c2y, kPoint);
    append(x, y, kPoint);
}

void ZPath::close() {
    appendFirstPoint(kClose);
}

void ZPath::finish() {
    appendFirstPoint(kEnd);
}

void ZPath::iterate(Iterator* it) const {
    if (!it) return;
    it->begin();
    const size_t n = segments_.size();
    for (size_t i = 0; i < n; ++i) {
        const Segment& s = segments_[i];
        if (s.type > kClose) break;
        switch (s.type) {
            case kMove:
                it->moveTo(s.x, s.y);
                break;
            case kLine:
                it->lineTo(s.x, s.y);
                break;
            case kQuad:
                // A curve cut short at the end of the array is dropped, not read past it.
                if (i + 1 >= n) return;
                it->quadTo(s.x, s.y, segments_[i + 1].x, segments_[i + 1].y);
                i += 1;
                break;
            case kCubic:
                if (i + 2 >= n) return;
                it->cubicTo(s.x, s.y, segments_[i + 1].x, segments_[i + 1].y, segments_[i + 2].x,
                            segments_[i + 2].y);
                i += 2;
                break;
            case kClose:
                it->close();
                break;
            default:
                break;  // stray points (types 0 and 5) are skipped
        }
    }
}
