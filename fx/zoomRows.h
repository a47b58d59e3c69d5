#pragma once

#include <cstdint>
#include <vector>

// The integer row loops of the resampler. Weights are 14-bit fixed point held as int16 and
// multiplied two taps at a time (a multiply-add of 16-bit pairs into 32-bit sums), so one
// instruction serves two taps of four channels.
namespace fx::zoomrows {

// 16-bit samples (0..32768) do not fit a signed 16-bit lane; they are filtered as v - kBias16 and
// the caller adds kBias16 times the weight sum (always 16384) back.
constexpr int32_t kBias16 = 16384;

// Source lines handed to filterRow must have this many readable pixels past their last one: tap
// counts are padded with zero weights to whole groups of four.
constexpr int kLinePadding = 3;

// The taps of one output pixel: count source pixels from first, weights from offset (padded with
// zeros to a multiple of four).
struct PixelTaps {
    int32_t first;
    int32_t count;
    int32_t offset;
};

struct HorizontalPlan {
    std::vector<PixelTaps> taps;
    std::vector<int16_t> weights;

    void add(int32_t first, const int32_t* weights, int count);
};

// Per-channel weighted sums of every output pixel into sums (taps.size() * channels values), for
// 1- or 4-channel lines. uint16 input is filtered with the bias above.
void filterRow(const uint8_t* src, int channels, const HorizontalPlan& plan, int32_t* sums);
void filterRow(const uint16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums);
void filterRow(const int16_t* src, int channels, const HorizontalPlan& plan, int32_t* sums);

// acc[j] = (init ? 0 : acc[j]) + sum over k of weights[k] * lines[k][j], for j < n.
// uint16 input is summed with the bias above.
void accumulateLines(const uint8_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init);
void accumulateLines(const uint16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init);
void accumulateLines(const int16_t* const* lines, const int16_t* weights, int count, int n,
                     int32_t* acc, bool init);

// out[j] = clamp((sums[j] + add) >> shift) with an arithmetic shift, to the range of the output:
// int16, 0..255, or 0..32768 for 16-bit pixels.
void finish(const int32_t* sums, int n, int32_t add, int shift, int16_t* out);
void finish(const int32_t* sums, int n, int32_t add, int shift, uint8_t* out);
void finish(const int32_t* sums, int n, int32_t add, int shift, uint16_t* out);

// Which instructions the loops above use: the widest the processor has, found once. Every level
// gives the same numbers; tests switch between them to prove it.
enum class VectorLevel { none, sse2, avx2 };
VectorLevel vectorLevel();
// False, changing nothing, when the processor lacks the level.
bool setVectorLevel(VectorLevel level);

}  // namespace fx::zoomrows
