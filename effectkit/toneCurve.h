#pragma once

// A transfer function on 0..1 through control points: straight segments for two points, a
// natural cubic spline for more. Effects turn curves into lookup tables (lut.h) once per
// parameter change; pixels never evaluate a curve.

#include <vector>

class ToneCurve {
public:
    struct Point {
        double x, y, y2;  // y2: second derivative, filled by the spline solver
    };

    ToneCurve() = default;
    // count (x, y) pairs with strictly increasing x.
    ToneCurve(const double* xy, int count);

    void setPoints(const double* xy, unsigned count);
    bool isIdentity() const;
    // The value at x; evaluating a spline after setPoints solves it first (writes the curve).
    double evaluate(double x);

    const std::vector<Point>& points() const { return points_; }
    int mode() const { return mode_; }
    bool clamped() const { return clamp_; }

private:
    double interpolateLinear(double x) const;
    double interpolateSpline(double x);
    void solveSpline();
    double clampValue(double v) const;

    std::vector<Point> points_;
    int mode_ = 1;  // 0 straight segments, 1 natural cubic spline
    bool dirty_ = true;
    bool clamp_ = true;
};

ToneCurve identityCurve();
// A soft band around position: 0 at position - range, shoulder at position - range / 2, 1 at
// position, and the mirror image above (spline). A band of no width (points that would
// coincide) is 0 everywhere.
ToneCurve bandCurve(double position, double range, double shoulder);
ToneCurve lowContrastCurve();

// Brightness, contrast (about 0.5) and gamma applied to x in 0..1; clamped to 0..1.
double toneValue(double x, double brightness, double contrast, double gamma);
