#include <benchmark/benchmark.h>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

void chromaticAberration(benchmark::State& state) {
    const int bytes = int(state.range(0));
    const bool banded = state.range(1) != 0;
    fx::PixelBufferPtr picture = vtest::makeScene(3000, 2000, bytes);
    vtest::EffectInstance e(chromaticAberrationDescriptor);
    e.set("redAmount", 60);
    e.set("blueAmount", -40);
    e.set("greenAmount", 20);
    e.set("greenPosX", 30);
    for (auto _ : state) {
        fx::PixelBufferPtr out = banded ? vtest::renderBanded(e.get(), *picture, 512)
                                        : vtest::renderWhole(e.get(), *picture);
        benchmark::DoNotOptimize(out->data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(picture->width) * picture->height);
}
BENCHMARK(chromaticAberration)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"bytes", "banded"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
