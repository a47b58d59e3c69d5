#pragma once

// The inner loops of the box and Gaussian blurs, each built twice: for any x86-64 processor and
// for processors with AVX2, chosen at run time. Both builds give the same results bit for bit.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/gaussKernel.h"

namespace fx::blurkernels {

// The box filter runs over blocks of independent lines laid out position by position:
// line g's sample at position i is in[i * kBoxLanes + g].
constexpr int kBoxLanes = 32;

// One box pass over lines of one length: the window and its fixed-point weights.
struct BoxLine {
    int length = 0;
    int a = 0;          // taps reach a samples either side; the outer ones weigh w
    uint32_t unit = 0;  // weight of an inner tap: 256 (8-bit) or 65536 (16-bit)
    uint32_t w = 0;     // weight of the two outer taps
    uint64_t full = 0;  // the whole window's weight
    uint64_t reciprocal = 0;
    uint64_t offset = 0;
    int shift = 0;            // 23: 32-bit sums and reciprocal; 47: 64-bit
    bool identity = false;    // lines too short for a window are left as they are
    bool narrowSums = false;  // 16-bit samples whose window sums fit 32 bits

    // radius: the half radius; bytesPerSample 1 or 2.
    static BoxLine make(float radius, int length, int bytesPerSample);
};

// The depth blur gives each pixel a kernel of its own. Where neighbouring pixels differ, it sums
// one pixel's four channels at a time as 16-bit products added in pairs. The line is laid out
// for that by position: position q holds kPairWords words, channels 0 .. 3 of pixels q and q + 1
// interleaved ((q, c), (q + 1, c)), then the same for pixels q + 2 and q + 3. Pixels outside the
// line read as 0. A 16-bit line is laid out twice, its high bytes and its low bytes.
constexpr int kPairWords = 16;
// Laid-out lines start this many positions before the line's first pixel, so that a group of
// taps may begin there (its taps before the line weigh pixels of 0).
constexpr int kPairFront = 4;

// A kernel laid out to match: for taps 4j .. 4j + 3, the words w[4j], w[4j + 1] four times, then
// w[4j + 2], w[4j + 3] four times; taps past the kernel's end weigh 0. The sums are exact while
// every weight fits 15 bits and 255 times the kernel's sum fits 31 (`fits`): all but the
// narrowest kernels, whose centre weighs more.
struct PairKernel {
    std::vector<int16_t> words;   // groups * kPairWords
    std::vector<int32_t> before;  // before[t]: the weight of taps 0 .. t - 1
    int groups = 0;
    int32_t sum = 0;
    bool centredFits = false;  // whether centred 16-bit sums stay below 2^31 (see layCentred)

    static bool fits(const GaussKernel& kernel);
    static PairKernel make(const GaussKernel& kernel);
};

// Lays out `length` pixels of four 8-bit or 16-bit channels: `pairs` (8-bit), or `high` and
// `low` (16-bit), each of (kPairFront + length) * kPairWords words.
void layPairs(const uint8_t* in, int length, int16_t* pairs);
void layPairs(const uint16_t* in, int length, int16_t* high, int16_t* low);
// A 16-bit line whose samples are all at most 2 * kPairCentre (full scale) is laid out once,
// centred: each sample less kPairCentre, so that it fits a signed word; pixels outside the line
// read as kPairCentre. The kernel's sum times kPairCentre must stay below 2^31.
constexpr int kPairCentre = 16384;
void layCentred(const uint16_t* in, int length, int16_t* pairs);

// The groups of taps of one pixel: `groups` groups from the laid-out position `at` (16-bit: the
// high bytes; `low` the low bytes) with the kernel's words from `weights`, added to `base` (the
// taps left out, by channel; 16-bit: `base` high bytes and `baseLow` low bytes), over `sum`.
struct PairSpan {
    const int16_t* at = nullptr;
    const int16_t* low = nullptr;
    const int16_t* weights = nullptr;
    int groups = 0;
    int32_t base[4] = {};
    int32_t baseLow[4] = {};
    int64_t whole[4] = {};  // centred: the taps left out, and kPairCentre times those summed
    int32_t sum = 1;
};

// Moves between rows of pixels and the box's lanes when 8-bit samples are blurred at 16-bit
// precision. Sample s of a row of n pixels of C channels (1 or 4) is channel s % C of pixel
// s / C, which sits in lanes[(s / C) * stride + s % C]; stride C is a plain row.
struct LaneMoves {
    // An 8-bit level on the 16-bit scale, rounded to the nearest (fx::widenedLevels()).
    void (*widen)(const uint8_t* in, int n, int C, ptrdiff_t stride, uint32_t* lanes);
    // 16-bit samples kept as their high and low bytes, joined.
    void (*join)(const uint8_t* high, const uint8_t* low, int n, int C, ptrdiff_t stride,
                 uint32_t* lanes);
    // A 16-bit sample's nearest 8-bit level (fx::nearestLevels()).
    void (*narrow)(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint8_t* out);
    // 16-bit samples into their high and low bytes.
    void (*split)(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint8_t* high,
                  uint8_t* low);
    // 16-bit samples as they are (the plain 16-bit box uses these too).
    void (*load16)(const uint16_t* in, int n, int C, ptrdiff_t stride, uint32_t* lanes);
    void (*store16)(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint16_t* out);
};

struct Kernels {
    const char* name;
    // kBoxLanes lines of line.length samples from `in` to `out`.
    void (*box)(const uint32_t* in, uint32_t* out, const BoxLine& line);
    // count outputs: out[n] = sum_t w[t] * p[n + t * tapStride] / sum, for t = 0 .. 2h.
    void (*gauss8)(const uint32_t* p, ptrdiff_t tapStride, int count, const GaussKernel& kernel,
                   uint8_t* out);
    void (*gauss16)(const uint32_t* p, ptrdiff_t tapStride, int count, const GaussKernel& kernel,
                    uint16_t* out);
    void (*gaussFloat)(const float* p, ptrdiff_t tapStride, int count, const GaussKernel& kernel,
                       float* out);
    // One pixel of four channels: out[c] = (base[c] + sum of the span's products) / sum.
    void (*pair8)(const PairSpan& span, uint8_t* out);
    void (*pair16)(const PairSpan& span, uint16_t* out);
    // A centred 16-bit line: out[c] = (whole[c] + sum of the span's products) / sum.
    void (*pairCentred)(const PairSpan& span, uint16_t* out);
    LaneMoves lanes;
};

// The kernels for this processor, or the portable ones while those are forced.
const Kernels& kernels();
// Forces the portable kernels (true) or returns to the choice by processor (false). Tests use it
// to compare both builds; not for use while a blur runs.
void forcePortable(bool on);
// Whether this processor runs the AVX2 build.
bool wideAvailable();
// Whether the AVX2 builds are the ones to run: available and not forced off. Other inner loops
// built twice follow the same choice, so that one switch compares both builds everywhere.
bool widePreferred();

}  // namespace fx::blurkernels
