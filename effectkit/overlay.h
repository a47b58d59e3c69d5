#pragma once

// The surface on which a custom parameter value draws its handles over the viewer's image and
// hit-tests the mouse. The viewer implements it; points are widget pixels unless said otherwise.

#include <cstdint>

#include "fx/rect.h"

namespace fx {

// A mouse or key event handed to a custom value.
struct OverlayEvent {
    enum Kind : int32_t { Press = 0, Move = 1, Release = 2, Key = 3 };
    int32_t kind = Press;
    int32_t reserved0 = 0;
    int32_t x = 0;  // for a key: 1 for the Delete key, else 0
    int32_t y = 0;
    int32_t reserved1 = 0;
};

struct Overlay {
    virtual ~Overlay() = default;

    // Schedules a repaint of the viewer.
    virtual void update() = 0;
    // Opaque pen colour for the next drawing.
    virtual void setColor(uint8_t blue, uint8_t green, uint8_t red) = 0;
    virtual void drawLine(const Point& a, const Point& b) = 0;
    // The outline of a rectangle (bottom and right exclusive).
    virtual void drawRect(const Rect& rect) = 0;
    // A square handle centred on the point: green when selected, white otherwise.
    virtual void drawHandle(const Point& center, bool selected) = 0;
    // A centre-relative image point (-0.5..0.5) in widget pixels of the displayed image.
    virtual Point toWidget(double x, double y) = 0;
    virtual void fromWidget(const Point& point, double& x, double& y) = 0;
    virtual bool hitHandle(const Point& handle, const Point& mouse) = 0;
    // Whether the mouse lies on the segment; `position` receives where along it.
    virtual bool hitLine(const Point& a, const Point& b, const Point& mouse, float& position) = 0;
};

}  // namespace fx
