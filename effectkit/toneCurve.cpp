/*
 * Maps x in 0..1 through control points, using straight segments in mode 0 or with two points and
 * a natural cubic spline otherwise. setPoints stores the points and marks the spline dirty.
 * evaluate holds the end values flat outside the end points. The first spline evaluation after
 * setPoints solves the second derivatives once into each Point's y2. Results are clamped to 0..1
 * while clamp_ is set. Free helpers build stock curves and a brightness, contrast and gamma
 * mapping.
 */
#include "effectkit/toneCurve.h"

#include <cmath>

ToneCurve::ToneCurve(const double* xy, int count) {
    // A negative count is taken as no points.
    setPoints(xy, count > 0 ? unsigned(count) : 0u);
}

void ToneCurve::setPoints(const double* xy, unsigned count) {
    points_.resize(count);
    for (unsigned i = 0; i < count; ++i) points_[i] = Point{xy[2 * i], xy[2 * i + 1], 0.0};
    // Three or more points select the spline; setPoints also turns clamping back on.
    mode_ = count > 2 ? 1 : 0;
    dirty_ = true;
    clamp_ = true;
}

bool ToneCurve::isIdentity() const {
    return points_.size() == 2 && points_[0].x == 0.0 && points_[0].y == 0.0 &&
           points_[1].x == 1.0 && points_[1].y == 1.0;
}

double ToneCurve::clampValue(double v) const {
    if (!clamp_) return v;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

double ToneCurve::evaluate(double x) {
    const size_t n = points_.size();
    // With no points the curve is the identity, still clamped.
    if (n == 0) return clampValue(x);
    if (x <= points_[0].x) return clampValue(points_[0].y);
    if (x >= points_[n - 1].x) return clampValue(points_[n - 1].y);
    if (mode_ == 0 || n == 2) return clampValue(interpolateLinear(x));
    return clampValue(interpolateSpline(x));
}

double ToneCurve::interpolateLinear(double x) const {
    for (size_t k = 0; k < points_.size(); ++k) {
        const Point& p = points_[k];
        if (p.x == x) return p.y;
        if (x < p.x) {
            const Point& q = points_[k - 1];  // k > 0: x lies above the first point
            const double w = p.x - q.x;
            // Equal neighbouring x values return the lower point's y instead of dividing by zero.
            return w > 0.0 ? q.y + (p.y - q.y) * (x - q.x) / w : q.y;
        }
    }
    return points_.back().y;
}

// The work space is sized by the point count: any number of points is solved.
void ToneCurve::solveSpline() {
    const size_t n = points_.size();
    std::vector<double> diag(n), rhs(n), h(n), s(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        h[i] = points_[i + 1].x - points_[i].x;
        s[i] = (points_[i + 1].y - points_[i].y) / h[i];
    }
    // Natural ends: a unit diagonal with a zero right side pins y2 to 0 at both ends. The loop
    // below is forward elimination of the tridiagonal system.
    diag[0] = diag[n - 1] = 1.0;
    rhs[0] = rhs[n - 1] = 0.0;
    diag[1] = 2.0 * (h[0] + h[1]);
    rhs[1] = 6.0 * (s[1] - s[0]);
    for (size_t i = 2; i + 1 < n; ++i) {
        const double m = h[i - 1] / diag[i - 1];
        diag[i] = 2.0 * (h[i - 1] + h[i]) - m * h[i - 1];
        rhs[i] = 6.0 * (s[i] - s[i - 1]) - m * rhs[i - 1];
    }
    // Back substitution, where rhs[i+1] / diag[i+1] is already the next point's y2. For (0,0),
    // (0.5,1), (1,0): diag[1] is 2 and rhs[1] is -24, so the middle y2 is -12.
    for (size_t i = n - 2; i >= 1; --i) rhs[i] -= h[i] * rhs[i + 1] / diag[i + 1];
    for (size_t i = 0; i < n; ++i) points_[i].y2 = rhs[i] / diag[i];
    dirty_ = false;
}

double ToneCurve::interpolateSpline(double x) {
    if (dirty_) solveSpline();
    size_t i = 0;
    while (i + 2 < points_.size() && x > points_[i + 1].x) ++i;
    const Point& a = points_[i];
    const Point& b = points_[i + 1];
    const double h = b.x - a.x;
    const double t = x - a.x;
    // This is the first derivative at a. Continuing the example at x 0.25, slope = 2 + 1 = 3 and
    // the cubic gives 0.25 x (3 - 0.25) = 0.6875.
    const double slope = (b.y - a.y) / h - h * (2.0 * a.y2 + b.y2) / 6.0;
    return a.y + t * (slope + t * (a.y2 / 2.0 + t * (b.y2 - a.y2) / (6.0 * h)));
}

ToneCurve identityCurve() {
    const double xy[] = {0, 0, 1, 1};
    return ToneCurve(xy, 2);
}

ToneCurve bandCurve(double p, double r, double shoulder) {
    const double xy[] = {p - r, 0.0, p - r / 2, shoulder, p, 1.0, p + r / 2, shoulder, p + r, 0.0};
    for (int i = 1; i < 5; ++i) {
        // Each x must exceed the previous one. A range of zero or less, or NaN, fails this test
        // and yields the flat zero curve.
        if (!(xy[2 * i] > xy[2 * i - 2])) {
            const double none[] = {0.0, 0.0, 1.0, 0.0};
            return ToneCurve(none, 2);
        }
    }
    return ToneCurve(xy, 5);
}

ToneCurve lowContrastCurve() {
    const double xy[] = {0, 1, 0.05, 0.85, 1, 0};
    return ToneCurve(xy, 3);
}

double toneValue(double x, double brightness, double contrast, double gamma) {
    if (gamma != 0.0) {
        const double g = gamma;
        // For g below 1 both ends stay fixed: x 0 gives r = 1 - g and maps to 0, and x 1 gives r =
        // 1 + g and maps to 1. With g 0.5, x 0.25 maps to about 0.48.
        const double q = (1.0 - g) * (1.0 - g) + 4.0 * g * x;
        const double r = q > 0.0 ? std::sqrt(q) : 0.0;
        x = (r - (1.0 - g) - g * x) / g;
    }
    x *= 1.0 + brightness;
    if (contrast < 0.0) {
        x = (x - 0.5) * (1.0 + contrast) + 0.5;
    } else if (contrast > 0.0) {
        // Contrast of 1 or more is a hard threshold at 0.5. Below 1, the slope about 0.5 is 1 / (1
        // - contrast), so contrast 0.5 doubles it.
        if (contrast >= 1.0) return x < 0.5 ? 0.0 : 1.0;
        x = (x - 0.5) / (1.0 - contrast) + 0.5;
    }
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}
