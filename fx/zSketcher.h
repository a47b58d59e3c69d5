#pragma once

#include "fx/zPath.h"

// Turns a path into straight lines: keeps the current point and the start of the figure,
// flattens curves into a fixed number of chords and closes figures. Every line it produces is a
// call of its own virtual lineTo, which a drawing subclass overrides. All arithmetic is single
// precision.
class ZSketcher : public ZPath::Iterator {
public:
    void begin() override;
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void quadTo(float cx, float cy, float x, float y) override;
    void arcTo(float rx, float ry, float x, float y, float reserved, int direction) override;
    void close() override;
    void subdivideQuad(float x0, float y0, float cx, float cy, float x1, float y1) override;

    float startX = 0.0f;
    float startY = 0.0f;
    float currentX = 0.0f;
    float currentY = 0.0f;
    bool newFigure = true;

protected:
    // Halving a quadratic curve shrinks its deviation from the chord fourfold; past this depth
    // (a deviation of billions of pixels, or coordinates that overflow) it is drawn as a chord.
    static constexpr int kMaxSubdivision = 16;

    // Whether the curve P0, P1, P2 lies within one pixel of its chord. Chords of length 0 and
    // overflowing coordinates count as flat.
    static bool isFlat(float x0, float y0, float cx, float cy, float x1, float y1);

    // Splits the curve P0, P1, P2 at its middle: the left half is P0, l, m, the right m, r, P2.
    struct Halves {
        float lx, ly, mx, my, rx, ry;
    };
    static Halves split(float x0, float y0, float cx, float cy, float x1, float y1);

private:
    void subdivide(float x0, float y0, float cx, float cy, float x1, float y1, int depth);
};
