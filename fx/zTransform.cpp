/*
 * Keeps a row-major 3 x 3 affine matrix built from the shear, scale, rotation and translation
 * settings. Each setter stores its setting and calls update, which rebuilds the matrix from
 * identity by premultiplying one factor per setting that differs from its default. apply maps
 * points through the top two rows, invert turns the matrix into its inverse in place, and
 * copyMatrix copies the matrix without the settings. Products are taken in long double and each
 * element is rounded back to float.
 */
#include "fx/zTransform.h"

#include <cmath>

namespace {

using Wide = long double;  // products and sums are taken in extended precision, kept as floats

void setIdentity(float m[9]) {
    // Indices 0, 4 and 8 are the diagonal of a row-major 3 x 3 matrix.
    for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

}  // namespace

ZTransform::ZTransform() {
    setIdentity(m);
}

void ZTransform::setRotation(float angle) {
    rotation = angle;
    update();
}

void ZTransform::setScale(float x, float y) {
    scaleX = x;
    scaleY = y;
    update();
}

void ZTransform::setTranslation(float x, float y) {
    translateX = x;
    translateY = y;
    update();
}

void ZTransform::update() {
    // Starting again from identity makes the result depend only on the settings, not on earlier
    // matrices or on premultiply calls made since.
    setIdentity(m);
    if (shearX != 0.0f || shearY != 0.0f) {
        // Shear puts tan(shearX) into x' = x + tan(shearX) y and tan(shearY) into y' = tan(shearY)
        // x + y.
        const float sh[9] = {1.0f, float(std::tan(double(shearX))),
                             0.0f, float(std::tan(double(shearY))),
                             1.0f, 0.0f,
                             0.0f, 0.0f,
                             1.0f};
        // Each premultiply puts its factor on the left, so the factor applied first here acts on
        // the point first.
        premultiply(sh);
    }
    if (scaleX != 1.0f || scaleY != 1.0f) {
        const float s[9] = {scaleX, 0.0f, 0.0f, 0.0f, scaleY, 0.0f, 0.0f, 0.0f, 1.0f};
        premultiply(s);
    }
    if (rotation != 0.0f) {
        const float c = float(std::cos(double(rotation))), s = float(std::sin(double(rotation)));
        const float r[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
        premultiply(r);
    }
    if (translateX != 0.0f || translateY != 0.0f) {
        const float t[9] = {1.0f, 0.0f, translateX, 0.0f, 1.0f, translateY, 0.0f, 0.0f, 1.0f};
        premultiply(t);
    }
}

float* ZTransform::apply(const float in[2], float out[2]) const {
    const Wide x = in[0], y = in[1];
    // Both results are computed before out is written, which is what lets in and out share an
    // array; the bottom row is not used.
    const float ox = float(m[0] * x + m[1] * y + m[2]);
    const float oy = float(m[3] * x + m[4] * y + m[5]);
    out[0] = ox;
    out[1] = oy;
    return out;
}

void ZTransform::premultiply(const float n[9]) {
    float r[9];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[row * 3 + col] = float(Wide(n[row * 3]) * m[col] + Wide(n[row * 3 + 1]) * m[3 + col] +
                                     Wide(n[row * 3 + 2]) * m[6 + col]);
    for (int i = 0; i < 9; ++i) m[i] = r[i];
}

void ZTransform::copyMatrix(const ZTransform& other) {
    for (int i = 0; i < 9; ++i) m[i] = other.m[i];
}

void ZTransform::invert() {
    const Wide a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
    // Cofactor expansion along the top row, rounded to float before the divisions.
    const float det = float(a * (e * i - h * f) - b * (d * i - f * g) + c * (d * h - e * g));
    // Not-a-number or infinite determinants come from wild settings; they are as unusable as 0.
    if (det == 0.0f || !std::isfinite(det)) {
        setIdentity(m);
        return;
    }
    const Wide adjugate[9] = {e * i - f * h, c * h - b * i, b * f - c * e,
                              f * g - d * i, a * i - c * g, c * d - a * f,
                              d * h - e * g, b * g - a * h, a * e - b * d};
    // Each element is the adjugate entry over the determinant.
    for (int k = 0; k < 9; ++k) m[k] = float(adjugate[k] / det);
}
