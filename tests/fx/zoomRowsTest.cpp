#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fx/zoomRows.h"

namespace zr = fx::zoomrows;

namespace {

// Tables like the resampler's: 1 to 9 taps per pixel whose weights sum to 16384, some negative.
zr::HorizontalPlan randomPlan(std::mt19937& rng, int outputs, int inputs) {
    zr::HorizontalPlan plan;
    for (int i = 0; i < outputs; ++i) {
        const int n = std::uniform_int_distribution<int>(1, std::min(9, inputs))(rng);
        const int first = std::uniform_int_distribution<int>(0, inputs - n)(rng);
        plan.taps.push_back({first, (n + 1) / 2, int32_t(plan.weights.size())});
        int rest = 16384;
        for (int k = 0; k < n - 1; ++k) {
            const int w = std::uniform_int_distribution<int>(-900, rest / 2)(rng);
            plan.weights.push_back(int16_t(w));
            rest -= w;
        }
        plan.weights.push_back(int16_t(rest));
        if (n & 1) plan.weights.push_back(0);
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
            // The extra pixel is the one that odd tap counts read with weight 0.
            std::vector<T> src = randomLine<T>(rng, size_t(inputs + 1) * channels, lo, hi);
            std::vector<int32_t> a(23 * channels), b(23 * channels);
            zr::filterRow(src.data(), channels, plan, a.data());
            zr::plain::filterRow(src.data(), channels, plan, b.data());
            ASSERT_EQ(a, b) << channels << " " << inputs;
        }
}

TEST(ZoomRows, VectorFilterMatchesPlainLoops) {
    compareFilterRow<uint8_t>(0, 255);
    compareFilterRow<uint16_t>(0, 32768);
    compareFilterRow<int16_t>(-16320, 32640);
}

template <class T>
void compareAccumulate(int lo, int hi) {
    std::mt19937 rng(11);
    for (int count : {1, 2, 3, 4, 5, 8, 9})
        for (int n : {1, 7, 8, 9, 31, 64}) {
            std::vector<std::vector<T>> storage;
            std::vector<const T*> lines;
            std::vector<int16_t> weights;
            for (int k = 0; k < count; ++k) {
                storage.push_back(randomLine<T>(rng, size_t(n), lo, hi));
                weights.push_back(int16_t(std::uniform_int_distribution<int>(-500, 4000)(rng)));
            }
            for (auto& s : storage) lines.push_back(s.data());
            for (bool init : {true, false}) {
                std::vector<int32_t> a(n, 1234), b(n, 1234);
                zr::accumulateLines(lines.data(), weights.data(), count, n, a.data(), init);
                zr::plain::accumulateLines(lines.data(), weights.data(), count, n, b.data(), init);
                ASSERT_EQ(a, b) << count << " " << n << " " << init;
            }
        }
}

TEST(ZoomRows, VectorAccumulateMatchesPlainLoops) {
    compareAccumulate<uint8_t>(0, 255);
    compareAccumulate<uint16_t>(0, 32768);
    compareAccumulate<int16_t>(-16320, 32640);
}

template <class T>
void compareFinish(int32_t add, int shift) {
    std::mt19937 rng(3);
    for (int n : {1, 8, 15, 33}) {
        std::vector<int32_t> sums(n);
        std::uniform_int_distribution<int32_t> d(-(1 << 28), 1 << 29);
        for (int32_t& s : sums) s = d(rng);
        sums[0] = (1 << 29);  // well above every limit
        std::vector<T> a(n), b(n);
        zr::finish(sums.data(), n, add, shift, a.data());
        zr::plain::finish(sums.data(), n, add, shift, b.data());
        ASSERT_EQ(a, b) << n;
    }
}

TEST(ZoomRows, VectorFinishMatchesPlainLoopsAndClamps) {
    compareFinish<int16_t>(128, 8);
    compareFinish<uint8_t>(1 << 19, 20);
    compareFinish<uint16_t>(1 << 11, 12);
    compareFinish<uint16_t>(1 << 11, 14);
    const int32_t sums[9] = {-5000, 0, 4095 << 12, (32768 << 12) + 4000, 1 << 30, 7, 8, 9, 10};
    uint16_t out[9];
    zr::finish(sums, 9, 1 << 11, 12, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 4095);
    EXPECT_EQ(out[3], 32768);
    EXPECT_EQ(out[4], 32768);
}

}  // namespace
