// Draws Light's projector patterns: patternArt OUTPUT_FOLDER.
//
// One 8-bit greyscale 512 x 512 PNG per file of the pattern catalogue, white where light passes.
// The content follows the words of the row's label: breakups, foliage, leaves and trees are
// thresholded multi-octave noise; windows, blinds, bars, fences and grilles are rectangles and
// bars; clouds, water, smoke and waves are soft noise; stars, bursts, spirals, beams and spots are
// rays, discs and spirals; dots, beads and rings are arrays of discs; everything else (words,
// pictures) is a generic shape. "Sq" squares a pattern off, "Xl" enlarges it, and every label
// seeds its own variation, so numbered variants differ. The same build writes the same bytes:
// the noise is the reference permutation, the seeds come from an integer hash of the label, and
// the pictures do not depend on the threads that draw them.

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

bool hasWord(const std::string& label, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (label.find(w) != std::string::npos) return true;
    return false;
}

enum class Family { Breakup, Bars, Soft, Rays, Discs, Shape };

Family familyOf(const std::string& l) {
    if (hasWord(l, {"cloud", "water", "smoke", "wave", "fire", "flame", "rain", "fog", "mist",
                    "ripple", "reflection", "shimmer", "sky", "moon", "sea", "ocean", "aurora"}))
        return Family::Soft;
    if (hasWord(l, {"breakup", "brkup", "brickup", "foliage", "leaves", "leaf", "tree", "branch",
                    "bramble", "shrub", "jungle", "bamboo", "vine", "grass", "blossom", "flower",
                    "floral", "pebble", "sponge", "pasta", "tangle", "moonscape", "forest",
                    "woods", "ivy", "palm", "fern"}))
        return Family::Breakup;
    if (hasWord(l, {"window", "wndw", "blind", "bar", "fence", "grill", "gate", "door",
                    "shutter", "grid", "plaid", "checker", "column", "brick", "city", "skyline",
                    "quilt", "square", "rectangle", "argyle", "flagstone", "alley", "shade",
                    "curtain", "stripe", "lattice", "lines", "linear", "corrugated", "ladder",
                    "wood", "diamond", "construction", "cross"}))
        return Family::Bars;
    if (hasWord(l, {"star", "burst", "spiral", "whirl", "twister", "pinwheel", "beam", "spot",
                    "cone", "fan", "ray", "wedge", "tunnel", "sun", "swirl", "vortex", "focus",
                    "radial", "degrees", "triangle", "vignette"}))
        return Family::Rays;
    if (hasWord(l, {"dot", "bead", "ring", "circle", "bubble", "holer", "ellipse", "balloon",
                    "disc", "disk", "pool", "polka", "hole", "crescent"}))
        return Family::Discs;
    return Family::Shape;
}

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
    double shape[12];      // generic shape radii
};

Pattern patternFor(const char* label) {
    std::string l(label);
    for (char& c : l) c = char(std::tolower(uint8_t(c)));
    Random random(label);
    Pattern p{};
    p.family = familyOf(l);
    p.z = random.range(0, 200);
    const bool large = hasWord(l, {"large", "giant", "big", "xl"});
    const bool small = hasWord(l, {"small", "miniature", "fine", "delicate", "slender", "thin"});
    p.scale = random.range(3.0, 6.0) * (large ? 0.5 : 1.0) * (small ? 1.8 : 1.0);
    p.threshold = random.range(-0.12, 0.12);
    p.angle = random.range(-0.4, 0.4);
    p.count = random.integer(3, 12);
    p.countY = random.integer(2, 8);
    p.width = random.range(0.2, 0.6);
    p.kind = random.integer(0, 3);
    p.cx = 0.5 + random.range(-0.1, 0.1);
    p.cy = 0.5 + random.range(-0.1, 0.1);
    p.square = l.size() > 3 && l.compare(l.size() - 3, 3, " sq") == 0;
    for (double& r : p.shape) r = random.range(0.18, 0.42);
    // Words that fix the sub-kind.
    if (p.family == Family::Bars) {
        if (hasWord(l, {"blind", "shade", "shutter", "corrugated", "linear", "lines"})) p.kind = 0;
        else if (hasWord(l, {"bar", "fence", "column", "gate", "bamboo"})) p.kind = 1;
        else if (hasWord(l, {"skyline", "city", "alley"})) p.kind = 3;
        else if (hasWord(l, {"window", "wndw", "door", "grid", "grill", "plaid", "checker"}))
            p.kind = 2;
    }
    if (p.family == Family::Rays) {
        if (hasWord(l, {"spiral", "whirl", "twister", "pinwheel", "swirl", "vortex"})) p.kind = 1;
        else if (hasWord(l, {"spot", "cone", "focus", "vignette"})) p.kind = 2;
        else if (hasWord(l, {"tunnel"})) p.kind = 3;
        else p.kind = 0;
        p.count = random.integer(4, 16);
    }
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
    default: return shape(p, *noise, u, v);
    }
}

std::vector<uint8_t> draw(const char* label) {
    const Pattern p = patternFor(label);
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
