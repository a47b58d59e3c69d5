// The grad, tint and spot effects at their default settings over a 3000 x 2000 picture, whole and
// in bands of 512 rows as the final render asks for them.

#include <benchmark/benchmark.h>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

void renderGradEffect(benchmark::State& state, const fx::PluginDescriptor& descriptor) {
    const int bytes = int(state.range(0));
    const bool banded = state.range(1) != 0;
    static fx::PixelBufferPtr pictures[3];
    if (!pictures[bytes]) pictures[bytes] = vtest::makeScene(3000, 2000, bytes);
    const fx::PixelBuffer& picture = *pictures[bytes];
    vtest::EffectInstance e(descriptor);
    for (auto _ : state) {
        fx::PixelBufferPtr out = banded ? vtest::renderBanded(e.get(), picture, 512)
                                        : vtest::renderWhole(e.get(), picture);
        benchmark::DoNotOptimize(out->data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(picture.width) * picture.height);
}

#define GRAD_BENCHMARK(name, descriptor)     \
    void name(benchmark::State& state) {     \
        renderGradEffect(state, descriptor); \
    }                                        \
    BENCHMARK(name)                          \
        ->ArgsProduct({{1, 2}, {0, 1}})      \
        ->ArgNames({"bytes", "banded"})      \
        ->Unit(benchmark::kMillisecond)

GRAD_BENCHMARK(colorGrad, colorGradDescriptor);
GRAD_BENCHMARK(stripGrad, stripGradDescriptor);
GRAD_BENCHMARK(dualGrad, dualGradDescriptor);
GRAD_BENCHMARK(combinedGrad, combinedGradDescriptor);
GRAD_BENCHMARK(sunsetTwilight, sunsetTwilightDescriptor);
GRAD_BENCHMARK(ndGrad, ndGradDescriptor);
GRAD_BENCHMARK(tint, tintDescriptor);
GRAD_BENCHMARK(dualTint, dualTintDescriptor);
GRAD_BENCHMARK(centerSpot, centerSpotDescriptor);
GRAD_BENCHMARK(colorSpot, colorSpotDescriptor);

}  // namespace
