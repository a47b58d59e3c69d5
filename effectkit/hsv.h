#pragma once

// HSV conversions. Hue in degrees 0 up to 360, -1 when the colour has no hue (saturation 0);
// saturation and value 0..1. Inline: effects run them per pixel.

#include <algorithm>
#include <cmath>

#include "fx/numeric.h"

namespace hsvDetail {
template <class T>
inline void toHsv(T r, T g, T b, T* h, T* s, T* v) {
    const T mx = std::max(r, std::max(g, b));
    const T mn = std::min(r, std::min(g, b));
    *v = mx;
    *s = mx != T(0) ? (mx - mn) / mx : T(0);
    if (*s == T(0)) {
        *h = T(-1);
        return;
    }
    const T d = mx - mn;
    T hue;
    if (r == mx)
        hue = (g - b) / d;
    else if (g == mx)
        hue = T(2) + (b - r) / d;
    else
        hue = T(4) + (r - g) / d;
    hue *= T(60);
    if (hue < T(0)) hue += T(360);
    *h = hue;
}
}  // namespace hsvDetail

inline void rgbToHsv(float r, float g, float b, float* h, float* s, float* v) {
    hsvDetail::toHsv(r, g, b, h, s, v);
}

inline void rgbToHsvDouble(double r, double g, double b, double* h, double* s, double* v) {
    hsvDetail::toHsv(r, g, b, h, s, v);
}

inline void hsvToRgb(float h, float s, float v, float* r, float* g, float* b) {
    if (h == -1.0f || s == 0.0f) {
        *r = *g = *b = v;
        return;
    }
    if (h == 360.0f) h = 0.0f;
    const float x = h / 60.0f;
    // floor; hues far outside 0..360 (wild settings) go through the saturating conversion
    int i = x >= 0.0f && x < 1e6f ? int(x) : fx::truncToInt(std::floor(x));
    if (i < 0) i = 0;
    const float f = x - float(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
        case 1:
            *r = q, *g = v, *b = p;
            break;
        case 2:
            *r = p, *g = v, *b = t;
            break;
        case 3:
            *r = p, *g = q, *b = v;
            break;
        case 4:
            *r = t, *g = p, *b = v;
            break;
        case 5:
            *r = v, *g = p, *b = q;
            break;
        default:
            *r = v, *g = t, *b = p;
            break;
    }
}

// trunc(full x c) for a channel value c that should lie in 0..1, held to 0..full (NaN gives 0).
inline int unitToLevel(float c, int full) {
    const double v = double(full) * double(c);
    return v > 0.0 ? (v < double(full) ? int(v) : full) : 0;
}
