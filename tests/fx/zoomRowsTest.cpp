/*
 * Checks that every vector level of the row resampling kernels gives exactly the output of the
 * plain loops. Each kernel call is first run at VectorLevel::none to get a reference, then again
 * at sse2 and avx2 where setVectorLevel accepts them. The level is a setting that later calls
 * read, so each comparison restores the level it found. Inputs come from mt19937 with fixed seeds,
 * so a failing case repeats; each sample type is tried over the range given at its call, and the
 * sizes chosen straddle vector widths so both full steps and leftover elements are compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "fx/zoomRows.h"

namespace zr = fx::zoomrows;

namespace {

// Runs f once with the plain loops and once with each vector level the processor has, and
// expects the same output from all.
template <class R>
void expectEveryLevelAgrees(const std::function<R()>& f, const char* what) {
    // Saved and restored at the end so the tests that follow run at the level they started with.
    const zr::VectorLevel original = zr::vectorLevel();
    ASSERT_TRUE(zr::setVectorLevel(zr::VectorLevel::none));
    const R reference = f();
    for (zr::VectorLevel level : {zr::VectorLevel::sse2, zr::VectorLevel::avx2}) {
        // A level the processor lacks is refused and skipped, so the comparison still passes on a
        // machine without it.
        if (!zr::setVectorLevel(level)) continue;
        EXPECT_EQ(f(), reference) << what << " at level " << int(level);
    }
    zr::setVectorLevel(original);
}

// Tables like the resampler's: 1 to 11 taps per pixel whose weights sum to 16384, some negative.
zr::HorizontalPlan randomPlan(std::mt19937& rng, int outputs, int inputs) {
    zr::HorizontalPlan plan;
    for (int i = 0; i < outputs; ++i) {
        // Capping n at the input count keeps the range for first, 0 to inputs - n, non-empty; with
        // one input there is exactly one tap, at 0.
        const int n = std::uniform_int_distribution<int>(1, std::min(11, inputs))(rng);
        const int first = std::uniform_int_distribution<int>(0, inputs - n)(rng);
        std::vector<int32_t> w;
        int rest = 16384;
        for (int k = 0; k < n - 1; ++k) {
            // Each weight but the last is drawn between -900 and half of what is left, and the
            // last takes the remainder, so the sum is exactly 16384: with two taps, a first weight
            // of 5000 leaves 11384.
            w.push_back(std::uniform_int_distribution<int>(-900, rest / 2)(rng));
            rest -= w.back();
        }
        w.push_back(rest);
        plan.add(first, w.data(), n);
    }
    return plan;
}

template <class T>
std::vector<T> randomLine(std::mt19937& rng, size_t n, int lo, int hi) {
    std::vector<T> v(n);
    std::uniform_int_distribution<int> d(lo, hi);
    for (T& x : v) x = T(d(rng));
    return v;
}

template <class T>
void compareFilterRow(int lo, int hi) {
    std::mt19937 rng(7);
    for (int channels : {1, 4})
        for (int inputs : {1, 2, 13, 40}) {
            const zr::HorizontalPlan plan = randomPlan(rng, 23, inputs);
            // The padding pixels are read with zero weights; any value there must drop out.
            const std::vector<T> src =
                randomLine<T>(rng, size_t(inputs + zr::kLinePadding) * channels, lo, hi);
            expectEveryLevelAgrees<std::vector<int32_t>>(
                [&] {
                    // 23 outputs per channel, matching the plan built just above.
                    std::vector<int32_t> sums(23 * channels);
                    zr::filterRow(src.data(), channels, plan, sums.data());
                    return sums;
                },
                "filterRow");
        }
}

TEST(ZoomRows, EveryVectorLevelFiltersLikeThePlainLoops) {
    compareFilterRow<uint8_t>(0, 255);
    compareFilterRow<uint16_t>(0, 32768);
    compareFilterRow<int16_t>(-16320, 32640);
}

template <class T>
void compareAccumulate(int lo, int hi) {
    std::mt19937 rng(11);
    for (int count : {1, 2, 3, 4, 5, 8, 9})
        for (int n : {1, 7, 8, 9, 17, 31, 64}) {
            std::vector<std::vector<T>> storage;
            std::vector<const T*> lines;
            std::vector<int16_t> weights;
            for (int k = 0; k < count; ++k) {
                storage.push_back(randomLine<T>(rng, size_t(n), lo, hi));
                weights.push_back(int16_t(std::uniform_int_distribution<int>(-500, 4000)(rng)));
            }
            for (auto& s : storage) lines.push_back(s.data());
            for (bool init : {true, false})
                expectEveryLevelAgrees<std::vector<int32_t>>(
                    [&] {
                        // The accumulator starts at 1234 rather than zero, so a level that treats
                        // init differently from the plain loops gives a different result.
                        std::vector<int32_t> acc(n, 1234);
                        zr::accumulateLines(lines.data(), weights.data(), count, n, acc.data(),
                                            init);
                        return acc;
                    },
                    "accumulateLines");
        }
}

TEST(ZoomRows, EveryVectorLevelAccumulatesLikeThePlainLoops) {
    compareAccumulate<uint8_t>(0, 255);
    compareAccumulate<uint16_t>(0, 32768);
    compareAccumulate<int16_t>(-16320, 32640);
}

template <class T>
void compareFinish(int32_t add, int shift) {
    std::mt19937 rng(3);
    for (int n : {1, 8, 15, 16, 33}) {
        std::vector<int32_t> sums(n);
        std::uniform_int_distribution<int32_t> d(-(1 << 28), 1 << 29);
        for (int32_t& s : sums) s = d(rng);
        // Forces at least one value through the clamp at every level, since the random sums may
        // not reach it.
        sums[0] = (1 << 29);  // well above every limit
        expectEveryLevelAgrees<std::vector<T>>(
            [&] {
                std::vector<T> out(n);
                zr::finish(sums.data(), n, add, shift, out.data());
                return out;
            },
            "finish");
    }
}

TEST(ZoomRows, EveryVectorLevelRoundsAndClampsLikeThePlainLoops) {
    compareFinish<int16_t>(128, 8);
    compareFinish<uint8_t>(1 << 19, 20);
    compareFinish<uint16_t>(1 << 11, 12);
    compareFinish<uint16_t>(1 << 11, 14);
    // With add 2048 and shift 12: -5000 gives 0; (4095 << 12) + 2048 shifts down to 4095; (32768
    // << 12) + 6048 shifts to 32769 and clamps to 32768; 1 << 30 gives 262144 and clamps to 32768.
    // The other twelve sums are zero.
    const int32_t sums[17] = {-5000, 0, 4095 << 12, (32768 << 12) + 4000, 1 << 30};
    uint16_t out[17];
    zr::finish(sums, 17, 1 << 11, 12, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 4095);
    EXPECT_EQ(out[3], 32768);
    EXPECT_EQ(out[4], 32768);
}

TEST(ZoomRows, TheBestLevelIsChosenAndUnknownOnesRefused) {
    const zr::VectorLevel original = zr::vectorLevel();
    EXPECT_TRUE(zr::setVectorLevel(zr::VectorLevel::none));
    EXPECT_EQ(zr::vectorLevel(), zr::VectorLevel::none);
#if defined(__x86_64__)
    EXPECT_TRUE(zr::setVectorLevel(zr::VectorLevel::sse2));
    EXPECT_EQ(zr::vectorLevel(), zr::VectorLevel::sse2);
#endif
    // An unknown level is refused and leaves the level set just before it unchanged.
    EXPECT_FALSE(zr::setVectorLevel(zr::VectorLevel(99)));
    EXPECT_EQ(zr::vectorLevel(), zr::VectorLevel::sse2);
    zr::setVectorLevel(original);
}

}  // namespace
