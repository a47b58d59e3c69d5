#pragma once

#include "fx/rect.h"

// The part of r inside bounds; empty when they do not meet (Rect::intersect leaves a disjoint
// rectangle as it was).
inline fx::Rect clipRect(fx::Rect r, const fx::Rect& bounds) {
    if (!r.intersect(bounds)) return fx::Rect{};
    return r;
}
