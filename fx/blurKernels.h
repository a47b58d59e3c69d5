#pragma once

// The inner loops of the box and Gaussian blurs, each built twice: for any x86-64 processor and
// for processors with AVX2, chosen at run time. Both builds give the same results bit for bit.

#include <cstddef>
#include <cstdint>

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
    int shift = 0;          // 23: 32-bit sums and reciprocal; 47: 64-bit
    bool identity = false;  // lines too short for a window are left as they are

    // radius: the half radius; bytesPerSample 1 or 2.
    static BoxLine make(float radius, int length, int bytesPerSample);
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
};

// The kernels for this processor, or the portable ones while those are forced.
const Kernels& kernels();
// Forces the portable kernels (true) or returns to the choice by processor (false). Tests use it
// to compare both builds; not for use while a blur runs.
void forcePortable(bool on);
// Whether this processor runs the AVX2 build.
bool wideAvailable();

}  // namespace fx::blurkernels
