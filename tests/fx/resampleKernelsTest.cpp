/*
 * Tests the resampling kernel table: each named kernel is looked up with findResampleKernel and
 * its function is called with its own params, then compared against closed forms written here,
 * specific breakpoint values, and the table's row order and flags. Further tests read the Mitchell
 * coefficients stored in params and check the besselI0 helper, including its series cutoff and
 * that huge or non-finite arguments return. Lookup is by exact, case-sensitive name, and the table
 * ends with a row whose name is null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fx/resampleKernels.h"

using fx::findResampleKernel;

namespace {

constexpr double kPi = 3.141592653589793;

// Calls the stored function with the stored params pointer; there is no null check, so the name
// must exist in the table.
double evaluate(const char* name, double x) {
    const fx::ResampleKernel* k = findResampleKernel(name);
    return k->function(x, k->params);
}

// Closed forms written out independently of the piecewise evaluation order of the table.
double mitchellClosed(double x) {
    // With b = c = 1/3 the inner piece at 0 is (6 - 2/3)/6 = 8/9, and at a = 1 it is (7 - 12 +
    // 16/3)/6 = 1/18, the values checked below.
    const double b = 1.0 / 3.0, c = 1.0 / 3.0, a = std::fabs(x);
    if (a < 1.0)
        return ((12 - 9 * b - 6 * c) * a * a * a + (-18 + 12 * b + 6 * c) * a * a + (6 - 2 * b)) /
               6.0;
    if (a < 2.0)
        return ((-b - 6 * c) * a * a * a + (6 * b + 30 * c) * a * a + (-12 * b - 48 * c) * a +
                (8 * b + 24 * c)) /
               6.0;
    return 0.0;
}

double bsplineClosed(double x) {
    const double a = std::fabs(x);
    // At 0 this gives 4/6, and at a = 1 both pieces give 1/6, so the pieces meet.
    if (a < 1.0) return (4.0 - 6.0 * a * a + 3.0 * a * a * a) / 6.0;
    if (a < 2.0) return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
    return 0.0;
}

double catromClosed(double x) {
    const double a = std::fabs(x);
    // At a = 1 this is 1.5 - 2.5 + 1 = 0, so it joins the zero returned beyond.
    if (a < 1.0) return 1.5 * a * a * a - 2.5 * a * a + 1.0;
    return 0.0;  // the outer lobes are negative and clamped away
}

double quadraticClosed(double x) {
    const double a = std::fabs(x);
    // At a = 0.5 both pieces give 0.5 (0.75 - 0.25 and 0.5 * 1), so the breakpoint is continuous.
    if (a < 0.5) return 0.75 - a * a;
    if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
    return 0.0;
}

struct KernelCase {
    const char* name;
    std::function<double(double)> closed;
    double from, to;  // the range compared, within the kernel's support
};

TEST(ResampleKernels, EveryNamedKernelMatchesItsClosedForm) {
    // Dividing by I0(6.5) makes the Kaiser window equal 1 at x = 0.
    const double i0 = std::cyl_bessel_i(0.0, 6.5);
    const std::vector<KernelCase> cases = {
        {"box", [](double x) { return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0; }, -1.0, 1.0},
        {"triangle", [](double x) { return std::max(0.0, 1.0 - std::fabs(x)); }, -1.5, 1.5},
        {"quadratic", quadraticClosed, -2.0, 2.0},
        {"cubic", bsplineClosed, -2.5, 2.5},
        {"catrom", catromClosed, -2.5, 2.5},
        {"mitchell", mitchellClosed, -2.5, 2.5},
        {"gaussian", [](double x) { return std::exp(-2 * x * x) * std::sqrt(2 / kPi); }, -2, 2},
        {"sinc",
         [](double x) { return x == 0 ? 1.0 : std::max(0.0, std::sin(kPi * x) / (kPi * x)); }, -4.0,
         4.0},
        {"bessel", [](double) { return 0.0; }, -4.0, 4.0},
        {"hanning", [](double x) { return 0.5 + 0.5 * std::cos(kPi * x); }, -1.0, 1.0},
        {"hamming", [](double x) { return 0.54 + 0.46 * std::cos(kPi * x); }, -1.0, 1.0},
        {"blackman",
         [](double x) { return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2 * kPi * x); },
         -1.0, 1.0},
        {"kaiser",
         [&](double x) { return std::cyl_bessel_i(0.0, 6.5 * std::sqrt(1 - x * x)) / i0; }, -1.0,
         1.0},
    };
    // Ranges reach past each support (catrom to ±2.5 against support 2), so the tails must also
    // evaluate to zero.
    for (const KernelCase& c : cases) {
        // ASSERT ends the test on a missing name before evaluate would dereference null.
        ASSERT_NE(findResampleKernel(c.name), nullptr) << c.name;
        // Steps of 1/16 land exactly on every breakpoint, so each piece is checked on both sides.
        for (double x = c.from; x <= c.to; x += 1.0 / 16.0)
            EXPECT_NEAR(evaluate(c.name, x), c.closed(x), 1e-6) << c.name << " at " << x;
    }
}

TEST(ResampleKernels, SpecificValuesAndBreakpoints) {
    // The interval is half-open: -0.5 is inside and 0.5 is outside.
    EXPECT_EQ(evaluate("point", -0.5), 1.0);
    EXPECT_EQ(evaluate("point", 0.5), 0.0);
    EXPECT_EQ(evaluate("box", -0.5), 1.0);
    EXPECT_EQ(evaluate("box", 0.5), 0.0);
    EXPECT_EQ(evaluate("catrom", 1.5), 0.0);
    // Mitchell keeps its negative outer lobe: at 1.5 the outer piece is about -0.2083 / 6, whereas
    // catrom is clamped to zero there.
    EXPECT_LT(evaluate("mitchell", 1.5), 0.0);
    EXPECT_DOUBLE_EQ(evaluate("mitchell", 0.0), 8.0 / 9.0);
    EXPECT_NEAR(evaluate("mitchell", 1.0), 1.0 / 18.0, 1e-15);
    EXPECT_EQ(evaluate("sinc", 0.0), 1.0);
    // sin(1.5π) / (1.5π) is negative, so it is clamped to zero.
    EXPECT_EQ(evaluate("sinc", 1.5), 0.0);
    EXPECT_NEAR(evaluate("gaussian", 0.0), 0.7978845608, 1e-10);
    EXPECT_NEAR(evaluate("kaiser", 0.0), 1.0, 1e-15);
    EXPECT_NEAR(evaluate("kaiser", 0.5), 0.4514779, 1e-7);
    EXPECT_EQ(evaluate("cubic", 0.0), 4.0 / 6.0);
}

TEST(ResampleKernels, TableRowsAndLookup) {
    // The returned count is 14, the number of named rows.
    EXPECT_EQ(fx::initResampleKernels(), 14);
    const char* names[] = {"point",   "box",      "triangle", "quadratic", "cubic",
                           "catrom",  "mitchell", "gaussian", "sinc",      "bessel",
                           "hanning", "hamming",  "blackman", "kaiser"};
    const fx::ResampleKernel* first = findResampleKernel("point");
    for (int i = 0; i < 14; ++i) {
        const fx::ResampleKernel* k = findResampleKernel(names[i]);
        // Rows are contiguous and in this order, so each kernel is the first row's pointer plus
        // its index.
        ASSERT_EQ(k, first + i) << names[i];
        EXPECT_EQ(k->blur, 1.0);
    }
    EXPECT_EQ(findResampleKernel("Cubic"), nullptr);
    EXPECT_EQ(findResampleKernel("cubic2"), nullptr);
    EXPECT_EQ(findResampleKernel(nullptr), nullptr);
    // Index 14 is a terminating row with a null name.
    EXPECT_EQ(first[14].name, nullptr);

    struct Row {
        const char* name;
        double support;
        int windowed, cardinal, unitrange;
    };
    // Point has support 0 yet shares box's function, so the support field alone sets the
    // footprint.
    const Row rows[] = {{"point", 0.0, 0, 1, 1},     {"triangle", 1.0, 0, 1, 1},
                        {"cubic", 2.0, 0, 0, 1},     {"catrom", 2.0, 0, 1, 0},
                        {"gaussian", 1.25, 0, 0, 1}, {"sinc", 4.0, 1, 1, 0},
                        {"bessel", 3.2383, 1, 0, 0}, {"kaiser", 1.0, 0, 1, 1}};
    for (const Row& r : rows) {
        const fx::ResampleKernel* k = findResampleKernel(r.name);
        EXPECT_EQ(k->support, r.support) << r.name;
        EXPECT_EQ(k->windowed, r.windowed) << r.name;
        EXPECT_EQ(k->cardinal, r.cardinal) << r.name;
        EXPECT_EQ(k->unitrange, r.unitrange) << r.name;
    }
    // "point" and "box" are one function with two supports.
    EXPECT_EQ(findResampleKernel("point")->function, findResampleKernel("box")->function);
}

TEST(ResampleKernels, MitchellCoefficients) {
    // The params are pre-divided by 6: p0..p3 are the inner piece's coefficients by power of a,
    // with no linear term, and q0..q3 are the outer piece's; for example, p0 = (6 - 2/3)/6 = 8/9.
    const auto* p = static_cast<const fx::MitchellParams*>(findResampleKernel("mitchell")->params);
    const double b = 1.0 / 3.0, c = 1.0 / 3.0;
    EXPECT_DOUBLE_EQ(p->p0, (6 - 2 * b) / 6);
    EXPECT_DOUBLE_EQ(p->p2, (-18 + 12 * b + 6 * c) / 6);
    EXPECT_DOUBLE_EQ(p->p3, (12 - 9 * b - 6 * c) / 6);
    EXPECT_DOUBLE_EQ(p->q0, (8 * b + 24 * c) / 6);
    EXPECT_DOUBLE_EQ(p->q1, (-12 * b - 48 * c) / 6);
    EXPECT_DOUBLE_EQ(p->q2, (6 * b + 30 * c) / 6);
    EXPECT_DOUBLE_EQ(p->q3, (-b - 6 * c) / 6);
}

TEST(BesselI0, KnownValues) {
    // Reference values of the modified Bessel function I0.
    const std::pair<double, double> known[] = {
        {0.0, 1.0},
        {0.5, 1.0634833707413236},
        {1.0, 1.2660658777520084},
        {2.0, 2.2795853023360673},
        {-3.0, 4.8807925858650245},
        {6.5, 106.2928582439956},
        {10.0, 2815.7166284662544},
    };
    // The tolerance is relative for values above 1 and absolute below; -3 gives the same value as
    // 3 because I0 is even.
    for (auto [x, v] : known) EXPECT_NEAR(fx::besselI0(x), v, 2e-7 * std::max(1.0, v)) << x;
    // The series stops at the first term of 1e-7 or less, which it leaves out.
    EXPECT_EQ(fx::besselI0(1e-4), 1.0);
}

TEST(BesselI0, HugeArgumentsEndInsteadOfLooping) {
    // Arguments this large or infinite must give HUGE_VAL rather than keep summing; for NaN, only
    // the return is checked, not the value.
    EXPECT_EQ(fx::besselI0(1e6), HUGE_VAL);
    EXPECT_EQ(fx::besselI0(INFINITY), HUGE_VAL);
    fx::besselI0(NAN);  // must return at all
}

}  // namespace
