#include "fx/zoomRows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fx::zoomrows {

namespace {

// One sample as the 16-bit lane the multiply-add sees. 16-bit pixels are biased into the signed
// range; the wrap of the cast is what the vector code does for values beyond 32768 too.
inline int32_t lane(uint8_t v) {
    return v;
}
inline int32_t lane(int16_t v) {
    return v;
}
inline int32_t lane(uint16_t v) {
    return int16_t(uint16_t(v - kBias16));
}

// Sums wrap like the vector lanes instead of overflowing; the weight tables keep them in range.
inline uint32_t product(int16_t w, int32_t v) {
    return uint32_t(int32_t(w) * v);
}

template <class T>
void filterRowPlain(const T* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    const size_t count = plan.taps.size();
    for (size_t i = 0; i < count; ++i) {
        const PixelTaps& t = plan.taps[i];
        const int16_t* w = plan.weights.data() + t.offset;
        const T* p = src + size_t(t.first) * size_t(channels);
        for (int c = 0; c < channels; ++c) {
            uint32_t s = 0;
            for (int k = 0; k < 2 * t.pairs; ++k) s += product(w[k], lane(p[k * channels + c]));
            sums[i * channels + c] = int32_t(s);
        }
    }
}

template <class T>
void accumulatePlain(const T* const* lines, const int16_t* weights, int count, int from, int n,
                     int32_t* acc, bool init) {
    for (int j = from; j < n; ++j) {
        uint32_t s = init ? 0u : uint32_t(acc[j]);
        for (int k = 0; k < count; ++k) s += product(weights[k], lane(lines[k][j]));
        acc[j] = int32_t(s);
    }
}

template <class T>
void finishPlain(const int32_t* sums, int from, int n, int32_t add, int shift, T* out, int64_t lo,
                 int64_t hi) {
    for (int j = from; j < n; ++j) {
        const int64_t v = (int64_t(sums[j]) + add) >> shift;
        out[j] = T(std::clamp(v, lo, hi));
    }
}

constexpr int64_t kMax16 = 32768;

#if defined(__SSE2__)

inline __m128i weightPair(const int16_t* w) {
    int32_t pair;
    std::memcpy(&pair, w, sizeof pair);
    return _mm_set1_epi32(pair);
}

inline __m128i weightPair(int16_t a, int16_t b) {
    return _mm_set1_epi32(int32_t(uint16_t(a)) | int32_t(uint32_t(uint16_t(b)) << 16));
}

// Two neighbouring four-channel pixels as 16-bit lanes, channel by channel: p0c0 p1c0 p0c1 ...
inline __m128i pixelPair(const uint8_t* p) {
    __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    x = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 4));
    return _mm_unpacklo_epi8(x, _mm_setzero_si128());
}

inline __m128i interleaveHalves(__m128i x) {
    return _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
}

inline __m128i pixelPair(const int16_t* p) {
    return interleaveHalves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

inline __m128i pixelPair(const uint16_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return interleaveHalves(_mm_sub_epi16(x, _mm_set1_epi16(int16_t(kBias16))));
}

template <class T>
void filterRow4(const T* src, const HorizontalPlan& plan, int32_t* sums) {
    const size_t count = plan.taps.size();
    const int16_t* weights = plan.weights.data();
    for (size_t i = 0; i < count; ++i) {
        const PixelTaps& t = plan.taps[i];
        const int16_t* w = weights + t.offset;
        const T* p = src + size_t(t.first) * 4;
        __m128i acc = _mm_setzero_si128();
        for (int k = 0; k < t.pairs; ++k)
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pixelPair(p + 8 * k), weightPair(w + 2 * k)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i), acc);
    }
}

// Eight samples of each of two lines, interleaved into two vectors of 16-bit lanes.
inline void interleave8(const int16_t* a, const int16_t* b, int j, __m128i& lo, __m128i& hi) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
    lo = _mm_unpacklo_epi16(va, vb);
    hi = _mm_unpackhi_epi16(va, vb);
}

inline void interleave8(const uint16_t* a, const uint16_t* b, int j, __m128i& lo, __m128i& hi) {
    const __m128i bias = _mm_set1_epi16(int16_t(kBias16));
    const __m128i va =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)), bias);
    const __m128i vb =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j)), bias);
    lo = _mm_unpacklo_epi16(va, vb);
    hi = _mm_unpackhi_epi16(va, vb);
}

inline void interleave8(const uint8_t* a, const uint8_t* b, int j, __m128i& lo, __m128i& hi) {
    const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + j));
    const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + j));
    const __m128i ab = _mm_unpacklo_epi8(va, vb);
    lo = _mm_unpacklo_epi8(ab, _mm_setzero_si128());
    hi = _mm_unpackhi_epi8(ab, _mm_setzero_si128());
}

// Adds up to four lines at a time, so that the accumulator is loaded and stored once per group.
template <class T>
void accumulateVector(const T* const* lines, const int16_t* weights, int count, int n, int32_t* acc,
                      bool init) {
    if (count <= 0) return accumulatePlain(lines, weights, count, 0, n, acc, init);
    const int vectorEnd = n & ~7;
    for (int k = 0; k < count; k += 4) {
        const int group = std::min(4, count - k);
        const T* l0 = lines[k];
        const T* l1 = group > 1 ? lines[k + 1] : l0;
        const T* l2 = group > 2 ? lines[k + 2] : l0;
        const T* l3 = group > 3 ? lines[k + 3] : l0;
        const __m128i w01 = weightPair(weights[k], group > 1 ? weights[k + 1] : int16_t(0));
        const __m128i w23 = weightPair(group > 2 ? weights[k + 2] : int16_t(0),
                                       group > 3 ? weights[k + 3] : int16_t(0));
        const bool first = init && k == 0;
        for (int j = 0; j < vectorEnd; j += 8) {
            __m128i lo01, hi01, lo23, hi23;
            interleave8(l0, l1, j, lo01, hi01);
            interleave8(l2, l3, j, lo23, hi23);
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
    accumulatePlain(lines, weights, count, vectorEnd, n, acc, init);
}

inline __m128i shifted(const int32_t* s, __m128i add, __m128i shift) {
    return _mm_sra_epi32(_mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), add),
                         shift);
}

#endif  // __SSE2__

}  // namespace

namespace plain {

void filterRow(const uint8_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    filterRowPlain(src, channels, plan, sums);
}
void filterRow(const uint16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    filterRowPlain(src, channels, plan, sums);
}
void filterRow(const int16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    filterRowPlain(src, channels, plan, sums);
}
void accumulateLines(const uint8_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    accumulatePlain(lines, weights, count, 0, n, acc, init);
}
void accumulateLines(const uint16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    accumulatePlain(lines, weights, count, 0, n, acc, init);
}
void accumulateLines(const int16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    accumulatePlain(lines, weights, count, 0, n, acc, init);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, int16_t* out) {
    finishPlain(sums, 0, n, add, shift, out, -32768, 32767);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, uint8_t* out) {
    finishPlain(sums, 0, n, add, shift, out, 0, 255);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, uint16_t* out) {
    finishPlain(sums, 0, n, add, shift, out, 0, kMax16);
}

}  // namespace plain

#if defined(__SSE2__)

void filterRow(const uint8_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    if (channels == 4) return filterRow4(src, plan, sums);
    filterRowPlain(src, channels, plan, sums);
}
void filterRow(const uint16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    if (channels == 4) return filterRow4(src, plan, sums);
    filterRowPlain(src, channels, plan, sums);
}
void filterRow(const int16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    if (channels == 4) return filterRow4(src, plan, sums);
    filterRowPlain(src, channels, plan, sums);
}
void accumulateLines(const uint8_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    accumulateVector(lines, weights, count, n, acc, init);
}
void accumulateLines(const uint16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    accumulateVector(lines, weights, count, n, acc, init);
}
void accumulateLines(const int16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    accumulateVector(lines, weights, count, n, acc, init);
}

void finish(const int32_t* sums, int n, int32_t add, int shift, int16_t* out) {
    const __m128i a = _mm_set1_epi32(add), s = _mm_cvtsi32_si128(shift);
    const int end = n & ~7;
    for (int j = 0; j < end; j += 8) {
        const __m128i v = _mm_packs_epi32(shifted(sums + j, a, s), shifted(sums + j + 4, a, s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), v);
    }
    finishPlain(sums, end, n, add, shift, out, -32768, 32767);
}

void finish(const int32_t* sums, int n, int32_t add, int shift, uint8_t* out) {
    const __m128i a = _mm_set1_epi32(add), s = _mm_cvtsi32_si128(shift);
    const int end = n & ~7;
    for (int j = 0; j < end; j += 8) {
        const __m128i v = _mm_packs_epi32(shifted(sums + j, a, s), shifted(sums + j + 4, a, s));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(v, v));
    }
    finishPlain(sums, end, n, add, shift, out, 0, 255);
}

void finish(const int32_t* sums, int n, int32_t add, int shift, uint16_t* out) {
    // 0..32768 does not fit a signed 16-bit lane: clamp around the middle and shift back.
    const __m128i a = _mm_set1_epi32(add), s = _mm_cvtsi32_si128(shift);
    const __m128i half32 = _mm_set1_epi32(16384), half = _mm_set1_epi16(16384);
    const __m128i minusHalf = _mm_set1_epi16(-16384);
    const int end = n & ~7;
    for (int j = 0; j < end; j += 8) {
        const __m128i lo = _mm_sub_epi32(shifted(sums + j, a, s), half32);
        const __m128i hi = _mm_sub_epi32(shifted(sums + j + 4, a, s), half32);
        __m128i v = _mm_packs_epi32(lo, hi);
        v = _mm_min_epi16(_mm_max_epi16(v, minusHalf), half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_add_epi16(v, half));
    }
    finishPlain(sums, end, n, add, shift, out, 0, kMax16);
}

#else

void filterRow(const uint8_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    plain::filterRow(src, channels, plan, sums);
}
void filterRow(const uint16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    plain::filterRow(src, channels, plan, sums);
}
void filterRow(const int16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums) {
    plain::filterRow(src, channels, plan, sums);
}
void accumulateLines(const uint8_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    plain::accumulateLines(lines, weights, count, n, acc, init);
}
void accumulateLines(const uint16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    plain::accumulateLines(lines, weights, count, n, acc, init);
}
void accumulateLines(const int16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init) {
    plain::accumulateLines(lines, weights, count, n, acc, init);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, int16_t* out) {
    plain::finish(sums, n, add, shift, out);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, uint8_t* out) {
    plain::finish(sums, n, add, shift, out);
}
void finish(const int32_t* sums, int n, int32_t add, int shift, uint16_t* out) {
    plain::finish(sums, n, add, shift, out);
}

#endif

}  // namespace fx::zoomrows
