#pragma once

// The projective (perspective) warp that lays a small image into a four-cornered area, and the
// 3 x 3 matrix toolkit it is built from. Points are row vectors: (x, y) maps to
// ((m0 x + m3 y + m6) / w, (m1 x + m4 y + m7) / w) with w = m2 x + m5 y + m8.

#include <cstdint>

#include "fx/pixelBuffer.h"
#include "fx/rect.h"

struct Matrix3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// One corner of a mapping: source (s, t) and destination (x, y).
struct WarpVertex {
    float s = 0, t = 0;
    float x = 0, y = 0;
};

struct WarpParams {
    fx::PixelBuffer* source = nullptr;       // BGRA or 1 channel, 1 or 2 bytes per channel
    fx::PixelBuffer* destination = nullptr;  // same format as the source
    const fx::Rect* rect = nullptr;          // destination pixels to write
    const int32_t* offset = nullptr;         // (x, y) of destination pixel (0, 0) in quad space
    const double* quad = nullptr;            // upper-left, upper-right, lower-right, lower-left
    double zoom = 1.0;                       // 1: the whole source fills the quad
};

// Samples the source bilinearly into every pixel of rect through the map of the quad onto the
// source; outside the quad the source's edge pixels repeat. -1 (nothing written) when the
// mapping cannot be built or the images do not fit together, else 0 or 1.
int warpCornerPin(const WarpParams& params);
// The same with the fields as arguments. fullSize (the size of the quad's coordinate space),
// mode, flag and factor are accepted for the callers that pass them; the warp does not need them.
int warpCornerPin(fx::PixelBuffer* source, fx::PixelBuffer* destination, const fx::Rect* rect,
                  const int32_t offset[2], const int32_t fullSize[2], const double quad[8],
                  double zoom, int mode = 1, int flag = 0, float factor = 1.0f);

// The map of the unit square onto four points (x, y pairs): 0 affine, 1 projective, -1 when the
// points are degenerate.
int squareToQuad(const float points[8], Matrix3& out);
// The adjugate (the inverse up to a scale); returns the determinant.
float adjoint3(const Matrix3& a, Matrix3& out);
// out = a x b. out may be a or b.
void multiply3(const Matrix3& a, const Matrix3& b, Matrix3& out);
// The map of the quadrilateral onto the rectangle [s0, s1] x [t0, t1].
int quadToRect(const float points[8], float s0, float t0, float s1, float t1, Matrix3& out);
// The map of the destination quadrilateral (x, y) onto the source quadrilateral (s, t).
int quadToQuad(const WarpVertex vertices[4], Matrix3& out);
// quadToRect when the source corners form an axis-aligned rectangle, else quadToQuad.
int polyToMatrix(const WarpVertex vertices[4], Matrix3& out);
