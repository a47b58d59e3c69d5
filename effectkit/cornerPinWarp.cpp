/*
 * Builds a 3 x 3 projective matrix that takes destination quad coordinates to unit source
 * coordinates, then samples the source bilinearly for every destination pixel in row bands.
 * squareToQuad gives the map from the unit square to four points, and adjoint3 inverts it up to
 * scale. quadToRect and quadToQuad combine these, and polyToMatrix picks between them.
 * warpCornerPin checks the images, places the source corners using the zoom, builds the matrix,
 * then fills the rect.
 */
#include "effectkit/cornerPinWarp.h"

#include <cmath>

#include "fx/numeric.h"
#include "fx/rowBands.h"

int squareToQuad(const float p[8], Matrix3& out) {
    const float x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3];
    const float x2 = p[4], y2 = p[5], x3 = p[6], y3 = p[7];
    // Corners go in the order (0,0), (1,0), (1,1), (0,1) of the square. sx and sy are zero exactly
    // for a parallelogram, which needs no perspective terms. The unit square itself gives sx = 0 -
    // 1 + 1 - 0 = 0 and the identity matrix.
    const float sx = x0 - x1 + x2 - x3;
    const float sy = y0 - y1 + y2 - y3;
    float* m = out.m;
    if (std::fabs(sx) < 1e-13f && std::fabs(sy) < 1e-13f) {
        m[0] = x1 - x0, m[3] = x2 - x1, m[6] = x0;
        m[1] = y1 - y0, m[4] = y2 - y1, m[7] = y0;
        m[2] = 0, m[5] = 0, m[8] = 1;
        return 0;
    }
    const float dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const float det = dx1 * dy2 - dy1 * dx2;
    // A zero determinant means corners 1, 2 and 3 lie on one line.
    if (det == 0.0f) return -1;
    const float g = (sx * dy2 - sy * dx2) / det;
    const float h = (sy * dx1 - sx * dy1) / det;
    m[2] = g, m[5] = h, m[8] = 1;
    m[0] = x1 - x0 + g * x1, m[3] = x3 - x0 + h * x3, m[6] = x0;
    m[1] = y1 - y0 + g * y1, m[4] = y3 - y0 + h * y3, m[7] = y0;
    return 1;
}

float adjoint3(const Matrix3& a, Matrix3& out) {
    const float* m = a.m;
    Matrix3 r;
    // Each entry is a cofactor of the transposed position, which gives the adjugate. The
    // determinant is then expanded along the first row with these cofactors.
    r.m[0] = m[4] * m[8] - m[5] * m[7];
    r.m[1] = m[2] * m[7] - m[1] * m[8];
    r.m[2] = m[1] * m[5] - m[2] * m[4];
    r.m[3] = m[5] * m[6] - m[3] * m[8];
    r.m[4] = m[0] * m[8] - m[2] * m[6];
    r.m[5] = m[2] * m[3] - m[0] * m[5];
    r.m[6] = m[3] * m[7] - m[4] * m[6];
    r.m[7] = m[1] * m[6] - m[0] * m[7];
    r.m[8] = m[0] * m[4] - m[1] * m[3];
    const float det = m[0] * r.m[0] + m[1] * r.m[3] + m[2] * r.m[6];
    out = r;
    return det;
}

void multiply3(const Matrix3& a, const Matrix3& b, Matrix3& out) {
    // The product is built in a temporary and copied last, so out may alias a or b.
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] =
                a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    out = r;
}

int quadToRect(const float points[8], float s0, float t0, float s1, float t1, Matrix3& out) {
    const float ds = s1 - s0, dt = t1 - t0;
    if (ds == 0.0f || dt == 0.0f) return -1;
    Matrix3 s;
    const int kind = squareToQuad(points, s);
    if (kind < 0) return -1;
    float* m = s.m;
    // Scaling the first two rows by 1/ds and 1/dt and shifting the third composes (s, t) -> ((s -
    // s0)/ds, (t - t0)/dt) before the square-to-quad map. The adjugate then reverses it to quad ->
    // rectangle; the scale factor cancels in the division by w.
    m[0] /= ds, m[1] /= ds, m[2] /= ds;
    m[3] /= dt, m[4] /= dt, m[5] /= dt;
    m[6] -= s0 * m[0] + t0 * m[3];
    m[7] -= s0 * m[1] + t0 * m[4];
    m[8] -= s0 * m[2] + t0 * m[5];
    if (adjoint3(s, out) == 0.0f) return -1;
    return kind;
}

int quadToQuad(const WarpVertex v[4], Matrix3& out) {
    float src[8], dst[8];
    for (int i = 0; i < 4; ++i) {
        src[2 * i] = v[i].s, src[2 * i + 1] = v[i].t;
        dst[2 * i] = v[i].x, dst[2 * i + 1] = v[i].y;
    }
    Matrix3 a, b, inverseB;
    const int ka = squareToQuad(src, a);
    // a maps the square to the source corners and b maps it to the destination corners. With row
    // vectors, inverseB x a sends a destination point to the square and then to the source.
    const int kb = squareToQuad(dst, b);
    if (ka < 0 || kb < 0) return -1;
    // A destination quad that squareToQuad accepts can still be flat (three corners on a line).
    if (adjoint3(b, inverseB) == 0.0f) return -1;
    multiply3(inverseB, a, out);
    // The result is 1 when either side needed perspective terms, else 0.
    return ka | kb;
}

int polyToMatrix(const WarpVertex v[4], Matrix3& out) {
    // quadToRect maps corner 0 to (s0, t0) and corner 2 to (s1, t1) with corner 1 on the same
    // row as corner 0; a rectangle turned by one corner goes through the general map instead.
    if (v[0].t == v[1].t && v[2].t == v[3].t && v[1].s == v[2].s && v[0].s == v[3].s) {
        float dst[8];
        for (int i = 0; i < 4; ++i) dst[2 * i] = v[i].x, dst[2 * i + 1] = v[i].y;
        return quadToRect(dst, v[0].s, v[0].t, v[2].s, v[2].t, out);
    }
    return quadToQuad(v, out);
}

namespace {

// A point mapped where w is 0 or the quotient is not finite (a degenerate or self-crossing quad)
// is clamped like any point far outside the quad; NaN becomes 0.
inline float mapCoordinate(float numerator, float w) {
    // With w = 0 the point is at infinity; it is sent to the edge on the numerator's side.
    if (w == 0.0f) return numerator > 0.0f ? 1.0f : 0.0f;
    return float(fx::clampUnit(numerator / w));
}

template <class T, int Channels>
void warpRows(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
              const int32_t offset[2], const Matrix3& matrix) {
    const float* m = matrix.m;
    // Unit coordinates scale to the last pixel index: s = 0.5 on a 101-pixel-wide source gives sx
    // = 50.
    const float maxX = float(src.width - 1), maxY = float(src.height - 1);
    const int lastX = src.width - 1, lastY = src.height - 1;
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const float py = float(y + offset[1]);
            // The y terms are the same along a row, so they are computed once per row.
            const float rowS = m[3] * py + m[6], rowT = m[4] * py + m[7], rowW = m[5] * py + m[8];
            T* out = reinterpret_cast<T*>(dst.pixelAddress(r.left, y));
            for (int x = r.left; x < r.right; ++x, out += Channels) {
                const float px = float(x + offset[0]);
                const float w = m[2] * px + rowW;
                const float s = mapCoordinate(m[0] * px + rowS, w);
                const float t = mapCoordinate(m[1] * px + rowT, w);
                const float sx = s * maxX, sy = t * maxY;
                // s and t are already clamped to 0..1, so int() acts as floor. At s = 1, x0 is the
                // last column, fx is 0 and x1 stays on that column.
                const int x0 = int(sx), y0 = int(sy);
                const float fx = sx - float(x0), fy = sy - float(y0);
                const int x1 = x0 < lastX ? x0 + 1 : lastX;
                const int y1 = y0 < lastY ? y0 + 1 : lastY;
                const T* p00 = reinterpret_cast<const T*>(src.pixelAddress(x0, y0));
                const T* p10 = reinterpret_cast<const T*>(src.pixelAddress(x1, y0));
                const T* p01 = reinterpret_cast<const T*>(src.pixelAddress(x0, y1));
                const T* p11 = reinterpret_cast<const T*>(src.pixelAddress(x1, y1));
                for (int c = 0; c < Channels; ++c) {
                    const float v =
                        (1.0f - fy) * (fx * float(p10[c]) + (1.0f - fx) * float(p00[c])) +
                        fy * ((1.0f - fx) * float(p01[c]) + fx * float(p11[c]));
                    // The blend is truncated, not rounded.
                    out[c] = T(v);
                }
            }
        }
    });
}

}  // namespace

int warpCornerPin(const WarpParams& p) {
    if (!p.source || !p.destination || !p.rect || !p.offset || !p.quad) return -1;
    const fx::PixelBuffer& src = *p.source;
    fx::PixelBuffer& dst = *p.destination;
    if (!src.sameFormat(dst) || !src.data || !dst.data || src.width < 1 || src.height < 1)
        return -1;
    if ((src.channels != 1 && src.channels != 4) ||
        (src.bytesPerChannel != 1 && src.bytesPerChannel != 2))
        return -1;

    // The source corners sit at -e and 1 + e. With zoom 0.5, e = 0.25, s spans -0.25..1.25 across
    // the quad, and the clamped source fills the middle 2/3. With zoom 1.5, only s 0.25..0.75 of
    // the source is shown. With zoom 3, e is -1 and the corners invert, so s runs from 2 down to
    // -1.
    const float e = float((1.0 - p.zoom) / 2.0);
    WarpVertex v[4];
    // Corners follow the quad's order (upper-left, upper-right, lower-right, lower-left), so the
    // source is always an axis-aligned rectangle and polyToMatrix takes quadToRect.
    const float s[4] = {-e, 1 + e, 1 + e, -e};
    const float t[4] = {-e, -e, 1 + e, 1 + e};
    for (int i = 0; i < 4; ++i) {
        v[i].s = s[i], v[i].t = t[i];
        v[i].x = float(p.quad[2 * i]), v[i].y = float(p.quad[2 * i + 1]);
    }
    Matrix3 m;
    const int kind = polyToMatrix(v, m);
    if (kind < 0) return -1;

    fx::Rect r = *p.rect;
    // An empty target still returns the mapping kind, with nothing written.
    if (!r.intersect(dst.bounds) || r.isEmpty()) return kind;
    const bool wide = src.bytesPerChannel == 2;
    if (src.channels == 4) {
        wide ? warpRows<uint16_t, 4>(src, dst, r, p.offset, m)
             : warpRows<uint8_t, 4>(src, dst, r, p.offset, m);
    } else {
        wide ? warpRows<uint16_t, 1>(src, dst, r, p.offset, m)
             : warpRows<uint8_t, 1>(src, dst, r, p.offset, m);
    }
    return kind;
}

int warpCornerPin(fx::PixelBuffer* source, fx::PixelBuffer* destination, const fx::Rect* rect,
                  const int32_t offset[2], const int32_t fullSize[2], const double quad[8],
                  double zoom, int mode, int flag, float factor) {
    (void)fullSize, (void)mode, (void)flag, (void)factor;
    WarpParams p;
    p.source = source;
    p.destination = destination;
    p.rect = rect;
    p.offset = offset;
    p.quad = quad;
    p.zoom = zoom;
    return warpCornerPin(p);
}
