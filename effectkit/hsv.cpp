/*
 * RGB to HSV and back for float channels, with a double-precision forward path; both forward entry
 * points share one template. Value is the largest channel, saturation the spread over it, and hue
 * comes from whichever channel is largest.
 */
#include "effectkit/hsv.h"

#include <algorithm>
#include <cmath>

#include "fx/numeric.h"

namespace {
template <class T>
void toHsv(T r, T g, T b, T* h, T* s, T* v) {
    const T mx = std::max(r, std::max(g, b));
    const T mn = std::min(r, std::min(g, b));
    *v = mx;
    *s = mx != T(0) ? (mx - mn) / mx : T(0);
    // Greys and black get hue -1, which hsvToRgb turns back into v on all three channels.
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
    // r = 1, g = 0, b = 0.5 gives (0 - 0.5) / 1 x 60 = -30, which becomes 330.
    if (hue < T(0)) hue += T(360);
    *h = hue;
}
}  // namespace

void rgbToHsv(float r, float g, float b, float* h, float* s, float* v) {
    toHsv(r, g, b, h, s, v);
}

void rgbToHsvDouble(double r, double g, double b, double* h, double* s, double* v) {
    toHsv(r, g, b, h, s, v);
}

void hsvToRgb(float h, float s, float v, float* r, float* g, float* b) {
    if (h == -1.0f || s == 0.0f) {
        *r = *g = *b = v;
        return;
    }
    // Exactly 360 lands in sector 0, like hue 0.
    if (h == 360.0f) h = 0.0f;
    const float x = h / 60.0f;
    int i = fx::truncToInt(std::floor(x));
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
        // Sector 0 and any sector past 5 (hues above 360) end here.
        default:
            *r = v, *g = t, *b = p;
            break;
    }
}
