/*
 * Implements the resampler's integer row loops at three instruction levels: plain scalar loops,
 * SSE2 and AVX2. Each level fills a Loops table with the same nine functions. They filter a row
 * horizontally through a HorizontalPlan, accumulate weighted source lines into 32-bit sums, and
 * round sums into 8-bit, 16-bit or signed 16-bit output. The public functions at the end fetch the
 * active table on each call from a process-wide atomic level. That level starts at the best one
 * the processor offers and can be changed with setVectorLevel. The vector loops hand channel
 * counts other than four, and columns past their last whole block, to the plain loops.
 */
#include "fx/zoomRows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "fx/cpuFeatures.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Set only for GCC-compatible x86 builds; the SSE2 and AVX2 loops, and the levels that select
// them, exist only when it is defined.
#define VORLIX_ZOOM_X86 1
#include <immintrin.h>
#endif

namespace fx::zoomrows {

// Appends one output pixel's taps. Its offset is the weight count before the append, the weights
// are narrowed to int16, and zeros pad the list to a multiple of four so vector loops can read
// whole pairs and quads. Example: with 8 weights stored, add(first, w, 3) records offset 8 and
// grows the list to 12.
void HorizontalPlan::add(int32_t first, const int32_t* w, int count) {
    taps.push_back(PixelTaps{first, count, int32_t(weights.size())});
    for (int k = 0; k < count; ++k) weights.push_back(int16_t(w[k]));
    while (weights.size() % 4) weights.push_back(0);
}

namespace {

// ---- Plain loops: the reference every vector level must match ----

// One sample as the 16-bit lane the multiply-add sees. 16-bit pixels are biased into the signed
// range; the wrap of the cast is what the vector code does for values beyond 32768 too.
inline int32_t lane(uint8_t v) {
    return v;
}
inline int32_t lane(int16_t v) {
    return v;
}
inline int32_t lane(uint16_t v) {
    // Example: 0 becomes -16384 and 32768 becomes 16384, while 50000 gives 33616, which the int16
    // cast wraps to -31920.
    return int16_t(uint16_t(v - kBias16));
}

// Sums wrap like the vector lanes instead of overflowing; the weight tables keep them in range.
inline uint32_t product(int16_t w, int32_t v) {
    // Both factors lie in the int16 range, so the product is at most 2^30 in magnitude and the
    // int32 multiply itself cannot overflow; only the running sum relies on unsigned wrap.
    return uint32_t(int32_t(w) * v);
}

// Reference horizontal filter: sums[i*channels+c] is the weighted sum of the count source pixels
// from first, read with a stride of channels. It reads only the count real taps, never the zero
// padding.
template <class T>
void filterPlain(const T* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    const size_t count = plan.taps.size();
    for (size_t i = 0; i < count; ++i) {
        const PixelTaps& t = plan.taps[i];
        const int16_t* w = plan.weights.data() + t.offset;
        const T* p = src + size_t(t.first) * size_t(channels);
        for (int c = 0; c < channels; ++c) {
            uint32_t s = 0;
            for (int k = 0; k < t.count; ++k) s += product(w[k], lane(p[k * channels + c]));
            sums[i * channels + c] = int32_t(s);
        }
    }
}

// Scalar accumulation over columns from..n-1; the vector loops call it for the columns past their
// last whole block, with the same init. With count 0 and init set it zeroes the range; without
// init it leaves acc untouched.
template <class T>
void accumulateFrom(const T* const* lines, const int16_t* weights, int count, int from, int n,
                    int32_t* acc, bool init) {
    for (int j = from; j < n; ++j) {
        uint32_t s = init ? 0u : uint32_t(acc[j]);
        for (int k = 0; k < count; ++k) s += product(weights[k], lane(lines[k][j]));
        acc[j] = int32_t(s);
    }
}

template <class T>
void accumulatePlain(const T* const* lines, const int16_t* weights, int count, int n, int32_t* acc,
                     bool init) {
    accumulateFrom(lines, weights, count, 0, n, acc, init);
}

// Up to four lines from k on, taken together by the vector loops; missing ones repeat the first
// line with a weight of 0.
template <class T>
struct LineGroup {
    const T* line[4];
    int16_t weight[4];
};

template <class T>
LineGroup<T> lineGroup(const T* const* lines, const int16_t* weights, int k, int count) {
    LineGroup<T> g;
    for (int i = 0; i < 4; ++i) {
        const bool present = k + i < count;
        g.line[i] = present ? lines[k + i] : lines[k];
        g.weight[i] = present ? weights[k + i] : int16_t(0);
    }
    return g;
}

// Clamp bounds for the scalar finish; 16-bit pixels stop at 32768, not 65535.
template <class T>
struct OutputRange;
template <>
struct OutputRange<int16_t> {
    static constexpr int64_t lo = -32768, hi = 32767;
};
template <>
struct OutputRange<uint8_t> {
    static constexpr int64_t lo = 0, hi = 255;
};
template <>
struct OutputRange<uint16_t> {
    static constexpr int64_t lo = 0, hi = 32768;
};

// Adds in 64 bits so the rounding term cannot overflow, shifts arithmetically so negative sums
// round toward minus infinity, then clamps. Example for uint8 with add 8192 and shift 14: a sum of
// 4177920 gives 4186112 >> 14 = 255, and any negative sum clamps to 0.
template <class T>
void finishFrom(const int32_t* sums, int from, int n, int32_t add, int shift, T* out) {
    for (int j = from; j < n; ++j) {
        const int64_t v = (int64_t(sums[j]) + add) >> shift;
        out[j] = T(std::clamp(v, OutputRange<T>::lo, OutputRange<T>::hi));
    }
}

template <class T>
void finishPlain(const int32_t* sums, int n, int32_t add, int shift, T* out) {
    finishFrom(sums, 0, n, add, shift, out);
}

// The plain table's filter accepts any channel count by going straight to the reference loop.
template <class T>
void filterAny(const T* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    filterPlain(src, channels, plan, sums);
}

#if VORLIX_ZOOM_X86

// ---- SSE2: every x86-64 processor has it ----
namespace sse2 {

// Copies two adjacent weights into one 32-bit value, with w[0] in the low half on x86, and
// broadcasts it. Each multiply-add lane then pairs the first of two samples with w[0] and the
// second with w[1]; memcpy avoids a type-punned read.
inline __m128i weightPair(const int16_t* w) {
    int32_t pair;
    std::memcpy(&pair, w, sizeof pair);
    return _mm_set1_epi32(pair);
}

// Same lane layout built from two values, with a in the low half; the uint16 casts stop a negative
// a from sign-extending into b's half.
inline __m128i weightPair(int16_t a, int16_t b) {
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(a)) | (uint32_t(uint16_t(b)) << 16)));
}

// Two neighbouring four-channel pixels as 16-bit lanes, channel by channel: p0c0 p1c0 p0c1 ...
inline __m128i pixelPair(const uint8_t* p) {
    // Reads 8 bytes, which is two pixels. For an odd tap count, the second pixel lies past the
    // last tap and meets a padding zero weight, which is why lines need kLinePadding.
    __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    // Shifting by 4 bytes brings the second pixel down, so the byte unpack alternates the channels
    // of the two pixels; the unpack with zero widens them to 16 bits.
    x = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 4));
    return _mm_unpacklo_epi8(x, _mm_setzero_si128());
}

// For eight 16-bit samples holding two four-channel pixels, places channel c of the first pixel
// beside channel c of the second.
inline __m128i interleaveHalves(__m128i x) {
    return _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
}

inline __m128i pixelPair(const int16_t* p) {
    return interleaveHalves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Subtracting the bias in 16-bit lanes wraps exactly as lane(uint16_t) does, so the scalar and
// vector paths see the same values.
inline __m128i pixelPair(const uint16_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return interleaveHalves(_mm_sub_epi16(x, _mm_set1_epi16(int16_t(kBias16))));
}

// One 32-bit lane per channel collects w0*p0+w1*p1 for each tap pair, so the four lanes stored are
// that pixel's four channel sums.
template <class T>
void filter(const T* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    if (channels != 4) return filterPlain(src, channels, plan, sums);
    const size_t count = plan.taps.size();
    const int16_t* weights = plan.weights.data();
    for (size_t i = 0; i < count; ++i) {
        const PixelTaps& t = plan.taps[i];
        const int16_t* w = weights + t.offset;
        const T* p = src + size_t(t.first) * 4;
        __m128i acc = _mm_setzero_si128();
        // Rounds an odd count up: count 3 reads two pairs, and the fourth weight is a padding
        // zero; count 0 stores zeros.
        const int pairs = (t.count + 1) >> 1;
        for (int k = 0; k < pairs; ++k)
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pixelPair(p + 8 * k), weightPair(w + 2 * k)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i), acc);
    }
}

// Eight samples of each of two lines, interleaved into two vectors of 16-bit lanes.
inline void interleave(const int16_t* a, const int16_t* b, int j, __m128i& lo, __m128i& hi) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
    lo = _mm_unpacklo_epi16(va, vb);
    hi = _mm_unpackhi_epi16(va, vb);
}

inline void interleave(const uint16_t* a, const uint16_t* b, int j, __m128i& lo, __m128i& hi) {
    const __m128i bias = _mm_set1_epi16(int16_t(kBias16));
    const __m128i va =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)), bias);
    const __m128i vb =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j)), bias);
    lo = _mm_unpacklo_epi16(va, vb);
    hi = _mm_unpackhi_epi16(va, vb);
}

// Loads eight bytes from each line, interleaves them and widens them: lo holds columns j..j+3 and
// hi holds j+4..j+7, each as an (a, b) pair.
inline void interleave(const uint8_t* a, const uint8_t* b, int j, __m128i& lo, __m128i& hi) {
    const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + j));
    const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + j));
    const __m128i ab = _mm_unpacklo_epi8(va, vb);
    lo = _mm_unpacklo_epi8(ab, _mm_setzero_si128());
    hi = _mm_unpackhi_epi8(ab, _mm_setzero_si128());
}

// Adds up to four lines at a time, so that the accumulator is loaded and stored once per group.
template <class T>
void accumulate(const T* const* lines, const int16_t* weights, int count, int n, int32_t* acc,
                bool init) {
    // With no lines, the group loop would still read lines[0]; the plain loop covers that case and
    // zeroes acc when init is set.
    if (count <= 0) return accumulatePlain(lines, weights, count, n, acc, init);
    // Whole blocks of eight columns. Example: n 21 gives 16 here and leaves columns 16..20 to the
    // scalar tail.
    const int vectorEnd = n & ~7;
    for (int k = 0; k < count; k += 4) {
        const LineGroup<T> g = lineGroup(lines, weights, k, count);
        const __m128i w01 = weightPair(g.weight[0], g.weight[1]);
        const __m128i w23 = weightPair(g.weight[2], g.weight[3]);
        // Only the first group of an initialising call overwrites acc; later groups add to what it
        // stored.
        const bool first = init && k == 0;
        for (int j = 0; j < vectorEnd; j += 8) {
            __m128i lo01, hi01, lo23, hi23;
            interleave(g.line[0], g.line[1], j, lo01, hi01);
            interleave(g.line[2], g.line[3], j, lo23, hi23);
            // Each 32-bit lane ends as w0*l0+w1*l1+w2*l2+w3*l3 for one column; s0 covers columns
            // j..j+3 and s1 covers j+4..j+7.
            __m128i s0 = _mm_add_epi32(_mm_madd_epi16(lo01, w01), _mm_madd_epi16(lo23, w23));
            __m128i s1 = _mm_add_epi32(_mm_madd_epi16(hi01, w01), _mm_madd_epi16(hi23, w23));
            __m128i* a = reinterpret_cast<__m128i*>(acc + j);
            if (!first) {
                s0 = _mm_add_epi32(s0, _mm_loadu_si128(a));
                s1 = _mm_add_epi32(s1, _mm_loadu_si128(a + 1));
            }
            _mm_storeu_si128(a, s0);
            _mm_storeu_si128(a + 1, s1);
        }
    }
    accumulateFrom(lines, weights, count, vectorEnd, n, acc, init);
}

// Eight rounded sums, saturated to signed 16 bits.
inline __m128i shiftedPack(const int32_t* s, __m128i add, __m128i shift, __m128i offset) {
    // The offset is subtracted after the shift so finish16 can move its range down before the
    // signed pack. packs_epi32 saturates to int16, so finish16s needs no further clamp.
    const __m128i* p = reinterpret_cast<const __m128i*>(s);
    const __m128i lo =
        _mm_sub_epi32(_mm_sra_epi32(_mm_add_epi32(_mm_loadu_si128(p), add), shift), offset);
    const __m128i hi =
        _mm_sub_epi32(_mm_sra_epi32(_mm_add_epi32(_mm_loadu_si128(p + 1), add), shift), offset);
    return _mm_packs_epi32(lo, hi);
}

void finish16s(const int32_t* sums, int n, int32_t add, int shift, int16_t* out) {
    // _mm_sra_epi32 takes its count from the low 64 bits of a vector; a count above 31 fills each
    // lane with its sign.
    const __m128i a = _mm_set1_epi32(add), s = _mm_cvtsi32_si128(shift);
    const __m128i none = _mm_setzero_si128();
    const int end = n & ~7;
    for (int j = 0; j < end; j += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), shiftedPack(sums + j, a, s, none));
    finishFrom(sums, end, n, add, shift, out);
}

void finish8(const int32_t* sums, int n, int32_t add, int shift, uint8_t* out) {
    const __m128i a = _mm_set1_epi32(add), s = _mm_cvtsi32_si128(shift);
    const __m128i none = _mm_setzero_si128();
    const int end = n & ~7;
    for (int j = 0; j < end; j += 8) {
        const __m128i v = shiftedPack(sums + j, a, s, none);
        // packus saturates the int16 values to 0..255, the same bounds finishFrom clamps to; only
        // the low eight bytes are stored.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(v, v));
    }
    finishFrom(sums, end, n, add, shift, out);
}

// 0..32768 does not fit a signed 16-bit lane: clamp around the middle and shift back.
void finish16(const int32_t* sums, int n, int32_t add, int shift, uint16_t* out) {
    const __m128i a = _mm_set1_epi32(add), s = _mm_cvtsi32_si128(shift);
    const __m128i half32 = _mm_set1_epi32(16384), half = _mm_set1_epi16(16384);
    const __m128i minusHalf = _mm_set1_epi16(-16384);
    const int end = n & ~7;
    for (int j = 0; j < end; j += 8) {
        __m128i v = shiftedPack(sums + j, a, s, half32);
        // Example: a shifted value of 32768 becomes 16384 after the offset and stays inside the
        // clamp. The final add gives 32768, stored as bit pattern 0x8000 in the uint16 output, and
        // a negative value clamps to -16384 and ends as 0.
        v = _mm_min_epi16(_mm_max_epi16(v, minusHalf), half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_add_epi16(v, half));
    }
    finishFrom(sums, end, n, add, shift, out);
}

}  // namespace sse2

// ---- AVX2: four taps, or sixteen samples, per instruction; chosen at run time ----
namespace avx2 {

// Lets these functions use AVX2 without building the whole file for it; they run only when the
// active level is avx2, which setVectorLevel and bestLevel grant only after available() confirms
// it.
#define VORLIX_AVX2 __attribute__((target("avx2")))

// Four neighbouring four-channel pixels as [p0c0 p1c0 p0c1 p1c1 ... | p2c0 p3c0 ...].
VORLIX_AVX2 inline __m256i pixelQuad(const uint8_t* p) {
    // Picks channel c of pixel 0 and then of pixel 1 for each channel, and likewise for pixels 2
    // and 3 in the upper eight bytes. The widening then puts pixels 0 and 1 in the low 128 bits
    // and pixels 2 and 3 in the high.
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(x, order));
}

// Each 128-bit half holds two four-channel 16-bit pixels; the byte shuffle pairs channel c of the
// first with channel c of the second. The shuffle works per half, hence the repeated pattern.
VORLIX_AVX2 inline __m256i pairChannels(__m256i x) {
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm256_shuffle_epi8(x, order);
}

VORLIX_AVX2 inline __m256i pixelQuad(const int16_t* p) {
    return pairChannels(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

VORLIX_AVX2 inline __m256i pixelQuad(const uint16_t* p) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return pairChannels(_mm256_sub_epi16(x, _mm256_set1_epi16(int16_t(kBias16))));
}

template <class T>
VORLIX_AVX2 void filter(const T* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    if (channels != 4) return filterPlain(src, channels, plan, sums);
    // Weights w0 w1 w2 w3 spread as [w0 w1] x 4 in the low half and [w2 w3] x 4 in the high.
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const size_t count = plan.taps.size();
    const int16_t* weights = plan.weights.data();
    // Multiply-adds taps 4q..4q+3 of one pixel. The low half holds the channel sums of taps 4q and
    // 4q+1, and the high half those of 4q+2 and 4q+3; it reads four weights and four pixels and
    // relies on the zero padding of both.
    auto quadTerm = [&](const PixelTaps& t, int q) VORLIX_AVX2 {
        const int16_t* w = weights + t.offset + 4 * q;
        const __m128i w4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w));
        const __m256i wq = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(w4), spread);
        return _mm256_madd_epi16(pixelQuad(src + size_t(t.first) * 4 + 16 * q), wq);
    };
    size_t i = 0;
    // Enlarging gives pixels of at most four taps each: two of them share the final additions.
    auto small = [&](size_t k) { return plan.taps[k].count >= 1 && plan.taps[k].count <= 4; };
    // Pairing stops at the first pixel that is not small, and every pixel from there on goes to
    // the loop below.
    for (; i + 1 < count && small(i) && small(i + 1); i += 2) {
        const __m256i a = quadTerm(plan.taps[i], 0), b = quadTerm(plan.taps[i + 1], 0);
        // The lane permutes gather [a.low, b.low] and [a.high, b.high]. Their sum holds pixel i's
        // four channel sums in the low half and pixel i+1's in the high, stored as eight
        // consecutive sums.
        const __m256i s = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                                           _mm256_permute2x128_si256(a, b, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * i), s);
    }
    for (; i < count; ++i) {
        const PixelTaps& t = plan.taps[i];
        __m256i acc = _mm256_setzero_si256();
        // Example: count 6 gives two quads, with the last two weights being padding zeros.
        const int quads = (t.count + 3) >> 2;
        for (int q = 0; q < quads; ++q) acc = _mm256_add_epi32(acc, quadTerm(t, q));
        // Adding the two halves folds the tap pairs into one sum per channel.
        const __m128i s =
            _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i), s);
    }
}

VORLIX_AVX2 inline __m256i weightPair(int16_t a, int16_t b) {
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(a)) | (uint32_t(uint16_t(b)) << 16)));
}

// Sixteen samples of each of two lines, interleaved into two vectors in their natural order.
VORLIX_AVX2 inline void interleave16(__m256i va, __m256i vb, __m256i& lo, __m256i& hi) {
    // Unpacking works within 128-bit halves. Reordering the 64-bit quarters to 0, 2, 1, 3 first
    // makes lo hold columns 0..7 and hi hold columns 8..15.
    va = _mm256_permute4x64_epi64(va, 0xD8);
    vb = _mm256_permute4x64_epi64(vb, 0xD8);
    lo = _mm256_unpacklo_epi16(va, vb);
    hi = _mm256_unpackhi_epi16(va, vb);
}

VORLIX_AVX2 inline void interleave(const int16_t* a, const int16_t* b, int j, __m256i& lo,
                                   __m256i& hi) {
    interleave16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j)), lo, hi);
}

VORLIX_AVX2 inline void interleave(const uint16_t* a, const uint16_t* b, int j, __m256i& lo,
                                   __m256i& hi) {
    const __m256i bias = _mm256_set1_epi16(int16_t(kBias16));
    interleave16(
        _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j)), bias),
        _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j)), bias), lo,
        hi);
}

VORLIX_AVX2 inline void interleave(const uint8_t* a, const uint8_t* b, int j, __m256i& lo,
                                   __m256i& hi) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
    // Interleaving sixteen bytes and then widening gives lo as columns j..j+7 and hi as j+8..j+15,
    // already in order, so no permute is needed.
    lo = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(va, vb));
    hi = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(va, vb));
}

template <class T>
VORLIX_AVX2 void accumulate(const T* const* lines, const int16_t* weights, int count, int n,
                            int32_t* acc, bool init) {
    // As in the SSE2 version, the plain loop covers count 0.
    if (count <= 0) return accumulatePlain(lines, weights, count, n, acc, init);
    // Blocks of sixteen columns. Example: n 40 gives 32 here and leaves eight scalar columns.
    const int vectorEnd = n & ~15;
    for (int k = 0; k < count; k += 4) {
        const LineGroup<T> g = lineGroup(lines, weights, k, count);
        const __m256i w01 = weightPair(g.weight[0], g.weight[1]);
        const __m256i w23 = weightPair(g.weight[2], g.weight[3]);
        const bool first = init && k == 0;
        for (int j = 0; j < vectorEnd; j += 16) {
            __m256i lo01, hi01, lo23, hi23;
            interleave(g.line[0], g.line[1], j, lo01, hi01);
            interleave(g.line[2], g.line[3], j, lo23, hi23);
            __m256i s0 =
                _mm256_add_epi32(_mm256_madd_epi16(lo01, w01), _mm256_madd_epi16(lo23, w23));
            __m256i s1 =
                _mm256_add_epi32(_mm256_madd_epi16(hi01, w01), _mm256_madd_epi16(hi23, w23));
            __m256i* a = reinterpret_cast<__m256i*>(acc + j);
            if (!first) {
                s0 = _mm256_add_epi32(s0, _mm256_loadu_si256(a));
                s1 = _mm256_add_epi32(s1, _mm256_loadu_si256(a + 1));
            }
            _mm256_storeu_si256(a, s0);
            _mm256_storeu_si256(a + 1, s1);
        }
    }
    accumulateFrom(lines, weights, count, vectorEnd, n, acc, init);
}

// Sixteen rounded sums, saturated to signed 16 bits, in their natural order.
VORLIX_AVX2 inline __m256i shiftedPack(const int32_t* s, __m256i add, __m128i shift,
                                       __m256i offset) {
    const __m256i* p = reinterpret_cast<const __m256i*>(s);
    const __m256i lo = _mm256_sub_epi32(
        _mm256_sra_epi32(_mm256_add_epi32(_mm256_loadu_si256(p), add), shift), offset);
    const __m256i hi = _mm256_sub_epi32(
        _mm256_sra_epi32(_mm256_add_epi32(_mm256_loadu_si256(p + 1), add), shift), offset);
    // packs works per 128-bit half, leaving sums 0-3, 8-11, 4-7 and 12-15 in the four quarters;
    // the 0xD8 permute restores the order 0..15.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}

VORLIX_AVX2 void finish16s(const int32_t* sums, int n, int32_t add, int shift, int16_t* out) {
    const __m256i a = _mm256_set1_epi32(add), none = _mm256_setzero_si256();
    const __m128i s = _mm_cvtsi32_si128(shift);
    const int end = n & ~15;
    for (int j = 0; j < end; j += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), shiftedPack(sums + j, a, s, none));
    finishFrom(sums, end, n, add, shift, out);
}

VORLIX_AVX2 void finish8(const int32_t* sums, int n, int32_t add, int shift, uint8_t* out) {
    const __m256i a = _mm256_set1_epi32(add), none = _mm256_setzero_si256();
    const __m128i s = _mm_cvtsi32_si128(shift);
    const int end = n & ~15;
    for (int j = 0; j < end; j += 16) {
        const __m256i v = shiftedPack(sums + j, a, s, none);
        // Packing the two 128-bit halves against each other keeps the sixteen bytes in column
        // order.
        const __m128i bytes =
            _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), bytes);
    }
    finishFrom(sums, end, n, add, shift, out);
}

// Uses the same clamp-around-the-middle steps as the SSE2 finish16, sixteen values at a time.
VORLIX_AVX2 void finish16(const int32_t* sums, int n, int32_t add, int shift, uint16_t* out) {
    const __m256i a = _mm256_set1_epi32(add), half32 = _mm256_set1_epi32(16384);
    const __m256i half = _mm256_set1_epi16(16384), minusHalf = _mm256_set1_epi16(-16384);
    const __m128i s = _mm_cvtsi32_si128(shift);
    const int end = n & ~15;
    for (int j = 0; j < end; j += 16) {
        __m256i v = shiftedPack(sums + j, a, s, half32);
        v = _mm256_min_epi16(_mm256_max_epi16(v, minusHalf), half);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_add_epi16(v, half));
    }
    finishFrom(sums, end, n, add, shift, out);
}

#undef VORLIX_AVX2

}  // namespace avx2

#endif  // VORLIX_ZOOM_X86

// One level's loops.
struct Loops {
    void (*filter8)(const uint8_t*, int, const HorizontalPlan&, int32_t*);
    void (*filter16)(const uint16_t*, int, const HorizontalPlan&, int32_t*);
    void (*filter16s)(const int16_t*, int, const HorizontalPlan&, int32_t*);
    void (*accumulate8)(const uint8_t* const*, const int16_t*, int, int, int32_t*, bool);
    void (*accumulate16)(const uint16_t* const*, const int16_t*, int, int, int32_t*, bool);
    void (*accumulate16s)(const int16_t* const*, const int16_t*, int, int, int32_t*, bool);
    void (*finish16s)(const int32_t*, int, int32_t, int, int16_t*);
    void (*finish8)(const int32_t*, int, int32_t, int, uint8_t*);
    void (*finish16)(const int32_t*, int, int32_t, int, uint16_t*);
};

// The tables are constant: changing the level changes which table active() returns, never a
// table's contents.
constexpr Loops kPlain{
    filterAny<uint8_t>,       filterAny<uint16_t>,       filterAny<int16_t>,
    accumulatePlain<uint8_t>, accumulatePlain<uint16_t>, accumulatePlain<int16_t>,
    finishPlain<int16_t>,     finishPlain<uint8_t>,      finishPlain<uint16_t>};
#if VORLIX_ZOOM_X86
constexpr Loops kSse2{sse2::filter<uint8_t>,
                      sse2::filter<uint16_t>,
                      sse2::filter<int16_t>,
                      sse2::accumulate<uint8_t>,
                      sse2::accumulate<uint16_t>,
                      sse2::accumulate<int16_t>,
                      sse2::finish16s,
                      sse2::finish8,
                      sse2::finish16};
constexpr Loops kAvx2{avx2::filter<uint8_t>,
                      avx2::filter<uint16_t>,
                      avx2::filter<int16_t>,
                      avx2::accumulate<uint8_t>,
                      avx2::accumulate<uint16_t>,
                      avx2::accumulate<int16_t>,
                      avx2::finish16s,
                      avx2::finish8,
                      avx2::finish16};
#endif

// Levels not built into this binary fall to default and are reported unavailable, so
// setVectorLevel refuses them.
bool available(VectorLevel level) {
    switch (level) {
        case VectorLevel::none:
            return true;
#if VORLIX_ZOOM_X86
        case VectorLevel::sse2:
            return true;  // part of every x86-64 processor
        case VectorLevel::avx2:
            // AVX2 is checked on the running processor, because the build does not assume it.
            return cpuHasAvx2();
#endif
        default:
            return false;
    }
}

// Any other level, including one not built, gets the plain loops.
const Loops* loopsFor(VectorLevel level) {
#if VORLIX_ZOOM_X86
    if (level == VectorLevel::avx2) return &kAvx2;
    if (level == VectorLevel::sse2) return &kSse2;
#endif
    return &kPlain;
}

VectorLevel bestLevel() {
    // Tries the widest level first, so an AVX2 processor gets AVX2, other x86 processors get SSE2,
    // and other builds get the plain loops.
    for (VectorLevel l : {VectorLevel::avx2, VectorLevel::sse2})
        if (available(l)) return l;
    return VectorLevel::none;
}

std::atomic<VectorLevel>& levelSetting() {
    // A function-local static is initialised once, on first use and thread-safely, so bestLevel
    // runs a single time.
    static std::atomic<VectorLevel> level{bestLevel()};
    return level;
}

const Loops& active() {
    // Each call reads the level once, so one call never mixes loops from two tables.
    return *loopsFor(levelSetting().load(std::memory_order_relaxed));
}

}  // namespace

VectorLevel vectorLevel() {
    return levelSetting().load();
}

bool setVectorLevel(VectorLevel level) {
    // An unavailable level leaves the setting as it was.
    if (!available(level)) return false;
    levelSetting().store(level);
    return true;
}

// Each wrapper fetches the table at call time, so a newly set level applies from the next call on.
void filterRow(const uint8_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    active().filter8(src, channels, plan, sums);
}
void filterRow(const uint16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    active().filter16(src, channels, plan, sums);
}
void filterRow(const int16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    active().filter16s(src, channels, plan, sums);
}
void accumulateLines(const uint8_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    active().accumulate8(lines, weights, count, n, acc, init);
}
void accumulateLines(const uint16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    active().accumulate16(lines, weights, count, n, acc, init);
}
void accumulateLines(const int16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    active().accumulate16s(lines, weights, count, n, acc, init);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, int16_t* out) {
    active().finish16s(sums, n, add, shift, out);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, uint8_t* out) {
    active().finish8(sums, n, add, shift, out);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, uint16_t* out) {
    active().finish16(sums, n, add, shift, out);
}

}  // namespace fx::zoomrows
