/*
 * Turns the calls of a path walk into straight lines, each one a call of the virtual lineTo that a
 * drawing subclass overrides. begin and close set newFigure, so the next moveTo records the
 * figure's start, which close later draws back to. Curves and arcs always continue from currentX,
 * currentY, so they must follow a moveTo or a line. subdivideQuad is a separate, recursive
 * flattening that halves a curve until isFlat accepts it.
 */
#include "fx/zSketcher.h"

#include <cmath>

void ZSketcher::begin() {
    newFigure = true;
}

// Only the first moveTo after begin or close sets the start; a later moveTo in the same figure
// moves the current point but leaves the start where it was.
void ZSketcher::moveTo(float x, float y) {
    if (newFigure) {
        startX = x;
        startY = y;
        newFigure = false;
    }
    currentX = x;
    currentY = y;
}

void ZSketcher::lineTo(float x, float y) {
    currentX = x;
    currentY = y;
}

void ZSketcher::close() {
    lineTo(startX, startY);
    newFigure = true;
}

// 24 chords by forward differences (h = 1/24), the last one ending exactly on the end point.
void ZSketcher::quadTo(float cx, float cy, float x, float y) {
    const float x0 = currentX, y0 = currentY;
    const float ax = (x + (x0 - 2.0f * cx)) * (1.0f / 576.0f);
    const float ay = (y + (y0 - 2.0f * cy)) * (1.0f / 576.0f);
    const float d2x = 2.0f * ax, d2y = 2.0f * ay;
    // The first difference is (C - P0) / 12 + a / 576. For P0 x = 0, C x = 12, end x = 24, a is 0
    // and every chord advances exactly 1.
    float d1x = ax + (cx - x0) * (1.0f / 12.0f);
    float d1y = ay + (cy - y0) * (1.0f / 12.0f);
    float px = x0, py = y0;
    for (int i = 0; i < 23; ++i) {
        px = px + d1x;
        py = py + d1y;
        lineTo(px, py);
        d1x = d1x + d2x;
        d1y = d1y + d2y;
    }
    lineTo(x, y);
}

void ZSketcher::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    const float x0 = currentX, y0 = currentY;
    // Control points level with, or plumb with, the current point make the curve a straight line,
    // so it is drawn as one.
    if ((c1y == y0 && c2y == y0 && y == y0) || (c1x == x0 && c2x == x0 && x == x0)) {
        lineTo(x, y);
        return;
    }
    const float ax = x + (3.0f * (c1x - c2x) - x0), ay = y + (3.0f * (c1y - c2y) - y0);
    const float bx = c2x + (x0 - 2.0f * c1x), by = c2y + (y0 - 2.0f * c1y);
    const float d3x = ax * (6.0f / 13824.0f), d3y = ay * (6.0f / 13824.0f);
    float d1x = (c1x - x0) * 0.125f + bx * (3.0f / 576.0f) + ax * (1.0f / 13824.0f);
    float d1y = (c1y - y0) * 0.125f + by * (3.0f / 576.0f) + ay * (1.0f / 13824.0f);
    float d2x = bx * (6.0f / 576.0f) + d3x, d2y = by * (6.0f / 576.0f) + d3y;
    float px = x0, py = y0;
    for (int i = 0; i < 23; ++i) {
        px = px + d1x;
        py = py + d1y;
        lineTo(px, py);
        d1x = d1x + d2x;
        d1y = d1y + d2y;
        d2x = d2x + d3x;
        d2y = d2y + d3y;
    }
    lineTo(x, y);
}

// An elliptical arc in steps of pi/48 around a centre rx, ry to the left of and above the current
// point. Arguments that give no angle (rx of 0, an end off the ellipse) draw the straight line.
void ZSketcher::arcTo(float rx, float ry, float x, float y, float, int direction) {
    const float step = 0.06544985f, fullTurn = 6.2831855f;
    const float cx = currentX - rx, cy = currentY - ry;
    // The centre is rx left of the current point, so a0 is acos(1) = 0 whenever rx is nonzero. A
    // NaN a1 fails both loop tests.
    const float a0 = std::acos((currentX - cx) / rx);
    float a1 = std::acos((x - cx) / rx);
    if (direction != 0) {
        if (a0 > a1) a1 = a1 + fullTurn;
        // The loop stops more than a step short of a1, and the closing lineTo covers the rest.
        for (float t = a0 + step; t < a1 - step; t = t + step)
            lineTo(cx + rx * std::cos(t), cy + ry * std::sin(t));
    } else {
        if (a0 < a1) a1 = a1 - fullTurn;
        for (float t = a0 - step; t > a1 + step; t = t - step)
            lineTo(cx + rx * std::cos(t), cy + ry * std::sin(t));
    }
    lineTo(x, y);
}

bool ZSketcher::isFlat(float x0, float y0, float cx, float cy, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float e = (cy - y0) * dx - (cx - x0) * dy;
    const float chord = dx * dx + dy * dy;
    if (chord == 0.0f) return true;
    // Written as a negation so that NaN counts as flat. P0 (0,0), C (5,1), P1 (10,0) give e = 10
    // and e² / chord = 1, so the curve is flat.
    return !(e * e / chord > 1.0f);
}

void ZSketcher::subdivideQuad(float x0, float y0, float cx, float cy, float x1, float y1) {
    subdivide(x0, y0, cx, cy, x1, y1, 0);
}

void ZSketcher::subdivide(float x0, float y0, float cx, float cy, float x1, float y1, int depth) {
    if (depth >= kMaxSubdivision || isFlat(x0, y0, cx, cy, x1, y1)) {
        // Only the end point is passed on, because the current point is already at x0, y0.
        lineTo(x1, y1);
        return;
    }
    const Halves h = split(x0, y0, cx, cy, x1, y1);
    subdivide(x0, y0, h.lx, h.ly, h.mx, h.my, depth + 1);
    subdivide(h.mx, h.my, h.rx, h.ry, x1, y1, depth + 1);
}

ZSketcher::Halves ZSketcher::split(float x0, float y0, float cx, float cy, float x1, float y1) {
    Halves h;
    h.lx = (x0 + cx) / 2.0f;
    h.ly = (y0 + cy) / 2.0f;
    h.rx = (cx + x1) / 2.0f;
    h.ry = (cy + y1) / 2.0f;
    // This is the curve at t = 1/2. For (0,0), (2,4), (4,0): l = (1,2), r = (3,2), m = (2,2).
    h.mx = (h.lx + h.rx) / 2.0f;
    h.my = (h.ly + h.ry) / 2.0f;
    return h;
}
