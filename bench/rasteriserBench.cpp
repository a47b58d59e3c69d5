#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fx/zPath.h"
#include "fx/zRenderer.h"
#include "fx/zStencil.h"

namespace {

constexpr int kSide = 4000;

// A regular polygon of many sides, filling most of the mask.
ZPath polygon(int sides) {
    ZPath path;
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * 3.141592653589793 * i / sides;
        const float x = float(2000 + 1900 * std::cos(a)), y = float(2000 + 1900 * std::sin(a));
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    path.close();
    path.finish();
    return path;
}

// A self-crossing star: every 13th of 32 points joined, so that its spokes overlap many times.
ZPath star() {
    ZPath path;
    for (int i = 0; i < 32; ++i) {
        const double a = 2 * 3.141592653589793 * ((i * 13) % 32) / 32;
        const float x = float(2000 + 1950 * std::cos(a)), y = float(2000 + 1950 * std::sin(a));
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    path.close();
    path.finish();
    return path;
}

// Arguments: bytes per channel, shape (0 polygon of 1024 sides, 1 star), fill rule.
void fillMask(benchmark::State& state) {
    const int bytes = int(state.range(0));
    const ZPath path = state.range(1) == 0 ? polygon(1024) : star();
    std::vector<uint8_t> mask(size_t(kSide) * kSide * bytes, 0);
    ZRenderer renderer;
    renderer.setTarget(ZRaster{mask.data(), kSide, kSide, kSide * bytes, 1, bytes, 0});
    renderer.maskTarget = true;
    ZColorStencil white(255, 255, 255, 255);
    for (auto _ : state) {
        renderer.render(path, nullptr, &white, int(state.range(2)));
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(fillMask)
    ->ArgsProduct({{1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"bytes", "star", "nonZero"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
