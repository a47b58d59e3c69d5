#include "fx/blurKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "fx/cpuFeatures.h"
#include "fx/levelTables.h"

#include <immintrin.h>

// The loops are written once, as always-inline templates over GCC's portable vector types, and
// compiled into a baseline function and an AVX2 function. Only these wrappers carry a target
// attribute, so no shared inline code is ever compiled for AVX2 alone.
#define VX_INLINE inline __attribute__((always_inline))
#define VX_WIDE __attribute__((target("avx2")))

// The vector helpers are always inlined, so the argument-passing ABI of 32-byte vectors that
// this warns about never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fx::blurkernels {

namespace {

typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef float f32x8 __attribute__((vector_size(32)));
typedef uint8_t u8x8 __attribute__((vector_size(8)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));

VX_INLINE u32x8 load8(const uint32_t* p) {
    u32x8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

VX_INLINE f32x8 load8(const float* p) {
    f32x8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Exact truncating division of eight 32-bit sums by one divisor below 2^31: a single-precision
// estimate is within one of the quotient, and one integer step in each direction corrects it.
VX_INLINE u32x8 divide(u32x8 s, uint32_t d, float twoOverD) {
    const i32x8 half = (i32x8)(s >> 1);
    i32x8 q = __builtin_convertvector(__builtin_convertvector(half, f32x8) * twoOverD, i32x8);
    const i32x8 r = (i32x8)(s - (u32x8)q * d);
    const i32x8 di = i32x8{} + int32_t(d);
    q = q - (r >= di) + (r < 0);
    return (u32x8)q;
}

VX_INLINE void store8(uint8_t* out, u32x8 q) {
    const u8x8 v = __builtin_convertvector(q, u8x8);
    std::memcpy(out, &v, sizeof v);
}

VX_INLINE void store8(uint16_t* out, u32x8 q) {
    const u16x8 v = __builtin_convertvector(q, u16x8);
    std::memcpy(out, &v, sizeof v);
}

// Integer samples: the kernel is symmetric, so the two taps of a pair share one multiply.
// Each output is its own lane: no sum is ever split across lanes.
template <class T>
VX_INLINE void gaussIntImpl(const uint32_t* p, ptrdiff_t ts, int count, const GaussKernel& k,
                            T* out) {
    const int h = k.half();
    const int32_t* w = k.weights.data();
    const uint32_t d = uint32_t(k.sum);
    const float twoOverD = 2.0f / float(d);
    const uint32_t wc = uint32_t(w[h]);
    int n = 0;
    for (; n + 64 <= count; n += 64) {
        u32x8 acc[8];
        const uint32_t* c = p + n + ptrdiff_t(h) * ts;
#pragma GCC unroll 8
        for (int v = 0; v < 8; ++v) acc[v] = load8(c + 8 * v) * wc;
        for (int t = 0; t < h; ++t) {
            const uint32_t wt = uint32_t(w[t]);
            const uint32_t* x0 = p + n + ptrdiff_t(t) * ts;
            const uint32_t* x1 = p + n + ptrdiff_t(2 * h - t) * ts;
#pragma GCC unroll 8
            for (int v = 0; v < 8; ++v) acc[v] += (load8(x0 + 8 * v) + load8(x1 + 8 * v)) * wt;
        }
#pragma GCC unroll 8
        for (int v = 0; v < 8; ++v) store8(out + n + 8 * v, divide(acc[v], d, twoOverD));
    }
    for (; n + 8 <= count; n += 8) {
        u32x8 acc = load8(p + n + ptrdiff_t(h) * ts) * wc;
        for (int t = 0; t < h; ++t)
            acc += (load8(p + n + ptrdiff_t(t) * ts) + load8(p + n + ptrdiff_t(2 * h - t) * ts)) *
                   uint32_t(w[t]);
        store8(out + n, divide(acc, d, twoOverD));
    }
    for (; n < count; ++n) {
        uint32_t acc = p[n + ptrdiff_t(h) * ts] * wc;
        for (int t = 0; t < h; ++t)
            acc += (p[n + ptrdiff_t(t) * ts] + p[n + ptrdiff_t(2 * h - t) * ts]) * uint32_t(w[t]);
        out[n] = T(acc / d);
    }
}

// Float samples: every lane sums its taps in order, as a plain loop would, so that rounding is
// the same in every build.
VX_INLINE void gaussFloatImpl(const float* p, ptrdiff_t ts, int count, const GaussKernel& k,
                              float* out) {
    const int taps = int(k.weights.size());
    const int32_t* w = k.weights.data();
    const float d = float(k.sum);
    int n = 0;
    for (; n + 32 <= count; n += 32) {
        f32x8 acc[4] = {};
        for (int t = 0; t < taps; ++t) {
            const float wt = float(w[t]);
            const float* x = p + n + ptrdiff_t(t) * ts;
#pragma GCC unroll 4
            for (int v = 0; v < 4; ++v) acc[v] += load8(x + 8 * v) * wt;
        }
#pragma GCC unroll 4
        for (int v = 0; v < 4; ++v) {
            const f32x8 q = acc[v] / d;
            std::memcpy(out + n + 8 * v, &q, sizeof q);
        }
    }
    for (; n < count; ++n) {
        float acc = 0.0f;
        for (int t = 0; t < taps; ++t) acc += float(w[t]) * p[n + ptrdiff_t(t) * ts];
        out[n] = acc / d;
    }
}

// Output i of a box line near its ends: the window is cut, and the divisor shrinks with it. The
// sums (in Acc) stay below 2^53, so the double quotient truncates to the exact integer quotient.
template <class Acc, class Inner>
VX_INLINE void boxEnd(const Inner* inner, const uint32_t* o1, const uint32_t* o2, uint32_t* o,
                      int i, const BoxLine& b) {
    const int L = b.length, a = b.a;
    const Acc unit = b.unit, w = b.w;
    const int innerCount = std::min(i + a - 1, L - 1) - std::max(i - a + 1, 0) + 1;
    const int outerCount = (i - a >= 0) + (i + a < L);
    const double divisor =
        double(uint64_t(unit) * uint64_t(innerCount) + uint64_t(w) * uint64_t(outerCount));
    for (int g = 0; g < kBoxLanes; ++g) {
        const Acc s = unit * Acc(inner[g]) + w * (Acc(o1[g]) + Acc(o2[g]));
        o[g] = uint32_t(uint64_t(double(int64_t(s)) / divisor));
    }
}

// Box filter of kBoxLanes lines at once with incremental window sums. Acc is the type of the
// sums: 32 bits while they cannot overflow (8-bit samples, short windows), else 64 bits.
template <class Acc>
VX_INLINE void boxImpl(const uint32_t* in, uint32_t* out, const BoxLine& b) {
    constexpr int G = kBoxLanes;
    static const uint32_t zeros[G] = {};
    const int L = b.length, a = b.a;
    const Acc unit = b.unit, w = b.w, recip = Acc(b.reciprocal), offset = Acc(b.offset);
    const int shift = b.shift;
    Acc inner[G] = {};
    // The inner taps of output 0: samples 0 .. a - 1.
    for (int j = 0; j < std::min(a, L); ++j)
        for (int g = 0; g < G; ++g) inner[g] += in[ptrdiff_t(j) * G + g];
    for (int i = 0; i < L; ++i) {
        const int lo = i - a, hi = i + a;
        const uint32_t* o1 = lo >= 0 ? in + ptrdiff_t(lo) * G : zeros;
        const uint32_t* o2 = hi < L ? in + ptrdiff_t(hi) * G : zeros;
        uint32_t* o = out + ptrdiff_t(i) * G;
        if (i > a && i < L - a) {
            for (int g = 0; g < G; ++g) {
                const Acc s = unit * inner[g] + w * (Acc(o1[g]) + Acc(o2[g]));
                o[g] = uint32_t((s * recip + offset) >> shift);
            }
        } else {
            boxEnd<Acc>(inner, o1, o2, o, i, b);
        }
        if (hi < L)
            for (int g = 0; g < G; ++g) inner[g] += in[ptrdiff_t(hi) * G + g];
        if (lo + 1 >= 0)
            for (int g = 0; g < G; ++g) inner[g] -= in[ptrdiff_t(lo + 1) * G + g];
    }
}

VX_INLINE void boxDispatch(const uint32_t* in, uint32_t* out, const BoxLine& b) {
    if (b.shift == 23)
        boxImpl<uint32_t>(in, out, b);
    else
        boxImpl<uint64_t>(in, out, b);
}

// The conversions of LaneMoves, computed rather than looked up, so that they vectorise.
VX_INLINE uint32_t widenLevel(uint32_t v) {
    // (v * 32768 + 127) / 255 = 128 v + t / 255 with t = 128 v + 127 below 2^15, where
    // t / 255 = (t + 1 + (t >> 8)) >> 8.
    const uint32_t t = 128u * v + 127u;
    return 128u * v + ((t + 1u + (t >> 8)) >> 8);
}

// f(s, x * stride + c) for the n * C samples of a row: a plain loop for plain rows and single
// channels, and whole pixels of four channels otherwise, so that each shape vectorises.
template <class F>
VX_INLINE void eachLane(int n, int C, ptrdiff_t stride, F f) {
    if (stride == C) {
        for (int s = 0; s < n * C; ++s) f(s, ptrdiff_t(s));
    } else if (C == 4) {
        for (int x = 0; x < n; ++x)
#pragma GCC unroll 4
            for (int c = 0; c < 4; ++c) f(4 * x + c, x * stride + c);
    } else {
        for (int x = 0; x < n; ++x) f(x, x * stride);
    }
}

VX_INLINE void widenImpl(const uint8_t* in, int n, int C, ptrdiff_t stride, uint32_t* lanes) {
    eachLane(n, C, stride, [&](int s, ptrdiff_t l) { lanes[l] = widenLevel(in[s]); });
}

VX_INLINE void joinImpl(const uint8_t* high, const uint8_t* low, int n, int C, ptrdiff_t stride,
                        uint32_t* lanes) {
    eachLane(n, C, stride,
             [&](int s, ptrdiff_t l) { lanes[l] = uint32_t(high[s]) << 8 | uint32_t(low[s]); });
}

VX_INLINE void narrowImpl(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint8_t* out) {
    eachLane(n, C, stride, [&](int s, ptrdiff_t l) { out[s] = nearestLevel(lanes[l]); });
}

VX_INLINE void splitImpl(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint8_t* high,
                         uint8_t* low) {
    eachLane(n, C, stride, [&](int s, ptrdiff_t l) {
        high[s] = uint8_t(lanes[l] >> 8);
        low[s] = uint8_t(lanes[l]);
    });
}

VX_INLINE void load16Impl(const uint16_t* in, int n, int C, ptrdiff_t stride, uint32_t* lanes) {
    eachLane(n, C, stride, [&](int s, ptrdiff_t l) { lanes[l] = in[s]; });
}

VX_INLINE void store16Impl(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint16_t* out) {
    eachLane(n, C, stride, [&](int s, ptrdiff_t l) { out[s] = uint16_t(lanes[l]); });
}

// One pixel's four sums of products from laid-out pairs, in plain integers: below 2^31 by
// PairKernel::fits.
VX_INLINE void pairSums(const int16_t* at, const PairSpan& p, const int32_t base[4], int32_t s[4]) {
    const int16_t* w = p.weights;
    for (int c = 0; c < 4; ++c) s[c] = base[c];
    for (int j = 0; j < p.groups; ++j, at += 4 * kPairWords, w += kPairWords)
        for (int c = 0; c < 4; ++c)
            s[c] += at[2 * c] * w[2 * c] + at[2 * c + 1] * w[2 * c + 1] +
                    at[8 + 2 * c] * w[8 + 2 * c] + at[9 + 2 * c] * w[9 + 2 * c];
}

namespace portable {
void pair8(const PairSpan& p, uint8_t* out) {
    int32_t s[4];
    pairSums(p.at, p, p.base, s);
    for (int c = 0; c < 4; ++c) out[c] = uint8_t(uint32_t(s[c]) / uint32_t(p.sum));
}
void pair16(const PairSpan& p, uint16_t* out) {
    int32_t h[4], l[4];
    pairSums(p.at, p, p.base, h);
    pairSums(p.low, p, p.baseLow, l);
    for (int c = 0; c < 4; ++c)
        out[c] = uint16_t((uint64_t(h[c]) * 256 + uint64_t(l[c])) / uint64_t(p.sum));
}
void pairCentred(const PairSpan& p, uint16_t* out) {
    const int32_t none[4] = {};
    int32_t s[4];
    pairSums(p.at, p, none, s);
    for (int c = 0; c < 4; ++c) out[c] = uint16_t(uint64_t(p.whole[c] + s[c]) / uint64_t(p.sum));
}
void box(const uint32_t* in, uint32_t* out, const BoxLine& b) {
    boxDispatch(in, out, b);
}
void gauss8(const uint32_t* p, ptrdiff_t ts, int n, const GaussKernel& k, uint8_t* out) {
    gaussIntImpl(p, ts, n, k, out);
}
void gauss16(const uint32_t* p, ptrdiff_t ts, int n, const GaussKernel& k, uint16_t* out) {
    gaussIntImpl(p, ts, n, k, out);
}
void gaussFloat(const float* p, ptrdiff_t ts, int n, const GaussKernel& k, float* out) {
    gaussFloatImpl(p, ts, n, k, out);
}
void widen(const uint8_t* in, int n, int C, ptrdiff_t stride, uint32_t* lanes) {
    widenImpl(in, n, C, stride, lanes);
}
void join(const uint8_t* high, const uint8_t* low, int n, int C, ptrdiff_t stride,
          uint32_t* lanes) {
    joinImpl(high, low, n, C, stride, lanes);
}
void narrow(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint8_t* out) {
    narrowImpl(lanes, stride, n, C, out);
}
void split(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint8_t* high, uint8_t* low) {
    splitImpl(lanes, stride, n, C, high, low);
}
void load16(const uint16_t* in, int n, int C, ptrdiff_t stride, uint32_t* lanes) {
    load16Impl(in, n, C, stride, lanes);
}
void store16(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint16_t* out) {
    store16Impl(lanes, stride, n, C, out);
}
}  // namespace portable

namespace wide {
// The pair sums with 16-bit multiplies that add neighbouring products (vpmaddwd): four taps of
// four channels an instruction. Integer sums, as in the portable build.
inline __attribute__((always_inline, target("avx2"))) __m128i pairSums(const int16_t* at,
                                                                       const PairSpan& p,
                                                                       const int32_t base[4]) {
    const auto* x = reinterpret_cast<const __m256i*>(at);  // a group every 4 positions
    const auto* w = reinterpret_cast<const __m256i*>(p.weights);
#define VX_MADD(j) _mm256_madd_epi16(_mm256_loadu_si256(x + 4 * (j)), _mm256_loadu_si256(w + (j)))
    __m256i a0 = _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base)));
    __m256i a1 = _mm256_setzero_si256();
    int j = 0;
    for (; j + 2 <= p.groups; j += 2) {
        a0 = _mm256_add_epi32(a0, VX_MADD(j));
        a1 = _mm256_add_epi32(a1, VX_MADD(j + 1));
    }
    if (j < p.groups) a0 = _mm256_add_epi32(a0, VX_MADD(j));
#undef VX_MADD
    a0 = _mm256_add_epi32(a0, a1);
    return _mm_add_epi32(_mm256_castsi256_si128(a0), _mm256_extracti128_si256(a0, 1));
}
// The quotients in double precision: a sum below 2^53 over a whole divisor truncates to the
// exact integer quotient.
VX_WIDE void pair8(const PairSpan& p, uint8_t* out) {
    const __m256d q =
        _mm256_div_pd(_mm256_cvtepi32_pd(pairSums(p.at, p, p.base)), _mm256_set1_pd(p.sum));
    __m128i v = _mm256_cvttpd_epi32(q);
    v = _mm_packus_epi16(_mm_packus_epi32(v, v), v);
    const int32_t word = _mm_cvtsi128_si32(v);
    std::memcpy(out, &word, sizeof word);
}
VX_WIDE void pair16(const PairSpan& p, uint16_t* out) {
    const __m256d s = _mm256_add_pd(
        _mm256_mul_pd(_mm256_cvtepi32_pd(pairSums(p.at, p, p.base)), _mm256_set1_pd(256.0)),
        _mm256_cvtepi32_pd(pairSums(p.low, p, p.baseLow)));
    const __m128i v = _mm256_cvttpd_epi32(_mm256_div_pd(s, _mm256_set1_pd(p.sum)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(v, v));
}
VX_WIDE void pairCentred(const PairSpan& p, uint16_t* out) {
    const int32_t none[4] = {};
    const __m256d whole = _mm256_set_pd(double(p.whole[3]), double(p.whole[2]), double(p.whole[1]),
                                        double(p.whole[0]));
    const __m256d s = _mm256_add_pd(_mm256_cvtepi32_pd(pairSums(p.at, p, none)), whole);
    const __m128i v = _mm256_cvttpd_epi32(_mm256_div_pd(s, _mm256_set1_pd(p.sum)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(v, v));
}
// (s * reciprocal + offset) >> 47 of the 16-bit box, s = 65536 * inner + w * t, in the low
// halves of four 64-bit lanes: s * reciprocal = (inner * reciprocal) << 16 + t * w * reciprocal,
// each product of 32-bit halves (vpmuludq). Exact: s * reciprocal stays below 2^63.
inline __attribute__((always_inline, target("avx2"))) __m256i boxQuotients16(
    __m256i inner, __m256i t, __m256i recip, __m256i wrLow, __m256i wrHigh, __m256i offset) {
    const __m256i p = _mm256_slli_epi64(_mm256_mul_epu32(inner, recip), 16);
    const __m256i q = _mm256_add_epi64(_mm256_mul_epu32(t, wrLow),
                                       _mm256_slli_epi64(_mm256_mul_epu32(t, wrHigh), 32));
    return _mm256_srli_epi64(_mm256_add_epi64(_mm256_add_epi64(p, q), offset), 47);
}

// boxQuotients16 with outer taps of weight 0: (inner * reciprocal) << 16 plus the offset.
inline __attribute__((always_inline, target("avx2"))) __m256i boxQuotientsInner16(__m256i inner,
                                                                                  __m256i recip,
                                                                                  __m256i offset) {
    const __m256i p = _mm256_slli_epi64(_mm256_mul_epu32(inner, recip), 16);
    return _mm256_srli_epi64(_mm256_add_epi64(p, offset), 47);
}

// Outputs [from, to) of box16 away from the line's ends, where every window is whole: the
// window sums stay in registers. Without outer taps (Outer false: their weight is 0) the outer
// samples are neither read nor multiplied, which leaves the same integers.
template <bool Outer>
inline __attribute__((always_inline, target("avx2"))) void box16Inside(
    const uint32_t* in, uint32_t* out, int from, int to, int a, uint32_t* inner, __m256i recip,
    __m256i wrLow, __m256i wrHigh, __m256i offset) {
    constexpr int G = kBoxLanes;
    constexpr int V = G / 8;
    __m256i sums[V];
    for (int v = 0; v < V; ++v)
        sums[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(inner + 8 * v));
    for (int i = from; i < to; ++i) {
        const uint32_t* o1 = in + ptrdiff_t(i - a) * G;
        const uint32_t* o2 = in + ptrdiff_t(i + a) * G;
        const uint32_t* leaving = in + ptrdiff_t(i - a + 1) * G;
        uint32_t* o = out + ptrdiff_t(i) * G;
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) {
            const __m256i s = sums[v];
            __m256i even, odd;
            if constexpr (Outer) {
                const __m256i t = _mm256_add_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o1 + 8 * v)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o2 + 8 * v)));
                even = boxQuotients16(s, t, recip, wrLow, wrHigh, offset);
                odd = boxQuotients16(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(t, 32), recip,
                                     wrLow, wrHigh, offset);
            } else {
                even = boxQuotientsInner16(s, recip, offset);
                odd = boxQuotientsInner16(_mm256_srli_epi64(s, 32), recip, offset);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8 * v),
                                _mm256_or_si256(even, _mm256_slli_epi64(odd, 32)));
            sums[v] = _mm256_sub_epi32(
                _mm256_add_epi32(s,
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o2 + 8 * v))),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(leaving + 8 * v)));
        }
    }
    for (int v = 0; v < V; ++v)
        _mm256_store_si256(reinterpret_cast<__m256i*>(inner + 8 * v), sums[v]);
}

// The box of 16-bit samples whose window sums fit 32 bits (BoxLine::narrowSums): the sums kept
// in 32-bit lanes and the quotients from 32-bit products, instead of 64-bit arithmetic
// throughout. The same integers as boxImpl<uint64_t>, so the same results.
VX_WIDE void box16(const uint32_t* in, uint32_t* out, const BoxLine& b) {
    constexpr int G = kBoxLanes;
    static const uint32_t zeros[G] = {};
    const int L = b.length, a = b.a;
    const uint64_t wr = uint64_t(b.w) * b.reciprocal;
    const __m256i recip = _mm256_set1_epi64x(int64_t(b.reciprocal));
    const __m256i wrLow = _mm256_set1_epi64x(int64_t(wr & 0xffffffffu));
    const __m256i wrHigh = _mm256_set1_epi64x(int64_t(wr >> 32));
    const __m256i offset = _mm256_set1_epi64x(int64_t(b.offset));
    alignas(32) uint32_t inner[G] = {};
    for (int j = 0; j < std::min(a, L); ++j)
        for (int g = 0; g < G; ++g) inner[g] += in[ptrdiff_t(j) * G + g];
    for (int i = 0; i < L; ++i) {
        if (i > a && i < L - a) {
            // The whole run of inside outputs at once; it leaves the sums as the loop would.
            if (b.w != 0)
                box16Inside<true>(in, out, i, L - a, a, inner, recip, wrLow, wrHigh, offset);
            else
                box16Inside<false>(in, out, i, L - a, a, inner, recip, wrLow, wrHigh, offset);
            i = L - a - 1;
            continue;
        }
        const int lo = i - a, hi = i + a;
        const uint32_t* o1 = lo >= 0 ? in + ptrdiff_t(lo) * G : zeros;
        const uint32_t* o2 = hi < L ? in + ptrdiff_t(hi) * G : zeros;
        uint32_t* o = out + ptrdiff_t(i) * G;
        boxEnd<uint64_t>(inner, o1, o2, o, i, b);
        if (hi < L)
            for (int g = 0; g < G; ++g) inner[g] += in[ptrdiff_t(hi) * G + g];
        if (lo + 1 >= 0)
            for (int g = 0; g < G; ++g) inner[g] -= in[ptrdiff_t(lo + 1) * G + g];
    }
}
VX_WIDE void box(const uint32_t* in, uint32_t* out, const BoxLine& b) {
    if (b.narrowSums)
        box16(in, out, b);
    else
        boxDispatch(in, out, b);
}
VX_WIDE void gauss8(const uint32_t* p, ptrdiff_t ts, int n, const GaussKernel& k, uint8_t* out) {
    gaussIntImpl(p, ts, n, k, out);
}
VX_WIDE void gauss16(const uint32_t* p, ptrdiff_t ts, int n, const GaussKernel& k, uint16_t* out) {
    gaussIntImpl(p, ts, n, k, out);
}
VX_WIDE void gaussFloat(const float* p, ptrdiff_t ts, int n, const GaussKernel& k, float* out) {
    gaussFloatImpl(p, ts, n, k, out);
}
VX_WIDE void widen(const uint8_t* in, int n, int C, ptrdiff_t stride, uint32_t* lanes) {
    widenImpl(in, n, C, stride, lanes);
}
VX_WIDE void join(const uint8_t* high, const uint8_t* low, int n, int C, ptrdiff_t stride,
                  uint32_t* lanes) {
    joinImpl(high, low, n, C, stride, lanes);
}
VX_WIDE void narrow(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint8_t* out) {
    narrowImpl(lanes, stride, n, C, out);
}
VX_WIDE void split(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint8_t* high,
                   uint8_t* low) {
    if (C != 4 || stride == C) {
        splitImpl(lanes, stride, n, C, high, low);
        return;
    }
    // Whole pixels spread over the lanes: a pixel's four words give four low bytes, then four
    // high bytes, in one shuffle.
    const __m128i bytes = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int x = 0; x < n; ++x) {
        const __m128i v = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + x * stride)), bytes);
        const int32_t l = _mm_cvtsi128_si32(v), h = _mm_extract_epi32(v, 1);
        std::memcpy(low + 4 * x, &l, 4);
        std::memcpy(high + 4 * x, &h, 4);
    }
}
VX_WIDE void load16(const uint16_t* in, int n, int C, ptrdiff_t stride, uint32_t* lanes) {
    load16Impl(in, n, C, stride, lanes);
}
VX_WIDE void store16(const uint32_t* lanes, ptrdiff_t stride, int n, int C, uint16_t* out) {
    store16Impl(lanes, stride, n, C, out);
}
}  // namespace wide

const Kernels kPortable{"portable",
                        portable::box,
                        portable::gauss8,
                        portable::gauss16,
                        portable::gaussFloat,
                        portable::pair8,
                        portable::pair16,
                        portable::pairCentred,
                        {portable::widen, portable::join, portable::narrow, portable::split,
                         portable::load16, portable::store16}};
const Kernels kWide{
    "avx2",
    wide::box,
    wide::gauss8,
    wide::gauss16,
    wide::gaussFloat,
    wide::pair8,
    wide::pair16,
    wide::pairCentred,
    {wide::widen, wide::join, wide::narrow, wide::split, wide::load16, wide::store16}};

std::atomic<bool> portableForced{false};

}  // namespace

bool wideAvailable() {
    return cpuHasAvx2();
}

bool widePreferred() {
    return !portableForced.load(std::memory_order_relaxed) && wideAvailable();
}

const Kernels& kernels() {
    return widePreferred() ? kWide : kPortable;
}

void forcePortable(bool on) {
    portableForced.store(on);
}

bool PairKernel::fits(const GaussKernel& kernel) {
    if (kernel.sum <= 0 || int64_t(kernel.sum) * 255 >= (int64_t(1) << 31)) return false;
    for (int32_t w : kernel.weights)
        if (w < 0 || w > INT16_MAX) return false;
    return true;
}

PairKernel PairKernel::make(const GaussKernel& kernel) {
    PairKernel k;
    const int taps = int(kernel.weights.size());
    k.groups = (taps + 3) / 4;
    k.sum = kernel.sum;
    k.centredFits = int64_t(kernel.sum) * kPairCentre < (int64_t(1) << 31);
    k.words.assign(size_t(k.groups) * kPairWords, 0);
    k.before.assign(size_t(taps) + 1, 0);
    for (int t = 0; t < taps; ++t)
        k.before[size_t(t) + 1] = k.before[size_t(t)] + kernel.weights[size_t(t)];
    auto weight = [&](int t) { return t < taps ? int16_t(kernel.weights[size_t(t)]) : int16_t(0); };
    for (int j = 0; j < k.groups; ++j)
        for (int half = 0; half < 2; ++half)
            for (int c = 0; c < 4; ++c) {
                int16_t* o = k.words.data() + j * kPairWords + half * 8 + 2 * c;
                o[0] = weight(4 * j + 2 * half);
                o[1] = weight(4 * j + 2 * half + 1);
            }
    return k;
}

namespace {
// sample(i, c): channel c of pixel i, for i in 0 .. length - 1.
template <class Sample>
void layOut(int length, int16_t* out, Sample sample) {
    auto at = [&](int i, int c) { return i >= 0 && i < length ? sample(i, c) : int16_t(0); };
    for (int q = -kPairFront; q < length; ++q, out += kPairWords)
        for (int half = 0; half < 2; ++half)
            for (int c = 0; c < 4; ++c) {
                out[half * 8 + 2 * c] = at(q + 2 * half, c);
                out[half * 8 + 2 * c + 1] = at(q + 2 * half + 1, c);
            }
}
}  // namespace

void layPairs(const uint8_t* in, int length, int16_t* pairs) {
    layOut(length, pairs, [&](int i, int c) { return int16_t(in[4 * i + c]); });
}

void layCentred(const uint16_t* in, int length, int16_t* pairs) {
    layOut(length, pairs, [&](int i, int c) { return int16_t(int(in[4 * i + c]) - kPairCentre); });
}

void layPairs(const uint16_t* in, int length, int16_t* high, int16_t* low) {
    layOut(length, high, [&](int i, int c) { return int16_t(in[4 * i + c] >> 8); });
    layOut(length, low, [&](int i, int c) { return int16_t(in[4 * i + c] & 255); });
}

BoxLine BoxLine::make(float radius, int length, int bytesPerSample) {
    BoxLine b;
    b.length = length;
    const double x = radius;
    const double ceiling = std::ceil(x);
    const int limit = length / 2 - 1;
    int a = ceiling > double(limit) ? limit : int(ceiling);
    // The outer taps weigh the fraction of the radius beyond its whole part.
    float fraction = 0.0f;
    if (std::isfinite(radius) && radius != std::floor(radius))
        fraction = 1.0f - (std::ceil(radius) - radius);
    if (double(a) == std::floor(x)) a += 1;
    b.a = a;
    // A line of fewer than four samples can leave no window at all (a below 1): it stays as it
    // is, as a one-sample window would leave it.
    b.identity = a < 1;
    b.unit = bytesPerSample == 1 ? 256u : 65536u;
    b.w = uint32_t(fraction * float(b.unit));
    if (b.identity) return b;
    b.full = uint64_t(b.unit) * uint64_t(2 * int64_t(a) - 1) + 2 * uint64_t(b.w);
    const uint64_t maxSample = bytesPerSample == 1 ? 255 : 65535;
    // Interior outputs multiply by a reciprocal instead of dividing. At 8 bits a 23-bit
    // reciprocal in 32-bit arithmetic serves while it stays within one of the quotient, that
    // is while 255 * E <= 2^23 (a half radius up to about 64). Beyond, it drifts upwards by many
    // levels and reaches 0 for half radii above 16384, which turned every output white: wider
    // windows take the 47-bit reciprocal in 64-bit arithmetic that 16-bit samples use.
    b.shift = (bytesPerSample == 1 && b.full * 255 <= (uint64_t(1) << 23)) ? 23 : 47;
    // A 16-bit window of up to 2a samples sums below 2^32: the AVX2 build keeps such sums in
    // 32-bit lanes.
    b.narrowSums =
        bytesPerSample == 2 && uint64_t(2 * int64_t(a)) * maxSample < (uint64_t(1) << 32);
    const uint64_t one = uint64_t(1) << b.shift;
    b.reciprocal = one / b.full;
    b.offset = (one - b.reciprocal * b.full) * maxSample;
    return b;
}

}  // namespace fx::blurkernels
