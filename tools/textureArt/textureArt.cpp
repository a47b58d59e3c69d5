// Makes Diffusion's texture pictures: textureArt OUTPUT_FOLDER.
//
// One greyscale 512 x 512 JPEG per file of the texture catalogue, each a structure that fits its
// name: Perlin noise for clouds, stone, moss, lichen and concrete; cells for pebbles, mosaic,
// tiles, shells, cracks, termites and bubbles; noisy stripes for wood, strata and brushed metal;
// grids for glass bricks and windows. Every picture is stretched to the full tonal range. The
// same build writes the same bytes: the noise is the reference permutation, the cells come from
// an integer hash, and the pictures are independent of the threads that draw them.

// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "effectkit/perlinNoise.h"
#include "effects/textureCatalogue.h"

namespace {

// Each picture is kSize by kSize pixels. kSize also sets the per-pixel resolution of the speckle
// hash in stone_speckled.
constexpr int kSize = 512;
constexpr double kPi = 3.14159265358979323846;

// A single noise object is shared read-only by all the worker threads.
const PerlinNoise kPerlin;

// Noise of one seed: every seed reads its own slice of the noise volume.
double noise(double x, double y, int seed) {
    // Each seed reads a different depth of the 3-D noise, spaced 1.618 apart: seed 3 reads depth
    // 5.224.
    return kPerlin.noise(x, y, seed * 1.618 + 0.37);
}

// Sums octaves, doubling frequency and multiplying amplitude by gain each time. Octave i uses seed
// + i, so fbm(…, 6, 10) reads seeds 10 to 15. The sum is not normalised; draw stretches each
// picture to full range afterwards.
double fbm(double x, double y, int octaves, int seed, double gain = 0.5) {
    double sum = 0, amplitude = 1, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(x * frequency, y * frequency, seed + i);
        amplitude *= gain;
        frequency *= 2.0;
    }
    return sum;
}

// Like fbm with gain 0.5, but sums absolute values. The result is never negative and forms sharp
// creases where the noise crosses zero.
double turbulence(double x, double y, int octaves, int seed) {
    double sum = 0, amplitude = 1, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * std::fabs(noise(x * frequency, y * frequency, seed + i));
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return sum;
}

// Mixes three integers through multiplications and xor-shifts. Unsigned overflow wraps by the
// language rules, so the same inputs give the same hash on every run and thread.
uint32_t hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double unitHash(uint32_t a, uint32_t b, uint32_t c) {
    // Keeps the top 24 bits and divides by 2^24, giving a value in [0, 1) that a double holds
    // exactly. The largest hash, 0xFFFFFFFF, gives 16777215 / 16777216.
    return double(hash(a, b, c) >> 8) / double(1u << 24);
}

// The nearest and second nearest of the jittered points, one per unit cell.
struct Cells {
    // Both distances start far out of range, so the first candidate point always becomes the
    // nearest.
    double f1 = 1e9, f2 = 1e9;  // distances
    uint32_t id = 0;            // hash of the nearest point's cell
    double dx = 0, dy = 0;      // from the nearest point
};

// Each unit cell holds one point, moved from the cell centre by up to jitter / 2 on each axis.
// With jitter 0.9, points lie between 0.05 and 0.95 inside their cell. Only the 3 x 3 cells around
// (x, y) are searched.
Cells cells(double x, double y, int seed, double jitter = 0.9) {
    Cells c;
    // floor, not truncation, so that negative coordinates (possible after a noise warp) land in
    // the right cell.
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    for (int j = cy - 1; j <= cy + 1; ++j)
        for (int i = cx - 1; i <= cx + 1; ++i) {
            // Negative cell indices wrap to large unsigned values, which still hash consistently.
            const uint32_t ui = uint32_t(i), uj = uint32_t(j), us = uint32_t(seed);
            const double px = i + 0.5 + jitter * (unitHash(ui, uj, us) - 0.5);
            // The y offset uses a different third input from the x offset, so the two offsets are
            // not the same number.
            const double py = j + 0.5 + jitter * (unitHash(ui, uj, us + 977u) - 0.5);
            const double d = std::hypot(x - px, y - py);
            // A new nearest point pushes the old nearest down to second place. A point that falls
            // between the two replaces only f2.
            if (d < c.f1) {
                c.f2 = c.f1;
                c.f1 = d;
                // The id comes from a third hash stream, so cell brightness does not follow the
                // point's position.
                c.id = hash(ui, uj, us + 31u);
                c.dx = x - px;
                c.dy = y - py;
            } else if (d < c.f2) {
                c.f2 = d;
            }
        }
    return c;
}

// Turns a cell id into [0, 1) on the same scale as unitHash.
double idUnit(uint32_t id) {
    return double(id >> 8) / double(1u << 24);
}

// A clamped Hermite ramp: for a = 0, b = 0.2 and x = 0.1, t = 0.5 gives 0.5. When a > b, as in
// stone_concrete2, the ramp runs the other way: 1 below b and 0 above a.
double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Distance to the nearest line of a grid of `n` cells per side, in cell units (0..0.5).
double gridDistance(double u, double n) {
    // f is the fractional part of u * n. For u = 0.3 and n = 6, u * n = 1.8, f = 0.8, and the
    // distance is 0.2.
    const double f = u * n - std::floor(u * n);
    return std::min(f, 1.0 - f);
}

// A bevelled block: 0 on the joint, rising to 1 inside over `bevel` cell units.
double bevel(double u, double v, double nx, double ny, double joint, double bevelWidth) {
    // Takes the smaller of the two axis distances, so joints run both across and down.
    const double d = std::min(gridDistance(u, nx), gridDistance(v, ny));
    return smoothstep(joint, joint + bevelWidth, d);
}

// Wood grain along v: rings bent by noise.
double grain(double u, double v, double rings, int seed, double bend = 1.5) {
    // The sine runs over u, so the rings form stripes along v. The noise warp is stretched along v
    // (scale 0.7 against 3) and scaled by bend so the rings waver.
    const double w = fbm(u * 3, v * 0.7, 4, seed) * bend;
    return 0.5 + 0.5 * std::sin((u * rings + w * rings * 0.15) * 2 * kPi);
}

// value receives pixel-centre coordinates in (0, 1) and may return any range, because draw
// rescales the result.
struct Recipe {
    const char* file;
    std::function<double(double u, double v)> value;
};

// clang-format off
const std::vector<Recipe>& recipes() {
    // The static list is built once on first use. main first calls it through recipeFor, before
    // any worker thread starts.
    static const std::vector<Recipe> list = {
        {"ceramic_pot.jpg", [](double u, double v) {
             return fbm(u * 3, v * 3, 4, 1) + 0.35 * fbm(u * 48, v * 48, 2, 2) +
                    0.4 * std::sin((v + 0.05 * fbm(u * 2, v * 2, 2, 3)) * 14 * kPi); }},
        {"ceramic_tiles.jpg", [](double u, double v) {
             const double tile = bevel(u, v, 6, 6, 0.02, 0.06);
             // uint32_t(u * 6) is the tile's column, 0..5, so each tile gets its own brightness
             // between 0.8 and 1.
             return tile * (0.8 + 0.2 * unitHash(uint32_t(u * 6), uint32_t(v * 6), 5)) +
                    0.08 * fbm(u * 20, v * 20, 3, 4); }},
        {"clouds.jpg", [](double u, double v) { return fbm(u * 3, v * 3, 6, 10); }},
        {"fur_donkey.jpg", [](double u, double v) {
             const double bend = 0.3 * fbm(u * 2, v * 2, 3, 12);
             return fbm(u * 90 + bend * 20, v * 5, 3, 11) + 0.5 * fbm(u * 4, v * 4, 3, 13); }},
        {"glass.jpg", [](double u, double v) {
             const double w = fbm(u * 2.5, v * 2.5, 4, 20);
             return std::sin((u + v + 0.25 * w) * 9 * kPi) * 0.6 + w; }},
        {"glass_brick.jpg", [](double u, double v) {
             const double block = bevel(u, v, 4, 4, 0.03, 0.2);
             const double waves = std::sin((std::fmod(u * 4, 1.0) * 3 + fbm(u * 6, v * 6, 2, 21)) * 2 * kPi);
             return block * (0.7 + 0.3 * waves); }},
        {"glass_square.jpg", [](double u, double v) {
             return bevel(u, v, 8, 8, 0.04, 0.25) * (0.8 + 0.2 * fbm(u * 10, v * 10, 3, 22)); }},
        {"glass_window.jpg", [](double u, double v) {
             const double frame = bevel(u, v, 3, 4, 0.04, 0.02);
             const double pane = 0.6 + 0.4 * (std::fmod(u * 3, 1.0) * 0.6 + (1 - std::fmod(v * 4, 1.0)) * 0.4);
             return frame * (pane + 0.1 * fbm(u * 8, v * 8, 3, 23)); }},
        {"material_leather.jpg", [](double u, double v) {
             const Cells c = cells(u * 40, v * 40, 30);
             return smoothstep(0.0, 0.25, c.f2 - c.f1) + 0.3 * fbm(u * 6, v * 6, 3, 31); }},
        {"material_pattern.jpg", [](double u, double v) {
             const double warp = std::sin(u * 64 * kPi), weft = std::sin(v * 64 * kPi);
             // A 32 x 32 checkerboard picks whether the warp or the weft sine shows in each
             // square.
             const bool over = (int(u * 32) + int(v * 32)) % 2 == 0;
             return (over ? warp : weft) * 0.5 + 0.15 * fbm(u * 30, v * 30, 2, 32); }},
        {"metal_dirty.jpg", [](double u, double v) {
             return 0.6 * fbm(u * 5, v * 5, 5, 40) - 0.8 * smoothstep(0.2, 0.5, turbulence(u * 3, v * 3, 4, 41)) +
                    0.2 * fbm(u * 120, v * 4, 2, 42); }},
        {"metal_fatigued.jpg", [](double u, double v) {
             const Cells c = cells(u * 7 + 0.3 * fbm(u * 8, v * 8, 2, 51), v * 7, 50);
             return 0.4 * fbm(u * 150, v * 3, 2, 52) + smoothstep(0.0, 0.06, c.f2 - c.f1) +
                    0.3 * fbm(u * 4, v * 4, 3, 53); }},
        {"metal_guaze.jpg", [](double u, double v) {
             const double wire = std::min(gridDistance(u, 48), gridDistance(v, 48));
             return smoothstep(0.08, 0.22, wire) * 0.8 + 0.2 * fbm(u * 5, v * 5, 2, 60); }},
        {"metal_paint1.jpg", [](double u, double v) {
             const double chips = smoothstep(0.15, 0.3, fbm(u * 6, v * 6, 5, 70));
             return 0.75 * (1 - chips) + chips * 0.3 * fbm(u * 80, v * 2, 2, 71) +
                    0.1 * fbm(u * 30, v * 30, 2, 72); }},
        {"metal_paint2.jpg", [](double u, double v) {
             const Cells c = cells(u * 14, v * 14, 80);
             // Flakes whose id is above 0.7 are dark (0.2); the rest are light (0.8).
             const double flake = idUnit(c.id) > 0.7 ? 0.2 : 0.8;
             return flake + 0.2 * smoothstep(0.0, 0.1, c.f2 - c.f1) + 0.15 * fbm(u * 40, v * 40, 2, 81); }},
        {"metal_reflective.jpg", [](double u, double v) {
             return std::sin((v * 1.5 + 0.2 * fbm(u * 2, v * 2, 3, 90)) * 2 * kPi) +
                    0.08 * fbm(u * 200, v * 2, 2, 91); }},
        {"metal_rust1.jpg", [](double u, double v) {
             return turbulence(u * 4, v * 4, 6, 100) + 0.3 * fbm(u * 60, v * 60, 2, 101); }},
        {"metal_rust2.jpg", [](double u, double v) {
             const double blotch = smoothstep(-0.1, 0.2, fbm(u * 5, v * 5, 5, 110));
             return blotch * (0.5 + turbulence(u * 16, v * 16, 3, 111)) + (1 - blotch) * 0.9 +
                    0.05 * fbm(u * 200, v * 3, 1, 112); }},
        {"metal_saucepan.jpg", [](double u, double v) {
             // Polar coordinates about the centre: the r term draws fine concentric rings, bent by
             // noise along the angle.
             const double x = u - 0.5, y = v - 0.5, r = std::hypot(x, y), a = std::atan2(y, x);
             return std::sin(r * 180 * kPi + 3 * noise(a * 8, r * 4, 120)) * 0.3 +
                    0.5 * std::cos(a * 2) * (1 - r) + 0.2 * fbm(r * 300, a, 2, 121); }},
        {"metal_streaked.jpg", [](double u, double v) {
             return fbm(u * 80, v * 3, 4, 130) + 0.4 * fbm(u * 4, v * 4, 3, 131); }},
        {"metal_worn.jpg", [](double u, double v) {
             // The 0.2 power lifts most values close to 1, so scratch is low only in thin bands
             // where the noise is near zero.
             const double scratch = std::pow(std::fabs(noise(u * 6 + v * 30, v * 200, 142)), 0.2);
             return 0.6 * fbm(u * 2, v * 160, 2, 140) + 0.5 * fbm(u * 3, v * 3, 4, 141) - 0.3 * (1 - scratch); }},
        {"paint_splodge.jpg", [](double u, double v) {
             return smoothstep(0.0, 0.08, fbm(u * 4, v * 4, 5, 150)) + 0.15 * fbm(u * 50, v * 50, 2, 151); }},
        {"pattern1.jpg", [](double u, double v) {
             return std::sin((u + v) * 24 * kPi) * std::sin((u - v) * 24 * kPi); }},
        {"pattern2.jpg", [](double u, double v) {
             const double x = std::fmod(u * 8, 1.0) - 0.5, y = std::fmod(v * 8, 1.0) - 0.5;
             return std::cos(std::hypot(x, y) * 6 * kPi); }},
        {"pattern3.jpg", [](double u, double v) {
             const double d = std::fabs(std::fmod(u * 10, 1.0) - 0.5) + std::fabs(std::fmod(v * 10, 1.0) - 0.5);
             return smoothstep(0.3, 0.45, d) + 0.3 * std::sin(d * 8 * kPi); }},
        {"plastic.jpg", [](double u, double v) {
             return fbm(u * 2, v * 2, 3, 160) + 0.15 * fbm(u * 100, v * 100, 1, 161); }},
        {"stone_concrete1.jpg", [](double u, double v) {
             const Cells pit = cells(u * 60, v * 60, 171, 1.0);
             // The comparison acts as 0 or 1, so only pits whose cell id is above 0.6 are
             // darkened.
             return fbm(u * 8, v * 8, 6, 170) - 0.6 * (1 - smoothstep(0.05, 0.15, pit.f1)) *
                                                    (idUnit(pit.id) > 0.6); }},
        {"stone_concrete2.jpg", [](double u, double v) {
             const Cells stone = cells(u * 25, v * 25, 181);
             // The reversed ramp is 1 within 0.2 of a point and 0 beyond 0.35, giving each cell a
             // round stone of its own brightness.
             return 0.7 * fbm(u * 10, v * 10, 5, 180) + 0.4 * idUnit(stone.id) * smoothstep(0.35, 0.2, stone.f1); }},
        {"stone_granite.jpg", [](double u, double v) {
             const Cells grainCell = cells(u * 90, v * 90, 191);
             return 0.5 * fbm(u * 6, v * 6, 4, 190) + idUnit(grainCell.id) + 0.3 * fbm(u * 120, v * 120, 2, 192); }},
        {"stone_lichen.jpg", [](double u, double v) {
             const double patch = smoothstep(0.05, 0.25, fbm(u * 5, v * 5, 6, 200));
             return 0.5 * fbm(u * 12, v * 12, 4, 201) + patch * (0.6 + 0.4 * turbulence(u * 40, v * 40, 3, 202)); }},
        {"stone_marble.jpg", [](double u, double v) {
             return std::sin((u * 3 + v * 2 + 1.2 * turbulence(u * 3, v * 3, 5, 210)) * 2 * kPi); }},
        {"stone_mosaic.jpg", [](double u, double v) {
             const Cells c = cells(u * 18, v * 18, 220, 0.7);
             return smoothstep(0.04, 0.12, c.f2 - c.f1) * (0.4 + 0.6 * idUnit(c.id)) +
                    0.1 * fbm(u * 60, v * 60, 2, 221); }},
        {"stone_moss.jpg", [](double u, double v) {
             const double moss = smoothstep(-0.15, 0.15, fbm(u * 4, v * 4, 5, 230));
             return moss * (0.5 + 0.5 * fbm(u * 90, v * 90, 3, 231)) + (1 - moss) * 0.4 * fbm(u * 10, v * 10, 4, 232); }},
        {"stone_pebbles1.jpg", [](double u, double v) {
             const Cells c = cells(u * 10, v * 10, 240);
             return smoothstep(0.0, 0.2, c.f2 - c.f1) * (0.5 + 0.5 * idUnit(c.id)) * (1 - 0.8 * c.f1); }},
        {"stone_pebbles2.jpg", [](double u, double v) {
             const Cells c = cells(u * 16, v * 16, 250);
             return smoothstep(0.0, 0.3, c.f2 - c.f1) * (0.3 + 0.7 * idUnit(c.id)) + 0.1 * fbm(u * 80, v * 80, 2, 251); }},
        {"stone_pebbles3.jpg", [](double u, double v) {
             const Cells c = cells(u * 6, v * 6, 260);
             return smoothstep(0.0, 0.15, c.f2 - c.f1) * (1.0 - c.f1 + 0.2 * fbm(u * 40, v * 40, 3, 261)); }},
        {"stone_shells.jpg", [](double u, double v) {
             const Cells c = cells(u * 8, v * 8, 270);
             const double a = std::atan2(c.dy, c.dx);
             return smoothstep(0.0, 0.1, c.f2 - c.f1) * (0.5 + 0.5 * std::sin(c.f1 * 40 + a * 3 * idUnit(c.id))); }},
        {"stone_slate.jpg", [](double u, double v) {
             return 0.7 * fbm(u * 2, v * 30 + 2 * fbm(u * 2, v * 2, 2, 281), 4, 280) + 0.3 * fbm(u * 8, v * 8, 3, 282); }},
        {"stone_speckled.jpg", [](double u, double v) {
             // u * kSize gives the pixel column: u = (x + 0.5) / 512 gives x. Each speck is
             // therefore a single pixel, chosen per pixel by the hash.
             const double speck = unitHash(uint32_t(u * kSize), uint32_t(v * kSize), 290) > 0.93 ? -0.8 : 0.0;
             return 0.6 * fbm(u * 6, v * 6, 5, 291) + speck + 0.3 * idUnit(cells(u * 70, v * 70, 292).id); }},
        {"stone_strata.jpg", [](double u, double v) {
             const double layers = v * 14 + 1.5 * fbm(u * 3, v * 3, 4, 300);
             return std::sin(layers * 2 * kPi) + 0.6 * std::sin(layers * 5.3) + 0.3 * fbm(u * 40, v * 6, 2, 301); }},
        {"stone_wet_slate.jpg", [](double u, double v) {
             const double slate = 0.7 * fbm(u * 2, v * 24 + 2 * fbm(u * 2, v * 2, 2, 311), 4, 310);
             return slate + 1.2 * std::pow(std::max(0.0, fbm(u * 5, v * 5, 4, 312)), 2.0); }},
        {"termite_colony.jpg", [](double u, double v) {
             const Cells c = cells(u * 14 + 0.4 * fbm(u * 6, v * 6, 2, 321), v * 14, 320);
             return 1 - smoothstep(0.0, 0.12, c.f2 - c.f1) + 0.3 * turbulence(u * 30, v * 30, 2, 322); }},
        {"water_bubbly.jpg", [](double u, double v) {
             const Cells c = cells(u * 9, v * 9, 330, 0.6);
             const double r = 0.2 + 0.2 * idUnit(c.id);
             return (c.f1 < r ? smoothstep(r * 0.6, r, c.f1) : 0.0) + 0.3 * fbm(u * 3, v * 3, 3, 331); }},
        {"water_bubbly2.jpg", [](double u, double v) {
             const Cells c = cells(u * 16, v * 16, 340, 0.7);
             const double r = 0.15 + 0.25 * idUnit(c.id);
             const double rim = c.f1 < r ? smoothstep(r * 0.7, r * 0.95, c.f1) : 0.0;
             // A highlight is drawn only in the inner 40% of a bubble, centred 0.3 r up and to the
             // left of the bubble's point.
             return rim + 0.5 * (c.f1 < r * 0.4) * smoothstep(r * 0.4, 0.0, std::hypot(c.dx + r * 0.3, c.dy + r * 0.3)); }},
        {"wood_bark1.jpg", [](double u, double v) {
             // 1 - |fbm| peaks where the noise crosses zero; cubing it narrows those peaks into
             // ridges.
             const double ridge = 1 - std::fabs(fbm(u * 14, v * 2, 4, 350));
             return std::pow(ridge, 3) + 0.2 * fbm(u * 60, v * 10, 2, 351); }},
        {"wood_bark2.jpg", [](double u, double v) {
             const Cells c = cells(u * 9, v * 2.5, 360);
             return smoothstep(0.0, 0.2, c.f2 - c.f1) * (0.6 + 0.4 * fbm(u * 40, v * 6, 3, 361)); }},
        {"wood_bark3.jpg", [](double u, double v) {
             return turbulence(u * 10, v * 1.5, 5, 370) + 0.3 * grain(u, v, 30, 371); }},
        {"wood_broom.jpg", [](double u, double v) {
             return fbm(u * 160, v * 2 + 0.3 * fbm(u * 3, v * 3, 2, 381), 3, 380) + 0.3 * fbm(u * 3, v * 3, 3, 382); }},
        {"wood_cracked.jpg", [](double u, double v) {
             const Cells c = cells(u * 5 + 0.3 * fbm(u * 10, v * 10, 3, 391), v * 3, 390);
             return grain(u, v, 18, 392) * smoothstep(0.0, 0.05, c.f2 - c.f1); }},
        {"wood_fragmented.jpg", [](double u, double v) {
             const Cells c = cells(u * 6, v * 6, 400, 0.8);
             // The per-cell shift moves where each fragment samples its grain and sets its ring
             // count between 12 and 22, so neighbouring fragments do not line up.
             const double shift = idUnit(c.id);
             return grain(u + shift, v + shift * 0.5, 12 + 10 * shift, 401) *
                    smoothstep(0.0, 0.08, c.f2 - c.f1); }},
    };
    return list;
}
// clang-format on

// The field stretched to 0..255.
std::vector<uint8_t> draw(const Recipe& recipe) {
    // The field is row-major, with y as the row, matching the scanline order that writeJpeg reads.
    std::vector<double> field(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            field[size_t(y) * kSize + x] = recipe.value((x + 0.5) / kSize, (y + 0.5) / kSize);
    // Stretches the lowest value to 0 and the highest to 255. With lo -0.5 and hi 1.5, a value of
    // 0.5 becomes 127.5, which rounds to 128.
    const auto [lo, hi] = std::minmax_element(field.begin(), field.end());
    // A flat field would divide by zero, so its span is taken as 1 and every pixel becomes 0.
    const double low = *lo, span = *hi - *lo > 1e-12 ? *hi - *lo : 1.0;
    std::vector<uint8_t> grey(field.size());
    for (size_t i = 0; i < field.size(); ++i)
        grey[i] = uint8_t(std::lround((field[i] - low) / span * 255.0));
    return grey;
}

bool writeJpeg(const std::string& path, const std::vector<uint8_t>& grey) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // libjpeg's standard error manager ends the program on a fatal error, so only the file open
    // and close failures return false here.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = kSize;
    info.image_height = kSize;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Row pointers are computed from next_scanline, one row per call. The const_cast is there
        // because libjpeg's row type is not const.
        JSAMPROW row = const_cast<JSAMPROW>(grey.data() + size_t(info.next_scanline) * kSize);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The close result is returned because buffered writes can first fail when the file is closed.
    return std::fclose(file) == 0;
}

// Linear search by exact file name; returns nullptr when no recipe has that name.
const Recipe* recipeFor(const char* file) {
    for (const Recipe& r : recipes())
        if (std::strcmp(r.file, file) == 0) return &r;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: textureArt OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<const Recipe*> work;
    // Rows with no file are skipped. Any other row without a recipe stops the program before a
    // single picture is written.
    for (const diffusion::TextureRow& row : diffusion::kTextures) {
        if (!row.file) continue;
        const Recipe* recipe = recipeFor(row.file);
        if (!recipe) {
            std::fprintf(stderr, "textureArt: no recipe for %s\n", row.file);
            return 1;
        }
        work.push_back(recipe);
    }
    // Workers share one counter: each post-increment hands out a distinct index, so every picture
    // is drawn exactly once, by whichever thread takes it.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        for (size_t i = next++; i < work.size(); i = next++)
            if (!writeJpeg(folder + "/" + work[i]->file, draw(*work[i]))) {
                std::fprintf(stderr, "textureArt: cannot write %s/%s\n", folder.c_str(),
                             work[i]->file);
                // A failure is recorded but does not stop the other pictures; it only changes the
                // exit status.
                failed = true;
            }
    };
    // hardware_concurrency may report 0, which the clamp raises to 1. The count is also capped at
    // 4.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    // Starts threads - 1 helpers; the main thread then works as the last worker before joining
    // them.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    return failed ? 1 : 0;
}
