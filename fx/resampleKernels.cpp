/*
 * Defines a fixed set of one-dimensional resampling filters and a table that finds them by name.
 * Each filter is a piecewise function of the offset x. Only the Mitchell and Kaiser filters read
 * their params pointer, and those blocks live inside the same table object whose rows point at
 * them. The table is built on the first call of kernelTable, which both public lookups make, so
 * either may come first. besselI0 sets the Kaiser normaliser and shapes the Kaiser window itself.
 */
#include "fx/resampleKernels.h"

#include <cmath>
#include <cstring>

namespace fx {

namespace {

constexpr double kPi = 3.141592653589793;
// rows holds kTableRoom + 1 entries, so while no more than kTableRoom are filled, an all-zero row
// with a null name follows the last one.
constexpr int kTableRoom = 30;

double clamp01(double v) {
    if (v < 0.0) return 0.0;
    if (v > 1.0) return 1.0;
    return v;
}

// Half-open: box(-0.5) is 1 and box(0.5) is 0, so a point exactly halfway between two integers
// falls in one unit-wide box only.
double box(double x, const void*) {
    if (x < -0.5) return 0.0;
    if (x < 0.5) return 1.0;
    return 0.0;
}

double triangle(double x, const void*) {
    if (x < -1.0) return 0.0;
    if (x < 0.0) return x + 1.0;
    if (x < 1.0) return 1.0 - x;
    return 0.0;
}

double quadratic(double x, const void*) {
    if (x < -1.5) return 0.0;
    if (x < -0.5) return 0.5 * (x + 1.5) * (x + 1.5);
    if (x < 0.5) return 0.75 - x * x;
    if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
    return 0.0;
}

// The weights at x = -1, 0 and 1 are 1/6, 4/6 and 1/6, which add to 1.
double cubicBSpline(double x, const void*) {
    double v;
    if (x < -2.0)
        v = 0.0;
    else if (x < -1.0)
        v = (x + 2.0) * (x + 2.0) * (x + 2.0) / 6.0;
    else if (x < 0.0)
        v = (4.0 + x * x * (-6.0 - 3.0 * x)) / 6.0;
    else if (x < 1.0)
        v = (4.0 + x * x * (-6.0 + 3.0 * x)) / 6.0;
    else if (x < 2.0)
        v = (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
    else
        v = 0.0;
    return clamp01(v);
}

// Clamped, so the outer pieces (negative for 1 < |x| < 2) give no negative lobes.
double catmullRom(double x, const void*) {
    double v;
    if (x < -2.0)
        v = 0.0;
    else if (x < -1.0)
        v = 0.5 * (4.0 + x * (8.0 + x * (5.0 + x)));
    else if (x < 0.0)
        v = 0.5 * (2.0 + x * x * (-5.0 - 3.0 * x));
    else if (x < 1.0)
        v = 0.5 * (2.0 + x * x * (-5.0 + 3.0 * x));
    else if (x < 2.0)
        v = 0.5 * (4.0 + x * (-8.0 + x * (5.0 - x)));
    else
        v = 0.0;
    return clamp01(v);
}

// Negative x uses the same polynomials with the odd powers' signs flipped, so mitchell(-x) equals
// mitchell(x); with b = c = 1/3, mitchell(0) = p0 ≈ 0.889 and mitchell(1) = 1/18 from either
// piece.
double mitchell(double x, const void* params) {
    const auto& m = *static_cast<const MitchellParams*>(params);
    if (x < -2.0) return 0.0;
    if (x < -1.0) return m.q0 - x * (m.q1 - x * (m.q2 - x * m.q3));
    if (x < 0.0) return m.p0 + x * x * (m.p2 - x * m.p3);
    if (x < 1.0) return m.p0 + x * x * (m.p2 + x * m.p3);
    if (x < 2.0) return m.q0 + x * (m.q1 + x * (m.q2 + x * m.q3));
    return 0.0;
}

double gaussian(double x, const void*) {
    return std::exp(-2.0 * x * x) * std::sqrt(0.6366197723675814);
}

// The test at 0 avoids sin(0)/0. Elsewhere clamp01 clips the negative lobes, so sinc(1.5) gives 0
// instead of about -0.21.
double sinc(double x, const void*) {
    if (x == 0.0) return 1.0;
    const double px = kPi * x;
    return clamp01(std::sin(px) / px);
}

double zero(double, const void*) {
    return 0.0;
}

// At x = 0 each of these three windows gives 1 (0.5 + 0.5, 0.54 + 0.46, 0.42 + 0.5 + 0.08); as
// cosines they repeat beyond |x| = 1, where their rows' support of 1 ends them.
double hanning(double x, const void*) {
    return 0.5 + 0.5 * std::cos(kPi * x);
}

double hamming(double x, const void*) {
    return 0.54 + 0.46 * std::cos(kPi * x);
}

double blackman(double x, const void*) {
    return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2.0 * kPi * x);
}

// At x = 0 this gives I0(a) × 1/I0(a) = 1, falling to 1/I0(6.5) at |x| = 1.
double kaiser(double x, const void* params) {
    const auto& k = *static_cast<const KaiserParams*>(params);
    return besselI0(k.a * std::sqrt(1.0 - x * x)) * k.inverseI0a;
}

struct KernelTable {
    MitchellParams mitchell{};
    KaiserParams kaiser{};
    ResampleKernel rows[kTableRoom + 1]{};
    int count = 0;

    KernelTable() {
        const double b = 0.3333333333333333, c = 0.3333333333333333;
        mitchell.p0 = (6.0 - 2.0 * b) / 6.0;
        mitchell.p2 = (-18.0 + 12.0 * b + 6.0 * c) / 6.0;
        mitchell.p3 = (12.0 - 9.0 * b - 6.0 * c) / 6.0;
        mitchell.q0 = (8.0 * b + 24.0 * c) / 6.0;
        mitchell.q1 = (-12.0 * b - 48.0 * c) / 6.0;
        mitchell.q2 = (6.0 * b + 30.0 * c) / 6.0;
        mitchell.q3 = (-b - 6.0 * c) / 6.0;
        kaiser.a = 6.5;
        kaiser.inverseI0a = 1.0 / besselI0(kaiser.a);

        // The mitchell and kaiser rows point at this object's own parameter blocks, which last as
        // long as the static table.
        const ResampleKernel filled[] = {
            {"point", box, 0.0, 1.0, 0, 1, 1, nullptr},
            {"box", box, 0.5, 1.0, 0, 1, 1, nullptr},
            {"triangle", triangle, 1.0, 1.0, 0, 1, 1, nullptr},
            {"quadratic", quadratic, 1.5, 1.0, 0, 0, 1, nullptr},
            {"cubic", cubicBSpline, 2.0, 1.0, 0, 0, 1, nullptr},
            {"catrom", catmullRom, 2.0, 1.0, 0, 1, 0, nullptr},
            {"mitchell", fx::mitchell, 2.0, 1.0, 0, 0, 0, &mitchell},
            {"gaussian", gaussian, 1.25, 1.0, 0, 0, 1, nullptr},
            {"sinc", sinc, 4.0, 1.0, 1, 1, 0, nullptr},
            {"bessel", zero, 3.2383, 1.0, 1, 0, 0, nullptr},
            {"hanning", hanning, 1.0, 1.0, 0, 1, 1, nullptr},
            {"hamming", hamming, 1.0, 1.0, 0, 1, 1, nullptr},
            {"blackman", blackman, 1.0, 1.0, 0, 1, 1, nullptr},
            {"kaiser", fx::kaiser, 1.0, 1.0, 0, 1, 1, &kaiser},
        };
        for (const ResampleKernel& k : filled) rows[count++] = k;
        // rows[count] onwards stay all zero: the null name ends the table.
    }
};

// Built on first use; a function-local static, so concurrent first calls are safe.
const KernelTable& kernelTable() {
    static const KernelTable table;
    return table;
}

}  // namespace

// Sums (x²/4)^k / (k!)² term by term, each term being the previous one times y/k². Worked: x = 2
// gives y = 1 and terms 1, 1, 1/4, 1/36, …, about 2.2796; x = 0 skips the loop and returns 1.
double besselI0(double x) {
    double sum = 1.0;
    const double y = x * x / 4.0;
    double t = y;
    int64_t k = 2;
    while (t > 1e-7) {
        // Beyond |x| of about 713 the terms overflow; without this the loop would never end.
        if (t == HUGE_VAL) return HUGE_VAL;
        sum += t;
        t = t * y / double(k * k);
        ++k;
    }
    return sum;
}

int initResampleKernels() {
    return kernelTable().count;
}

// A linear scan of the filled rows with strcmp; a null name returns null before the table is
// built.
const ResampleKernel* findResampleKernel(const char* name) {
    if (!name) return nullptr;
    const KernelTable& table = kernelTable();
    for (int i = 0; i < table.count; ++i)
        if (std::strcmp(table.rows[i].name, name) == 0) return &table.rows[i];
    return nullptr;
}

}  // namespace fx
