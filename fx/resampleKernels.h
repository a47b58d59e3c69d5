#pragma once

#include <cstdint>

namespace fx {

// A one-dimensional reconstruction filter: its value at offset x (source pixels divided by the
// resampler's filter scale) and the constants the resampler needs.
using ResampleFunction = double (*)(double x, const void* params);

struct ResampleKernel {
    const char* name;  // a null name ends the table
    ResampleFunction function;
    double support;      // radius of the non-zero part
    double blur;         // widening of the filter scale
    uint8_t windowed;    // meant to be windowed; informative only
    uint8_t cardinal;    // 1 at 0 and 0 at every other integer
    uint8_t unitrange;   // stays within 0..1; informative only
    const void* params;  // handed to function as its second argument
};

// Cubic coefficients of the inner (p) and outer (q) pieces of the Mitchell filter.
struct MitchellParams {
    double p0, p2, p3, q0, q1, q2, q3;
};

// The Kaiser window's shape a and the normalising factor 1 / I0(a).
struct KaiserParams {
    double a;
    double inverseI0a;
};

// The table row with exactly this (case-sensitive) name, or null.
const ResampleKernel* findResampleKernel(const char* name);

// Builds the table and the parameter blocks once, thread-safely; returns the number of rows.
int initResampleKernels();

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x);

}  // namespace fx
