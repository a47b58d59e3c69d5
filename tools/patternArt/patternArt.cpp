// Draws Light's projector patterns: patternArt OUTPUT_FOLDER.
//
// One 8-bit greyscale 512 x 512 PNG per file of the pattern catalogue, white where light passes.
// The content follows the whole words of the row's label (patternFamilies.h): breakups and
// foliage fields are thresholded multi-octave noise; leaves are scattered leaf shapes and trees
// and branches branching limbs, with light between them; bricks and stones are courses in
// mortar; stars are five-pointed stars on the dark; windows are panes in a frame, blinds and
// shutters slats, skylines buildings under a lit sky, bars and fences bars; clouds, water, smoke
// and waves are soft noise; bursts, spirals, beams and spots are rays, discs and spirals; dots,
// beads and rings are arrays of discs; everything else (words, pictures) is a generic shape.
// "Sq" squares a pattern off, "Xl" enlarges it, and every label seeds its own variation, so
// numbered variants differ. The same build writes the same bytes: the noise is the reference
// permutation, the seeds come from an integer hash of the label, and the pictures do not depend
// on the threads that draw them.

#include <png.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effectkit/perlinNoise.h"
#include "effects/lightPatterns.h"
#include "tools/patternArt/patternFamilies.h"

namespace {

constexpr int kSize = 512;
constexpr double kPi = 3.14159265358979323846;

const PerlinNoise kPerlin;

// The label's own random numbers: FNV-1a of the label seeds a SplitMix64 sequence.
class Random {
public:
    explicit Random(const char* label) {
        uint64_t h = 0xCBF29CE484222325ull;
        for (const char* c = label; *c; ++c) h = (h ^ uint8_t(*c)) * 0x100000001B3ull;
        state_ = h;
    }
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) / double(1ull << 53); }  // 0 .. 1
    double range(double a, double b) { return a + (b - a) * unit(); }
    int integer(int a, int b) { return a + int(next() % uint64_t(b - a + 1)); }  // a .. b

private:
    uint64_t state_;
};

double fbm(double x, double y, int octaves, double z) {
    double sum = 0, amplitude = 1, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * kPerlin.noise(x * frequency, y * frequency, z + i * 1.618);
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return sum;
}

double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

using patternArt::Family;
using patternArt::hasWord;

// One pattern: value(u, v) over the unit square, about 0 (dark) .. 1 (light).
struct Pattern {
    Family family;
    double z;              // the noise slice
    double scale;          // feature scale
    double threshold;      // breakups
    double angle;          // orientation
    int count, countY;     // bars, rays, discs
    double width;          // bar or ray width (fraction of the period)
    int kind;              // sub-kind of the family
    double cx, cy;         // centre
    bool square;           // "Sq": cut to a centred square with hard corners
    double size;           // of leaves and stars: "large" words 1.8, "small" ones 0.6
    double shape[12];      // generic shape radii
};

Pattern patternFor(const char* label) {
    const std::string text(label);
    const std::vector<std::string> l = patternArt::wordsOf(text);
    Random random(label);
    Pattern p{};
    const patternArt::Classification c = patternArt::classify(text);
    p.family = c.family;
    p.z = random.range(0, 200);
    const bool large = hasWord(l, {"large", "giant", "big", "xl", "giantbrkup"});
    const bool small =
        hasWord(l, {"small", "miniature", "fine", "delicate", "slender", "thin", "tiny"});
    p.scale = random.range(3.0, 6.0) * (large ? 0.5 : 1.0) * (small ? 1.8 : 1.0);
    p.threshold = random.range(-0.12, 0.12);
    p.angle = random.range(-0.4, 0.4);
    p.count = random.integer(3, 12);
    p.countY = random.integer(2, 8);
    p.width = random.range(0.2, 0.6);
    p.kind = random.integer(0, 3);
    p.cx = 0.5 + random.range(-0.1, 0.1);
    p.cy = 0.5 + random.range(-0.1, 0.1);
    p.square = text.size() > 3 && (text.compare(text.size() - 3, 3, " Sq") == 0 ||
                                   text.compare(text.size() - 3, 3, " sq") == 0);
    for (double& r : p.shape) r = random.range(0.18, 0.42);
    p.size = large ? 1.8 : small ? 0.6 : 1.0;
    // Words that fix the sub-kind.
    if (p.family == Family::Bars) p.kind = c.kind >= 0 ? c.kind : random.integer(0, 2);
    if (p.family == Family::Rays) {
        if (hasWord(l, {"spiral", "whirl", "whirlpool", "twister", "pinwheel", "swirl", "vortex"}))
            p.kind = 1;
        else if (hasWord(l, {"spot", "spotlight", "cone", "focus", "vignette"}))
            p.kind = 2;
        else if (hasWord(l, {"tunnel"})) p.kind = 3;
        else p.kind = 0;
        p.count = random.integer(4, 16);
    }
    if (p.family == Family::Branches) p.kind = hasWord(l, {"tree", "evergreen", "grove"}) ? 0 : 1;
    if (p.family == Family::Bricks)
        p.kind = hasWord(l, {"stone", "cobblstones", "cobblestone", "flagstone"}) ? 1 : 0;
    return p;
}

// The noise of a pattern, sampled every second pixel and interpolated between: the noise is
// smooth at that spacing, and the pictures draw four times as fast.
class NoiseField {
public:
    NoiseField(double sx, double sy, double z) : values_(size_t(kGrid) * kGrid) {
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const double u = (i * 2 + 0.5) / kSize, v = (j * 2 + 0.5) / kSize;
                values_[size_t(j) * kGrid + i] = fbm(u * sx, v * sy, 5, z);
            }
    }
    double at(double u, double v) const {
        const double x = std::clamp((u * kSize - 0.5) / 2, 0.0, kGrid - 1.0);
        const double y = std::clamp((v * kSize - 0.5) / 2, 0.0, kGrid - 1.0);
        const int i = std::min(int(x), kGrid - 2), j = std::min(int(y), kGrid - 2);
        const double fx = x - i, fy = y - j;
        const double* row = &values_[size_t(j) * kGrid + i];
        const double top = row[0] + (row[1] - row[0]) * fx;
        const double bottom = row[kGrid] + (row[kGrid + 1] - row[kGrid]) * fx;
        return top + (bottom - top) * fy;
    }

private:
    static constexpr int kGrid = kSize / 2 + 1;
    std::vector<double> values_;
};

double breakup(const Pattern& p, const NoiseField& noise, double u, double v) {
    return smoothstep(p.threshold - 0.03, p.threshold + 0.03, noise.at(u, v));
}

double bars(const Pattern& p, double u, double v) {
    const double c = std::cos(p.angle * 0.25), s = std::sin(p.angle * 0.25);
    const double x = (u - 0.5) * c - (v - 0.5) * s + 0.5, y = (u - 0.5) * s + (v - 0.5) * c + 0.5;
    auto open = [&](double t, int n, double w) {
        const double f = t * n - std::floor(t * n);
        return f > w * 0.5 && f < 1 - w * 0.5 ? 1.0 : 0.0;
    };
    const double frame = 0.06;
    if (x < frame || x > 1 - frame || y < frame || y > 1 - frame) return 0;
    switch (p.kind) {
    case 0: return open(y, p.count + 6, p.width * 0.6);   // slats
    case 1: return open(x, p.count + 2, p.width * 0.5);   // bars
    case 2: return open(x, p.countY, 0.12) * open(y, p.count / 2 + 2, 0.12);  // panes
    default: {                                             // skyline: buildings from below
        const int column = int(x * (p.count + 8));
        const double top = 0.3 + 0.5 * std::fabs(std::sin(column * 12.9898 + p.z));
        return y < top ? 1.0 : (open(x * 3, p.count + 8, 0.6) * open(y * 3, 20, 0.5));
    }
    }
}

double soft(const NoiseField& noise, double u, double v) {
    return std::clamp(0.5 + 0.9 * noise.at(u, v), 0.0, 1.0);
}

double rays(const Pattern& p, double u, double v) {
    const double dx = u - p.cx, dy = v - p.cy, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
    switch (p.kind) {
    case 0: {  // rays
        const double f = std::fmod(a / (2 * kPi) * p.count + 10.0, 1.0);
        return (std::fabs(f - 0.5) < p.width * 0.4 ? 1.0 : 0.0) * smoothstep(0.5, 0.2, r);
    }
    case 1: {  // spiral arms
        const double f = std::fmod((a / (2 * kPi) + r * 2.5) * (p.count / 3 + 2) + 10.0, 1.0);
        return (f < p.width ? 1.0 : 0.0) * smoothstep(0.5, 0.4, r);
    }
    case 2: return smoothstep(0.2 + p.width * 0.3, 0.1 + p.width * 0.2, r);  // a spot
    default: {  // nested polygons
        const double k = p.count / 3 + 3, sector = 2 * kPi / k;
        const double d = r * std::cos(std::fmod(a + 10 * sector, sector) - sector / 2);
        return std::fmod(d * 12, 1.0) < 0.5 ? 1.0 : 0.0;
    }
    }
}

double discs(const Pattern& p, double u, double v) {
    const int n = p.count + 2;
    const double x = u * n, y = v * n;
    const int i = int(std::floor(x)), j = int(std::floor(y));
    const double fx = x - i - 0.5, fy = y - j - 0.5;
    const double r = std::hypot(fx, fy);
    const double radius = 0.2 + 0.25 * p.width;
    if (p.kind == 1) return r < radius && r > radius * 0.6 ? 1.0 : 0.0;  // rings
    return r < radius * (0.7 + 0.3 * std::fabs(std::sin(i * 3.1 + j * 1.7 + p.z))) ? 1.0 : 0.0;
}

double shape(const Pattern& p, const NoiseField& noise, double u, double v) {
    // A closed blob through twelve seeded radii, with a noisy rim.
    const double dx = u - 0.5, dy = v - 0.5, r = std::hypot(dx, dy);
    const double t = (std::atan2(dy, dx) + kPi) / (2 * kPi) * 12;
    const int i = int(t) % 12;
    const double f = t - std::floor(t);
    const double edge = p.shape[i] * (1 - f) + p.shape[(i + 1) % 12] * f;
    return r < edge + 0.03 * noise.at(u, v) ? 1.0 : 0.0;
}

// Courses of bricks in running bond, or of stones of uneven lengths: lit, in dark mortar.
double bricks(const Pattern& p, double u, double v) {
    const int rows = p.count + 6;
    const double h = 1.0 / rows, mortar = 0.14;
    const double y = v * rows;
    const int row = int(std::floor(y));
    const double fy = y - row;
    // Each course its own offset, and for stones its own length.
    const double seed = std::fabs(std::sin(row * 12.9898 + p.z * 78.233)) * 43758.5453;
    const double jitter = seed - std::floor(seed);
    const double length = p.kind == 1 ? h * (1.4 + 1.4 * jitter) : 2 * h;
    const double offset = p.kind == 1 ? jitter * length : (row % 2) * h;
    const double x = (u + offset) / length;
    const double fx = x - std::floor(x);
    const double across = mortar * h / length;
    if (fy < mortar * 0.5 || fy > 1 - mortar * 0.5) return 0;
    if (fx < across * 0.5 || fx > 1 - across * 0.5) return 0;
    return 1;
}

double value(const Pattern& p, const NoiseField* noise, double u, double v) {
    if (p.square) {
        if (u < 0.1 || u > 0.9 || v < 0.1 || v > 0.9) return 0;
        u = (u - 0.1) / 0.8;
        v = (v - 0.1) / 0.8;
    }
    switch (p.family) {
    case Family::Breakup: return breakup(p, *noise, u, v);
    case Family::Bars: return bars(p, u, v);
    case Family::Soft: return soft(*noise, u, v);
    case Family::Rays: return rays(p, u, v);
    case Family::Discs: return discs(p, u, v);
    case Family::Bricks:
        return bricks(p, u, v);
    default: return shape(p, *noise, u, v);
    }
}

// A picture drawn shape by shape: coverage 0 .. 1 per pixel, over the unit square (or its inner
// square for "Sq" patterns). Each shape touches only the pixels of its bounding box.
class Canvas {
public:
    Canvas(bool square, double background)
        : values_(size_t(kSize) * kSize, background), square_(square) {}

    // A limb from (x0, y0) to (x1, y1), its width tapering from w0 to w1.
    void segment(double x0, double y0, double x1, double y1, double w0, double w1, double value) {
        const double reach = std::max(w0, w1) / 2;
        forBox(
            std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::max(x0, x1) + reach,
            std::max(y0, y1) + reach,
            [&](double x, double y) {
                const double dx = x1 - x0, dy = y1 - y0;
                const double length2 = dx * dx + dy * dy;
                const double t =
                    length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0)
                                : 0.0;
                const double d = std::hypot(x - x0 - t * dx, y - y0 - t * dy);
                return d <= (w0 + (w1 - w0) * t) / 2;
            },
            value);
    }

    // A leaf along `angle` from its stalk at (x, y): pointed at both ends, with a lit midrib.
    void leaf(double x, double y, double length, double width, double angle, double value) {
        const double c = std::cos(angle), s = std::sin(angle);
        const double cx = x + c * length / 2, cy = y + s * length / 2;
        forBox(
            cx - length / 2, cy - length / 2, cx + length / 2, cy + length / 2,
            [&](double px, double py) {
                const double along = ((px - cx) * c + (py - cy) * s) / (length / 2);
                const double across = (-(px - cx) * s + (py - cy) * c) / (width / 2);
                return std::fabs(along) < 1 && std::fabs(across) < 1 - along * along &&
                       std::fabs(across) > 0.08;
            },
            value);
    }

    // A five-pointed star of outer radius r, turned by `angle`.
    void star(double x, double y, double r, double angle, double value) {
        double vx[10], vy[10];
        for (int i = 0; i < 10; ++i) {
            const double a = angle - kPi / 2 + i * kPi / 5, radius = i % 2 ? r * 0.4 : r;
            vx[i] = x + radius * std::cos(a);
            vy[i] = y + radius * std::sin(a);
        }
        forBox(
            x - r, y - r, x + r, y + r,
            [&](double px, double py) {
                bool inside = false;  // even-odd crossings of a ray to the right
                for (int i = 0, j = 9; i < 10; j = i++)
                    if ((vy[i] > py) != (vy[j] > py) &&
                        px < (vx[j] - vx[i]) * (py - vy[i]) / (vy[j] - vy[i]) + vx[i])
                        inside = !inside;
                return inside;
            },
            value);
    }

    double at(int x, int y) const { return values_[size_t(y) * kSize + x]; }

private:
    template <class Inside>
    void forBox(double u0, double v0, double u1, double v1, Inside inside, double value) {
        const double offset = square_ ? 0.1 : 0.0, scale = square_ ? 0.8 : 1.0;
        const auto pixel = [&](double t) { return (offset + t * scale) * kSize; };
        const int x0 = std::max(0, int(std::floor(pixel(u0)))),
                  x1 = std::min(kSize - 1, int(std::ceil(pixel(u1))));
        const int y0 = std::max(0, int(std::floor(pixel(v0)))),
                  y1 = std::min(kSize - 1, int(std::ceil(pixel(v1))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double u = ((x + 0.5) / kSize - offset) / scale;
                const double v = ((y + 0.5) / kSize - offset) / scale;
                if (inside(u, v)) values_[size_t(y) * kSize + x] = value;
            }
    }

    std::vector<double> values_;
    bool square_;
};

// A limb and its limbs, each pair spreading from the one before.
void limb(Canvas& canvas, Random& random, double x, double y, double angle, double length,
          double width, int depth) {
    const double x1 = x + std::cos(angle) * length, y1 = y + std::sin(angle) * length;
    canvas.segment(x, y, x1, y1, width, width * 0.7, 0.0);
    if (depth == 0) return;
    const int children = random.integer(2, 3);
    for (int i = 0; i < children; ++i) {
        const double spread = (i - (children - 1) / 2.0) * random.range(0.35, 0.6);
        limb(canvas, random, x1, y1, angle + spread + random.range(-0.15, 0.15),
             length * random.range(0.62, 0.8), width * 0.68, depth - 1);
    }
}

// Trees grow from the ground, branches reach in from the edges; the light falls between them.
void drawBranches(const Pattern& p, Canvas& canvas, Random& random) {
    if (p.kind == 0) {
        const int trees = 1 + p.count % 4;
        for (int t = 0; t < trees; ++t) {
            const double x = (t + random.range(0.3, 0.7)) / trees;
            limb(canvas, random, x, 1.02, -kPi / 2 + random.range(-0.1, 0.1),
                 random.range(0.22, 0.32) * p.size / std::sqrt(double(trees)) * 1.3, 0.035, 6);
        }
        return;
    }
    const int limbs = 2 + p.count % 3;
    for (int i = 0; i < limbs; ++i) {
        const bool left = i % 2 == 0;
        const double y = random.range(-0.05, 0.6);
        limb(canvas, random, left ? -0.02 : 1.02, y,
             (left ? 0.0 : kPi) + random.range(-0.2, 0.5) * (left ? 1 : -1),
             random.range(0.25, 0.35) * p.size, 0.03, 6);
    }
}

// Leaves in clusters on short stalks: dark shapes with the light between them.
void drawLeaves(const Pattern& p, Canvas& canvas, Random& random) {
    const int clusters = 6 + 2 * p.count;
    const double size = 0.11 * p.size;
    for (int c = 0; c < clusters; ++c) {
        const double x = random.range(-0.05, 1.05), y = random.range(-0.05, 1.05);
        const double heading = random.range(0, 2 * kPi);
        const int leaves = random.integer(3, 6);
        for (int i = 0; i < leaves; ++i) {
            const double angle = heading + (i - leaves / 2.0) * 0.55 + random.range(-0.1, 0.1);
            const double length = size * random.range(0.7, 1.2);
            canvas.segment(x, y, x + std::cos(angle) * size * 0.3, y + std::sin(angle) * size * 0.3,
                           0.006, 0.004, 0.0);
            canvas.leaf(x + std::cos(angle) * size * 0.3, y + std::sin(angle) * size * 0.3, length,
                        length * random.range(0.35, 0.5), angle, 0.0);
        }
    }
}

// Stars of several sizes, lit on the dark.
void drawStars(const Pattern& p, Canvas& canvas, Random& random) {
    const int stars = int((10 + 3 * p.count) / (p.size * p.size));
    for (int i = 0; i < stars; ++i) {
        const double r = random.range(0.025, 0.06) * p.size;
        canvas.star(random.range(0.05, 0.95), random.range(0.05, 0.95), r, random.range(-0.3, 0.3),
                    1.0);
    }
}

std::vector<uint8_t> drawShapes(const char* label, const Pattern& p) {
    Random random(label);
    for (int i = 0; i < 8; ++i) random.next();  // past the numbers that chose the pattern
    Canvas canvas(p.square, p.family == Family::Stars ? 0.0 : 1.0);
    if (p.family == Family::Leaves)
        drawLeaves(p, canvas, random);
    else if (p.family == Family::Branches)
        drawBranches(p, canvas, random);
    else
        drawStars(p, canvas, random);
    std::vector<uint8_t> grey(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
            const bool outside = p.square && (u < 0.1 || u > 0.9 || v < 0.1 || v > 0.9);
            grey[size_t(y) * kSize + x] = outside ? 0 : uint8_t(std::lround(canvas.at(x, y) * 255));
        }
    return grey;
}

std::vector<uint8_t> draw(const char* label) {
    const Pattern p = patternFor(label);
    if (p.family == Family::Leaves || p.family == Family::Branches || p.family == Family::Stars)
        return drawShapes(label, p);
    std::unique_ptr<NoiseField> noise;
    if (p.family == Family::Breakup)
        noise = std::make_unique<NoiseField>(p.scale, p.scale, p.z);
    else if (p.family == Family::Soft)  // waves and water stretch sideways
        noise = std::make_unique<NoiseField>(p.scale / (p.kind == 0 ? 3.0 : 1.0), p.scale, p.z);
    else if (p.family == Family::Shape)  // the shape's rim
        noise = std::make_unique<NoiseField>(8, 8, p.z);
    std::vector<uint8_t> grey(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double w = value(p, noise.get(), (x + 0.5) / kSize, (y + 0.5) / kSize);
            grey[size_t(y) * kSize + x] = uint8_t(std::lround(std::clamp(w, 0.0, 1.0) * 255));
        }
    return grey;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& grey) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);  // quick: it runs in every build
        png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kSize; ++y)
            png_write_row(png, grey.data() + size_t(y) * kSize);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: patternArt OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<const light::PatternRow*> work;
    for (const light::PatternRow& row : light::kPatterns)
        if (row.file) work.push_back(&row);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        for (size_t i = next++; i < work.size(); i = next++)
            if (!writePng(folder + "/" + work[i]->file, draw(work[i]->label))) {
                std::fprintf(stderr, "patternArt: cannot write %s/%s\n", folder.c_str(),
                             work[i]->file);
                failed = true;
            }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    return failed ? 1 : 0;
}
