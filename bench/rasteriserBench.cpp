#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fx/zPath.h"
#include "fx/zRenderer.h"
#include "fx/zStencil.h"

namespace {

constexpr int kSide = 4000;

// Points evenly around a circle, joined every step-th: step 1 gives a regular polygon, larger
// steps a self-crossing star.
ZPath ring(int points, int step, double radius) {
    ZPath path;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * 3.141592653589793 * ((i * step) % points) / points;
        const float x = float(2000 + radius * std::cos(a)), y = float(2000 + radius * std::sin(a));
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    path.close();
    path.finish();
    return path;
}

// Arguments: bytes per channel, shape (0 polygon of 1024 sides, 1 star of 32 points joined
// every 13th, so that its spokes overlap many times), fill rule.
void fillMask(benchmark::State& state) {
    const int bytes = int(state.range(0));
    const ZPath path = state.range(1) == 0 ? ring(1024, 1, 1900) : ring(32, 13, 1950);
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
