#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fx/zPath.h"
#include "fx/zRenderer.h"
#include "fx/zSketcher.h"
#include "fx/zStencil.h"
#include "fx/zTransform.h"

namespace {

constexpr double kPi = 3.141592653589793;

// ---- Paths, transforms, flattening ----

// Writes every call it receives as one line of text.
class Recorder : public ZSketcher {
public:
    void begin() override {
        log << "begin\n";
        ZSketcher::begin();
    }
    void moveTo(float x, float y) override {
        log << "move " << x << " " << y << "\n";
        ZSketcher::moveTo(x, y);
    }
    void lineTo(float x, float y) override {
        lines.push_back({x, y});
        log << "line " << x << " " << y << "\n";
        ZSketcher::lineTo(x, y);
    }
    void cubicTo(float a, float b, float c, float d, float x, float y) override {
        log << "cubic " << a << " " << b << " " << c << " " << d << " " << x << " " << y << "\n";
    }
    void close() override {
        log << "close\n";
        ZSketcher::close();
    }
    std::ostringstream log;
    std::vector<std::pair<float, float>> lines;
};

TEST(ZPath, SegmentsAndIteration) {
    ZPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 10);
    path.close();
    path.finish();
    const auto& s = path.segments();
    ASSERT_EQ(s.size(), 5u);
    const uint8_t types[] = {1, 2, 2, 6, 7};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s[i].type, types[i]);
    EXPECT_EQ(s[3].x, 0.0f);
    EXPECT_EQ(s[4].y, 0.0f);

    Recorder r;
    path.iterate(&r);
    // close goes back to the start through lineTo.
    EXPECT_EQ(r.log.str(), "begin\nmove 0 0\nline 10 0\nline 10 10\nclose\nline 0 0\n");
    path.iterate(nullptr);  // nothing to call, nothing done
}

TEST(ZPath, CubicsHandTheirThreePointsAndTheEndStopsIteration) {
    ZPath path;
    path.moveTo(1, 2);
    path.cubicTo(3, 4, 5, 6, 7, 8);
    path.finish();
    path.lineTo(100, 100);  // after the end: never visited
    Recorder r;
    path.iterate(&r);
    EXPECT_EQ(r.log.str(), "begin\nmove 1 2\ncubic 3 4 5 6 7 8\n");

    ZPath empty;
    empty.close();  // no first point: closes on the origin instead of reading past the array
    EXPECT_EQ(empty.segments()[0].x, 0.0f);
}

TEST(ZTransform, ComposesScaleRotationAndTranslationInOrder) {
    ZTransform t;
    float p[2] = {1, 1};
    t.apply(p, p);
    EXPECT_EQ(p[0], 1.0f);
    t.setScale(2, 3);
    t.setTranslation(5, 7);
    float q[2] = {1, 1};
    t.apply(q, q);
    EXPECT_EQ(q[0], 7.0f);
    EXPECT_EQ(q[1], 10.0f);
    t.setRotation(float(kPi / 2));
    float r[2] = {1, 0}, out[2];
    t.apply(r, out);
    EXPECT_NEAR(out[0], 5.0f, 1e-6);
    EXPECT_NEAR(out[1], 9.0f, 1e-6);
    // Shear comes first of all.
    ZTransform s;
    s.shearX = float(kPi / 4);
    s.scaleX = 2;
    s.update();
    float u[2] = {0, 1};
    s.apply(u, u);
    EXPECT_NEAR(u[0], 2.0f, 1e-6);
    EXPECT_NEAR(u[1], 1.0f, 1e-6);
}

TEST(ZTransform, InvertsAndPremultiplies) {
    ZTransform t;
    t.setScale(2, 4);
    t.setRotation(0.3f);
    t.setTranslation(10, -3);
    ZTransform inverse;
    inverse.copyMatrix(t);
    inverse.invert();
    float p[2] = {3.5f, -7.25f};
    t.apply(p, p);
    inverse.apply(p, p);
    EXPECT_NEAR(p[0], 3.5f, 1e-5);
    EXPECT_NEAR(p[1], -7.25f, 1e-5);
    EXPECT_EQ(inverse.scaleX, 1.0f);  // only the matrix was copied

    ZTransform singular;
    singular.setScale(0, 1);
    singular.invert();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(singular.m[i], i % 4 == 0 ? 1.0f : 0.0f);
    ZTransform wild;
    wild.setScale(INFINITY, 1);
    wild.invert();
    EXPECT_EQ(wild.m[0], 1.0f);

    ZTransform shifted;
    const float n[9] = {1, 0, 4, 0, 1, 6, 0, 0, 1};
    shifted.setScale(2, 2);
    shifted.premultiply(n);
    float q[2] = {1, 1};
    shifted.apply(q, q);
    EXPECT_EQ(q[0], 6.0f);
    EXPECT_EQ(q[1], 8.0f);
}

TEST(ZSketcher, QuadraticsBecomeTwentyFourChords) {
    Recorder r;
    r.begin();
    r.moveTo(0, 0);
    r.lines.clear();
    r.quadTo(12, 24, 24, 0);
    ASSERT_EQ(r.lines.size(), 24u);
    EXPECT_NEAR(r.lines[0].first, 1.0f, 1e-5);
    EXPECT_NEAR(r.lines[0].second, 1.9167f, 1e-4);
    EXPECT_NEAR(r.lines[22].first, 23.0f, 1e-4);
    EXPECT_NEAR(r.lines[22].second, 1.9167f, 1e-3);
    EXPECT_EQ(r.lines[23], std::make_pair(24.0f, 0.0f));
}

TEST(ZSketcher, CubicsFlattenOrGoStraight) {
    Recorder r;
    r.begin();
    r.moveTo(0, 0);
    r.lines.clear();
    r.ZSketcher::cubicTo(0, 10, 10, 10, 10, 0);
    ASSERT_EQ(r.lines.size(), 24u);
    EXPECT_EQ(r.lines.back(), std::make_pair(10.0f, 0.0f));
    // The middle chord end lies on the curve's top, 7.5 below the control points.
    EXPECT_NEAR(r.lines[11].second, 7.5f, 0.05f);
    for (auto [x, y] : r.lines) {
        EXPECT_GE(y, -1e-4f);
        EXPECT_LE(y, 7.5f + 1e-4f);
    }
    r.lines.clear();
    r.ZSketcher::cubicTo(3, 0, 7, 0, 9, 0);  // all on the current point's row
    EXPECT_EQ(r.lines.size(), 1u);
    r.lines.clear();
    r.ZSketcher::cubicTo(9, 4, 9, -3, 9, 12);  // all on its column
    EXPECT_EQ(r.lines.size(), 1u);
}

TEST(ZSketcher, FiguresCloseOnTheirFirstPoint) {
    Recorder r;
    r.begin();
    r.moveTo(1, 1);
    r.lineTo(5, 1);
    r.moveTo(7, 7);  // inside the figure: only the current point moves
    r.lineTo(5, 5);
    r.lines.clear();
    r.close();
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], std::make_pair(1.0f, 1.0f));
    EXPECT_TRUE(r.newFigure);
}

TEST(ZSketcher, ArcsAndSubdivisionEnd) {
    Recorder r;
    r.begin();
    r.moveTo(10, 0);
    r.lines.clear();
    r.arcTo(10, 0, 0, -10, 0, 1);  // a quarter turn around (0, -10)... as far as the angles go
    EXPECT_GT(r.lines.size(), 2u);
    EXPECT_EQ(r.lines.back(), std::make_pair(0.0f, -10.0f));
    r.lines.clear();
    r.arcTo(0, 0, 4, 4, 0, 0);  // no radius: the straight line
    EXPECT_EQ(r.lines.size(), 1u);

    r.lines.clear();
    r.subdivideQuad(0, 0, 50, 100, 100, 0);
    EXPECT_GT(r.lines.size(), 8u);
    EXPECT_EQ(r.lines.back(), std::make_pair(100.0f, 0.0f));
    // Degenerate and overflowing curves end instead of recursing for ever.
    r.lines.clear();
    r.subdivideQuad(3, 3, 3, 3, 3, 3);
    EXPECT_EQ(r.lines.size(), 1u);
    r.lines.clear();
    r.subdivideQuad(0, 0, 1e30f, 1e30f, 1, 0);
    EXPECT_LE(r.lines.size(), 1u << 16);
    r.lines.clear();
    r.subdivideQuad(0, 0, NAN, 5, 1, 0);
    EXPECT_EQ(r.lines.size(), 1u);
}

// ---- Stencils ----

TEST(ZColorStencil, ColoursInBothDepthsSpansAndClones) {
    ZColorStencil white(255, 255, 255, 255);
    uint16_t deep[4];
    white.color16(deep);
    for (uint16_t v : deep) EXPECT_EQ(v, 32768);
    ZColorStencil mixed(0, 1, 128, 254);
    mixed.color16(deep);
    EXPECT_EQ(deep[0], 0);
    EXPECT_EQ(deep[1], 129);
    EXPECT_EQ(deep[2], 16448);
    EXPECT_EQ(deep[3], 32639);

    ZColorStencil c(10, 20, 30, 40);
    uint32_t span[3];
    c.fillSpan8(span, 3);
    for (uint32_t p : span) {
        uint8_t bytes[4];
        std::memcpy(bytes, &p, 4);
        EXPECT_EQ(bytes[0], 10);
        EXPECT_EQ(bytes[3], 40);
    }
    uint16_t span16[2][4];
    c.fillSpan16(span16, 2);
    EXPECT_EQ(span16[1][1], 2570);

    c.deviceToPaint.setScale(3, 3);
    c.setBounds(1, 2, 3, 4);
    std::unique_ptr<ZStencil> copy(c.clone());
    c.setColor(1, 2, 3, 4);
    uint8_t bytes[4];
    copy->color8(bytes);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(copy->deviceToPaint.m[0], 1.0f);
    EXPECT_EQ(copy->minX, 1073741824.0f);
    EXPECT_TRUE(copy->isSolid());
}

// ---- Coverage ----

struct Mask {
    int width, height, bytes;
    std::vector<uint8_t> data;
    Mask(int w, int h, int b) : width(w), height(h), bytes(b), data(size_t(w) * h * b, 0) {}
    ZRaster raster() { return ZRaster{data.data(), width, height, width * bytes, 1, bytes, 0}; }
    int at(int x, int y) const {
        if (bytes == 1) return data[size_t(y) * width + x];
        uint16_t v;
        std::memcpy(&v, &data[(size_t(y) * width + x) * 2], 2);
        return v;
    }
};

struct Point {
    double x, y;
};
using Contour = std::vector<Point>;

ZPath pathOf(const std::vector<Contour>& contours) {
    ZPath path;
    for (const Contour& c : contours) {
        path.moveTo(float(c[0].x), float(c[0].y));
        for (size_t i = 1; i < c.size(); ++i) path.lineTo(float(c[i].x), float(c[i].y));
        path.close();
    }
    path.finish();
    return path;
}

void draw(Mask& mask, const ZPath& path, int fillRule, uint8_t alpha = 255,
          const ZTransform* transform = nullptr) {
    ZRenderer renderer;
    renderer.setTarget(mask.raster());
    renderer.maskTarget = true;
    ZColorStencil stencil(255, 255, 255, alpha);
    renderer.render(path, transform, &stencil, fillRule);
}

// What the renderer measures: each pixel sampled on 8 lines, at its top and at every eighth of a
// pixel below, and on each line the winding integrated along the pixel's width from the exact
// crossings of the polygon's edges. Returns each pixel's winding averaged over those lines.
std::vector<double> sampledWinding(const std::vector<Contour>& contours, int w, int h) {
    std::vector<double> winding(size_t(w) * h, 0.0);
    for (int row = 0; row < h; ++row)
        for (int s = 0; s < 8; ++s) {
            const double y = row + s / 8.0;
            std::vector<std::pair<double, int>> crossings;
            for (const Contour& c : contours)
                for (size_t i = 0; i < c.size(); ++i) {
                    const Point a = c[i], b = c[(i + 1) % c.size()];
                    if (a.y == b.y || y < std::min(a.y, b.y) || y >= std::max(a.y, b.y)) continue;
                    crossings.push_back(
                        {a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1});
                }
            std::sort(crossings.begin(), crossings.end());
            int inside = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                inside += crossings[i].second;
                const double from = std::max(0.0, crossings[i].first);
                const double to = std::min(double(w), crossings[i + 1].first);
                for (int px = int(std::floor(from)); px < w && px < to; ++px)
                    winding[size_t(row) * w + px] +=
                        inside * (std::min(to, px + 1.0) - std::max(from, double(px))) / 8.0;
            }
        }
    return winding;
}

// The fill rule applied to a pixel's mean winding, as the renderer applies it: even-odd folds it
// into 0..1 (a zigzag of period 2), non-zero takes its magnitude up to 1.
double ruleOf(double meanWinding, int fillRule) {
    if (fillRule != 0) return std::min(std::fabs(meanWinding), 1.0);
    const double r = std::fmod(std::fabs(meanWinding), 2.0);
    return r <= 1.0 ? r : 2.0 - r;
}

Contour star(double cx, double cy, double radius) {
    Contour c;
    for (int i = 0; i < 5; ++i) {
        const double a = -kPi / 2 + (i * 2 % 5) * 2 * kPi / 5;
        // On the grid the renderer measures in: x in 1/256, y in 1/8 of a pixel.
        c.push_back({std::round((cx + radius * std::cos(a)) * 256) / 256,
                     std::round((cy + radius * std::sin(a)) * 8) / 8});
    }
    return c;
}

// ---- Exact areas ----

// Shoelace area; positive for a polygon that turns clockwise on the raster (y downwards).
double signedArea(const Contour& p) {
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point a = p[i], b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// One Sutherland-Hodgman step: the part of p where coordinate `axis` (0 x, 1 y) is at least
// `bound` (keepAbove) or at most `bound`. Whatever p's shape, its winding inside the half-plane is
// kept: what lies outside is replaced by runs along the boundary line.
Contour clipHalfPlane(const Contour& p, int axis, double bound, bool keepAbove) {
    auto coordinate = [&](Point q) { return axis == 0 ? q.x : q.y; };
    auto in = [&](Point q) { return keepAbove ? coordinate(q) >= bound : coordinate(q) <= bound; };
    Contour out;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point a = p[i], b = p[(i + 1) % p.size()];
        if (in(a)) out.push_back(a);
        if (in(a) != in(b)) {
            const double t = (bound - coordinate(a)) / (coordinate(b) - coordinate(a));
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

// p clipped to the pixel square (x, y): for a simple polygon its signed area inside the pixel,
// for any closed polygon the integral of its winding over the pixel (up to the sign).
double signedAreaInPixel(const Contour& p, int x, int y) {
    Contour c = clipHalfPlane(p, 0, x, true);
    c = clipHalfPlane(c, 0, x + 1, false);
    c = clipHalfPlane(c, 1, y, true);
    c = clipHalfPlane(c, 1, y + 1, false);
    return c.size() < 3 ? 0.0 : signedArea(c);
}

// The renderer's winding at p: +1 for every edge left of p that runs downwards, -1 for every one
// that runs upwards.
int windingAt(const std::vector<Contour>& contours, Point p) {
    int winding = 0;
    for (const Contour& c : contours)
        for (size_t i = 0; i < c.size(); ++i) {
            const Point a = c[i], b = c[(i + 1) % c.size()];
            if ((a.y <= p.y) == (b.y <= p.y)) continue;
            if (a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) < p.x) winding += b.y > a.y ? 1 : -1;
        }
    return winding;
}

Point centroid(const Contour& c) {
    Point m{0, 0};
    for (Point p : c) m = {m.x + p.x / double(c.size()), m.y + p.y / double(c.size())};
    return m;
}

// The points where two edges of a contour cross away from their ends.
std::vector<Point> edgeCrossings(const Contour& contour) {
    std::vector<Point> points;
    const size_t n = contour.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const Point a = contour[i], b = contour[(i + 1) % n];
            const Point c = contour[j], d = contour[(j + 1) % n];
            const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
            if (den == 0) continue;
            const double t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
            const double u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
            if (t <= 1e-9 || t >= 1 - 1e-9 || u <= 1e-9 || u >= 1 - 1e-9) continue;  // ends meet
            points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    return points;
}

// A pentagram cut where its edges cross: the inner pentagon, which winds twice, and the five tip
// triangles, which wind once.
std::vector<Contour> pentagramPieces(const Contour& pentagram) {
    std::vector<Point> inner = edgeCrossings(pentagram);
    const Point m = centroid(inner);
    std::sort(inner.begin(), inner.end(), [&](Point a, Point b) {
        return std::atan2(a.y - m.y, a.x - m.x) < std::atan2(b.y - m.y, b.x - m.x);
    });
    std::vector<Contour> pieces = {inner};
    for (Point tip : pentagram) {
        std::vector<Point> base = inner;
        std::sort(base.begin(), base.end(), [&](Point a, Point b) {
            return std::hypot(a.x - tip.x, a.y - tip.y) < std::hypot(b.x - tip.x, b.y - tip.y);
        });
        pieces.push_back({tip, base[0], base[1]});
    }
    return pieces;
}

Contour box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A shape as it is drawn, and the region it winds around cut into convex pieces that do not
// overlap, each of one winding (holes left out).
struct Shape {
    const char* name;
    std::vector<Contour> contours;
    std::vector<Contour> pieces;
};

// Every point lies on the grid the renderer measures in (x in 1/256, y in 1/8 of a pixel), so
// that what the tests below see is the renderer's sampling and arithmetic, not its fixed point.
std::vector<Shape> shapeTable() {
    const Contour rectangle = {{2.3, 1.125}, {9.7, 1.125}, {9.7, 6.625}, {2.3, 6.625}};
    const Contour backwards = {{3, 2}, {3, 9.5}, {11.75, 9.5}, {11.75, 2}};
    const Contour rotatedSquare = {{10, 2}, {18, 8}, {12, 16}, {4, 10}};
    const Contour rotatedRectangle = {{4.5, 2.125}, {14.5, 7.125}, {12, 12.125}, {2, 7.125}};
    const Contour triangle = {{2.5, 1.25}, {17.75, 6.5}, {6.125, 15.875}};
    const Contour thin = {{1.5, 0.5}, {19.25, 3.625}, {1.5, 1.75}};
    const Contour shallow = {{0.5, 4}, {19.5, 5.125}, {19.5, 7}, {0.5, 8.5}};
    const Contour pentagram = star(10, 10, 8.5);
    const Contour clipped = {{-5.5, -3}, {12.25, 4.5}, {3.5, 23}};
    const Contour hole = {{6.5, 6}, {6.5, 11}, {12.25, 11}, {12.25, 6}};
    return {
        {"axis-aligned rectangle", {rectangle}, {rectangle}},
        {"rectangle drawn backwards", {backwards}, {backwards}},
        {"rotated square", {rotatedSquare}, {rotatedSquare}},
        {"rotated rectangle", {rotatedRectangle}, {rotatedRectangle}},
        {"triangle", {triangle}, {triangle}},
        {"thin triangle", {thin}, {thin}},
        {"quadrilateral of shallow edges", {shallow}, {shallow}},
        {"pentagram", {pentagram}, pentagramPieces(pentagram)},
        {"two overlapping squares",
         {box(2, 2, 10, 10), box(6, 6, 15, 15)},
         {box(2, 2, 10, 6), box(2, 6, 6, 10), box(6, 6, 10, 10), box(10, 6, 15, 15),
          box(6, 10, 10, 15)}},
        {"square with a hole",
         {box(2, 2, 16, 16), hole},
         {box(2, 2, 16, 6), box(2, 11, 16, 16), box(2, 6, 6.5, 11), box(12.25, 6, 16, 11)}},
        {"clipped at the edges", {clipped}, {clipped}},
    };
}

// One pixel of a shape, exactly.
struct PixelArea {
    double evenOdd = 0, nonZero = 0;  // the area each fill rule takes in, 0..1
    double meanWinding = 0;           // the winding integrated over the pixel
};

std::vector<PixelArea> exactAreas(const Shape& shape, int w, int h) {
    std::vector<int> windings;
    for (const Contour& piece : shape.pieces)
        windings.push_back(windingAt(shape.contours, centroid(piece)));
    std::vector<PixelArea> areas(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            PixelArea& a = areas[size_t(y) * w + x];
            for (size_t i = 0; i < shape.pieces.size(); ++i) {
                const double area = std::fabs(signedAreaInPixel(shape.pieces[i], x, y));
                if (windings[i] % 2 != 0) a.evenOdd += area;
                if (windings[i] != 0) a.nonZero += area;
                a.meanWinding += windings[i] * area;
            }
        }
    return areas;
}

// Whether the segment a-b meets the closed pixel square (x, y) (Liang-Barsky).
bool segmentMeetsPixel(Point a, Point b, int x, int y) {
    double t0 = 0, t1 = 1;
    auto keep = [&](double p, double q) {  // the t with p t <= q
        if (p == 0) return q >= 0;
        if (p < 0)
            t0 = std::max(t0, q / p);
        else
            t1 = std::min(t1, q / p);
        return t0 <= t1;
    };
    const double dx = b.x - a.x, dy = b.y - a.y;
    return keep(-dx, a.x - x) && keep(dx, x + 1 - a.x) && keep(-dy, a.y - y) &&
           keep(dy, y + 1 - a.y);
}

// How far 8 sample lines can miss a pixel's area: each sloped edge through it, crossing
// |dx/dy| pixels per pixel of height, changes the covered length on a line by at most
// min(1, |dx/dy|) from the pixel's top to its bottom, and taking the length at the top of each
// eighth for the whole eighth misses at most 1/8 of that change.
double samplingError(const std::vector<Contour>& contours, int x, int y) {
    double error = 0;
    for (const Contour& c : contours)
        for (size_t i = 0; i < c.size(); ++i) {
            const Point a = c[i], b = c[(i + 1) % c.size()];
            if (a.y != b.y && a.x != b.x && segmentMeetsPixel(a, b, x, y))
                error += std::min(1.0, std::fabs((b.x - a.x) / (b.y - a.y))) / 8;
        }
    return error;
}

// The renderer against its own way of measuring, everywhere, crossings included: a pixel's
// winding averaged over its 8 sample lines, then the fill rule. What is left is arithmetic:
// shares are counted in 1/255 of a pixel that is 256 steps wide, crossings are rounded to 1/256
// of a pixel, three terms are truncated apart, and the even-odd fold maps a full pixel of 256 to
// 255 by taking one level off coverage of negative winding (a half-covered pixel comes out 126 or
// 129, not 127.5). So 8-bit masks stay within 3.5 levels and 16-bit masks within 1.5 levels of 8
// bits.
TEST(ZRenderer, CoverageOfAShapeTableIsTheFillRuleOnEightSampleLines) {
    for (const Shape& shape : shapeTable()) {
        const std::vector<double> sampled = sampledWinding(shape.contours, 20, 20);
        for (int fillRule : {0, 1})
            for (int bytes : {1, 2}) {
                Mask mask(20, 20, bytes);
                draw(mask, pathOf(shape.contours), fillRule);
                const double full = bytes == 1 ? 255.0 : 32768.0;
                const double level = full / 255.0, tolerance = bytes == 1 ? 3.5 : 1.5;
                for (int y = 0; y < 20; ++y)
                    for (int x = 0; x < 20; ++x) {
                        const double want = ruleOf(sampled[size_t(y) * 20 + x], fillRule) * full;
                        ASSERT_LE(std::fabs(mask.at(x, y) - want) / level, tolerance)
                            << shape.name << " rule " << fillRule << " bytes " << bytes << " at "
                            << x << "," << y << ": " << mask.at(x, y) << " for " << want;
                    }
            }
    }
}

// The renderer against the exact area under the fill rule. One level cannot be met with the
// renderer's arithmetic (the worst pixel here is 43 levels off), so the bound is made per pixel,
// of three parts:
// - arithmetic, everywhere: 2 levels at 8 bits, 1 level at 16 bits. A pixel of 256 steps is
//   painted on a scale of 255 and crossing shares are counted in 1/255: the rectangle's right
//   edge at x = 9.7 over seven eighths of a pixel covers 156.2 levels and comes out 158;
// - sampling, where a sloped edge passes: samplingError() of full coverage. An edge at 45 degrees
//   gains or loses 1/16 of a pixel (16 levels), a shallow one up to 1/8 (32 levels);
// - the fill rule at crossings: the renderer applies it to the pixel's summed winding, not area
//   by area, so where the pentagram's edges cross inside a pixel (windings 0, 1 and 2 side by
//   side) it paints the rule of the mean winding, computed here exactly; that alone is up to 29
//   levels from the exact area in these shapes.
// Interior pixels and edges along the grid are thus held to the arithmetic alone.
TEST(ZRenderer, CoverageOfAShapeTableMatchesTheExactArea) {
    for (const Shape& shape : shapeTable()) {
        const std::vector<PixelArea> exact = exactAreas(shape, 20, 20);
        // The pieces must be the drawn region: the winding integrated over a pixel is the signed
        // area of the contours themselves clipped to it.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                double integral = 0;
                for (const Contour& c : shape.contours) integral -= signedAreaInPixel(c, x, y);
                ASSERT_NEAR(exact[size_t(y) * 20 + x].meanWinding, integral, 1e-9)
                    << shape.name << " at " << x << "," << y;
            }
        for (int fillRule : {0, 1})
            for (int bytes : {1, 2}) {
                Mask mask(20, 20, bytes);
                draw(mask, pathOf(shape.contours), fillRule);
                const double full = bytes == 1 ? 255.0 : 32768.0;
                const double arithmetic = (bytes == 1 ? 2.0 : 1.0) / 255.0;
                for (int y = 0; y < 20; ++y)
                    for (int x = 0; x < 20; ++x) {
                        const PixelArea& a = exact[size_t(y) * 20 + x];
                        const double area = fillRule == 0 ? a.evenOdd : a.nonZero;
                        const double ruleCost = std::fabs(ruleOf(a.meanWinding, fillRule) - area);
                        const double bound =
                            arithmetic + samplingError(shape.contours, x, y) + ruleCost;
                        ASSERT_LE(std::fabs(mask.at(x, y) / full - area), bound + 1e-12)
                            << shape.name << " rule " << fillRule << " bytes " << bytes << " at "
                            << x << "," << y << ": " << mask.at(x, y) << " for " << area * full;
                    }
            }
    }
}

TEST(ZRenderer, TheFillRulesDifferOnlyWhereShapesWindTwice) {
    const Contour s = star(10, 10, 8.5);
    Mask evenOdd(20, 20, 1), nonZero(20, 20, 1);
    draw(evenOdd, pathOf({s}), 0);
    draw(nonZero, pathOf({s}), 1);
    EXPECT_EQ(evenOdd.at(10, 10), 0);  // the centre pentagon winds twice
    EXPECT_EQ(nonZero.at(10, 10), 255);
    EXPECT_EQ(evenOdd.at(10, 6), 255);  // a point winds once
    EXPECT_EQ(nonZero.at(10, 6), 255);
}

TEST(ZRenderer, DescribedSquares) {
    const ZPath square = pathOf({{{2, 2}, {6, 2}, {6, 6}, {2, 6}}});
    for (int rule : {0, 1}) {
        Mask m(10, 10, 1);
        draw(m, square, rule);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(m.at(x, y), (x >= 2 && x < 6 && y >= 2 && y < 6) ? 255 : 0) << x << y;
    }
    const ZPath shifted = pathOf({{{2.5, 2}, {6.5, 2}, {6.5, 6}, {2.5, 6}}});
    const int evenOdd[] = {126, 255, 255, 255, 128}, nonZero[] = {127, 255, 255, 255, 129};
    for (int rule : {0, 1}) {
        Mask m(10, 10, 1);
        draw(m, shifted, rule);
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x <= 6; ++x) ASSERT_EQ(m.at(x, y), (rule ? nonZero : evenOdd)[x - 2]);
        EXPECT_EQ(m.at(1, 3), 0);
        EXPECT_EQ(m.at(7, 3), 0);
        EXPECT_EQ(m.at(4, 6), 0);
    }
    Mask tiny(4, 4, 1);
    draw(tiny, pathOf({{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}}), 0);
    EXPECT_EQ(tiny.at(0, 0), 95);
    EXPECT_EQ(tiny.at(1, 0), 0);
}

TEST(ZRenderer, OverlapsEvenOddAndNonZero) {
    const ZPath both =
        pathOf({{{2, 2}, {8, 2}, {8, 8}, {2, 8}}, {{5, 5}, {11, 5}, {11, 11}, {5, 11}}});
    Mask evenOdd(12, 12, 1), nonZero(12, 12, 1);
    draw(evenOdd, both, 0);
    draw(nonZero, both, 1);
    EXPECT_EQ(evenOdd.at(6, 6), 0);
    EXPECT_EQ(nonZero.at(6, 6), 255);
    EXPECT_EQ(evenOdd.at(3, 3), 255);
    EXPECT_EQ(evenOdd.at(10, 10), 255);
}

TEST(ZRenderer, AlphaComposites) {
    const ZPath square = pathOf({{{2, 2}, {6, 2}, {6, 6}, {2, 6}}});
    Mask m(8, 8, 1);
    draw(m, square, 0, 0);
    EXPECT_EQ(std::count(m.data.begin(), m.data.end(), 0), 64);
    draw(m, square, 0, 128);
    EXPECT_EQ(m.at(3, 3), 128);
    draw(m, square, 0, 128);
    EXPECT_EQ(m.at(3, 3), 191);  // 128 + 127 * 128 / 255
    EXPECT_EQ(m.at(1, 3), 0);

    Mask edge(10, 10, 1);
    draw(edge, pathOf({{{2.5, 2}, {6.5, 2}, {6.5, 6}, {2.5, 6}}}), 0, 128);
    EXPECT_EQ(edge.at(2, 3), 128 * 126 / 255);

    Mask deep(8, 8, 2);
    for (int rule : {0, 1}) {
        std::fill(deep.data.begin(), deep.data.end(), 0);
        draw(deep, square, rule);
        EXPECT_EQ(deep.at(3, 3), 32768);
        EXPECT_EQ(deep.at(6, 3), 0);
    }
    draw(deep, square, 0, 128);  // over full coverage: stays full
    EXPECT_EQ(deep.at(3, 3), 32768);
}

TEST(ZRenderer, WithoutAntialiasingCoveredPixelsTakeTheAlpha) {
    Mask m(10, 10, 1);
    ZRenderer renderer;
    renderer.setTarget(m.raster());
    renderer.maskTarget = true;
    renderer.antialias = false;
    ZColorStencil stencil(0, 0, 0, 200);
    renderer.render(pathOf({{{2.5, 2}, {6.5, 2}, {6.5, 6}, {2.5, 6}}}), nullptr, &stencil);
    EXPECT_EQ(m.at(2, 3), 200);
    EXPECT_EQ(m.at(4, 3), 200);
    EXPECT_EQ(m.at(7, 3), 0);
}

TEST(ZRenderer, ClipsAtEveryEdgeAndKeepsTheWindingLeftOfTheRaster) {
    // A triangle reaching above row 0 and left of column 0, against the same triangle drawn in a
    // larger raster shifted so that all of it is visible.
    const Contour t = {{-6.5, -4}, {9.25, 3.5}, {2.5, 12}};
    Mask clipped(8, 8, 1), whole(24, 24, 1);
    draw(clipped, pathOf({t}), 0);
    Contour moved = t;
    for (Point& p : moved) p = {p.x + 8, p.y + 8};
    draw(whole, pathOf({moved}), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(clipped.at(x, y), whole.at(x + 8, y + 8)) << x << y;
}

TEST(ZRenderer, HorizontalOnlyPathsAndBadTargetsDrawNothing) {
    Mask m(8, 8, 1);
    ZPath flat;
    flat.moveTo(1, 3);
    flat.lineTo(6, 3);
    flat.close();
    flat.finish();
    draw(m, flat, 0);
    EXPECT_EQ(std::count(m.data.begin(), m.data.end(), 0), 64);

    const ZPath square = pathOf({{{0, 0}, {8, 0}, {8, 8}, {0, 8}}});
    ZColorStencil white(255, 255, 255, 255);
    ZRenderer r;
    r.setTarget(m.raster());
    r.render(square, nullptr, &white);  // not switched to mask mode
    EXPECT_EQ(m.at(4, 4), 0);
    r.maskTarget = true;
    r.render(square, nullptr, nullptr);
    EXPECT_EQ(m.at(4, 4), 0);
    ZRaster bad = m.raster();
    bad.bytesPerChannel = 4;
    r.setTarget(bad);
    r.render(square, nullptr, &white);
    bad = m.raster();
    bad.rowBytes = 3;  // rows would overlap
    r.setTarget(bad);
    r.render(square, nullptr, &white);
    Mask deep(8, 8, 2);
    bad = deep.raster();
    bad.data = deep.data.data() + 1;  // 16-bit samples on odd addresses
    bad.width = 7;
    r.setTarget(bad);
    r.render(square, nullptr, &white);
    EXPECT_EQ(std::count(deep.data.begin(), deep.data.end(), 0), 128);
    bad = m.raster();
    bad.data = nullptr;
    r.setTarget(bad);
    r.render(square, nullptr, &white);
    EXPECT_EQ(m.at(4, 4), 0);
    r.setTarget(m.raster());
    r.render(square, nullptr, &white);  // the default rule is even-odd
    EXPECT_EQ(m.at(4, 4), 255);
}

TEST(ZRenderer, TransformedPathsDrawLikeMappedPoints) {
    const Contour shape = {{1, 1}, {7.5, 2}, {5, 6.25}, {2, 5}};
    ZTransform t;
    t.setScale(1.5f, 1.25f);
    t.setRotation(0.4f);
    t.setTranslation(8, 1);
    Contour mapped;
    for (Point p : shape) {
        float q[2] = {float(p.x), float(p.y)};
        t.apply(q, q);
        mapped.push_back({q[0], q[1]});
    }
    Mask a(20, 20, 1), b(20, 20, 1);
    draw(a, pathOf({shape}), 1, 255, &t);
    draw(b, pathOf({mapped}), 1);
    EXPECT_EQ(a.data, b.data);
    EXPECT_GT(std::count_if(a.data.begin(), a.data.end(), [](uint8_t v) { return v == 255; }), 10);
}

// A stencil that is not solid: the renderer hands it the inverse transform and the bounds.
class ProbeStencil : public ZColorStencil {
public:
    bool isSolid() const override { return false; }
    void boundsChanged() override { ++boundsCalls; }
    int boundsCalls = 0;
};

TEST(ZRenderer, StencilsThatAreNotSolidLearnTheInverseTransformAndBounds) {
    Mask m(16, 16, 1);
    ProbeStencil stencil;
    stencil.setColor(0, 0, 0, 255);
    ZTransform t;
    t.setScale(2, 2);
    t.setTranslation(1, 1);
    ZRenderer r;
    r.setTarget(m.raster());
    r.maskTarget = true;
    r.render(pathOf({{{1, 1}, {5, 1}, {5, 4}, {1, 4}}}), &t, &stencil);
    EXPECT_EQ(stencil.boundsCalls, 1);
    EXPECT_EQ(stencil.minX, 1.0f);
    EXPECT_EQ(stencil.maxX, 5.0f);
    EXPECT_EQ(stencil.minY, 1.0f);
    EXPECT_EQ(stencil.maxY, 4.0f);
    float p[2] = {3, 3};
    stencil.deviceToPaint.apply(p, p);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(m.at(5, 5), 255);
}

// ---- Big pictures and wild coordinates ----

TEST(ZRenderer, PicturesWiderThanFourteenBitsOfCells) {
    // Columns and rows past 16384 used to wrap into the cells of other pixels.
    Mask wide(20000, 3, 1);
    draw(wide, pathOf({{{16380.5, 0}, {19000, 0}, {19000, 2}, {16380.5, 2}}}), 0);
    EXPECT_EQ(wide.at(16379, 1), 0);
    EXPECT_EQ(wide.at(16380, 1), 126);  // half covered, drawn upwards, even-odd
    EXPECT_EQ(wide.at(16381, 1), 255);
    EXPECT_EQ(wide.at(18999, 1), 255);
    EXPECT_EQ(wide.at(19000, 1), 0);
    EXPECT_EQ(wide.at(3, 1), 0);
    EXPECT_EQ(wide.at(18000, 2), 0);

    Mask tall(2, 17000, 1);
    draw(tall, pathOf({{{0, 16390}, {1, 16390}, {1, 16999}, {0, 16999}}}), 0);
    EXPECT_EQ(tall.at(0, 16389), 0);
    EXPECT_EQ(tall.at(0, 16390), 255);
    EXPECT_EQ(tall.at(0, 16998), 255);
    EXPECT_EQ(tall.at(0, 6), 0);
}

TEST(ZRenderer, FarOffCoordinatesAreClippedBeforeTheyBecomeIntegers) {
    // Far-off vertical sides give the same cells as near ones just outside the raster.
    Mask far(12, 8, 1), near(12, 8, 1);
    draw(far, pathOf({{{-1e30, 1.5}, {5.5, 1.5}, {5.5, 5}, {-1e30, 5}}}), 0);
    draw(near, pathOf({{{-10, 1.5}, {5.5, 1.5}, {5.5, 5}, {-10, 5}}}), 0);
    EXPECT_EQ(far.data, near.data);
    draw(far, pathOf({{{7, -3e12}, {9.25, -3e12}, {9.25, 4e15}, {7, 4e15}}}), 0);
    draw(near, pathOf({{{7, -3}, {9.25, -3}, {9.25, 40}, {7, 40}}}), 0);
    EXPECT_EQ(far.data, near.data);

    // A slanted edge reaching far away keeps its slope across the raster.
    Mask slant(16, 16, 1);
    const double k = 1e9;
    draw(slant, pathOf({{{0, 0}, {k, k}, {0, k}}}), 0);
    const std::vector<double> sampled = sampledWinding({{{0, 0}, {16, 16}, {0, 16}}}, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_NEAR(slant.at(x, y), ruleOf(sampled[size_t(y) * 16 + x], 0) * 255, 1.0)
                << x << "," << y;

    // Not-a-number and infinite points draw nothing of their own and break nothing else: the
    // lines through them are dropped, the finite ones (two vertical sides here) draw as they
    // would alone.
    Mask odd(8, 8, 1), finiteOnly(8, 8, 1);
    draw(odd, pathOf({{{NAN, 1}, {6, 1}, {6, 6}}, {{1, 1}, {INFINITY, INFINITY}, {1, 7}}}), 1);
    ZPath sides;
    sides.moveTo(6, 1);
    sides.lineTo(6, 6);
    sides.moveTo(1, 7);
    sides.lineTo(1, 1);
    sides.finish();
    draw(finiteOnly, sides, 1);
    EXPECT_EQ(odd.data, finiteOnly.data);
    EXPECT_EQ(odd.at(3, 3), 255);  // between the two sides
    // A transform that maps every point to not-a-number leaves nothing to draw.
    Mask wildMask(8, 8, 1);
    ZTransform wild;
    wild.setScale(NAN, 1);
    draw(wildMask, pathOf({{{1, 1}, {6, 1}, {6, 6}}}), 1, 255, &wild);
    EXPECT_EQ(std::count(wildMask.data.begin(), wildMask.data.end(), 0), 64);
}

TEST(ZRenderer, CellsLeftOverFromOneRenderDoNotReachTheNext) {
    Mask m(8, 8, 1);
    ZRenderer r;
    r.setTarget(m.raster());
    r.maskTarget = true;
    ZColorStencil white(255, 255, 255, 255);
    r.render(pathOf({{{0, 0}, {8, 0}, {8, 4}, {0, 4}}}), nullptr, &white);
    Mask other(8, 8, 1);
    r.setTarget(other.raster());
    r.render(pathOf({{{0, 6}, {2, 6}, {2, 8}, {0, 8}}}), nullptr, &white);
    EXPECT_EQ(other.at(4, 2), 0);
    EXPECT_EQ(other.at(1, 7), 255);
}

}  // namespace
