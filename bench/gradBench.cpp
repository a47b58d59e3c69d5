// The grad, tint and spot effects at their default settings over a 3000 x 2000 picture, whole and
// in bands of 512 rows.

#include <benchmark/benchmark.h>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

// Whole: one render of the picture into a buffer made once, the effect reading the picture
// through its input record, so that neither fresh pages nor copies are timed. Banded: as the
// final render asks for it, each band read with its margins into a buffer of its own.
void renderGradEffect(benchmark::State& state, const fx::PluginDescriptor& descriptor) {
    const int bytes = int(state.range(0));
    const bool banded = state.range(1) != 0;
    static fx::PixelBufferPtr pictures[3];
    if (!pictures[bytes]) pictures[bytes] = vtest::makeScene(3000, 2000, bytes);
    fx::PixelBuffer& picture = *pictures[bytes];
    vtest::EffectInstance e(descriptor);
    fx::Plugin* instance = e.get();
    if (banded) {
        for (auto _ : state) {
            fx::PixelBufferPtr out = vtest::renderBanded(instance, picture, 512);
            benchmark::DoNotOptimize(out->data);
        }
    } else {
        fx::PixelBufferPtr buffer = picture.clone();
        vtest::PictureCaller caller(picture, 1);
        RenderInfo request(&caller);
        request.setImage(buffer.get(), buffer->bounds);
        request.regionRect = picture.bounds;
        request.fullWidth = picture.width;
        request.fullHeight = picture.height;
        instance->param(0)->v.input.image = &picture;
        for (auto _ : state) {
            descriptor.prepare(instance, &request);
            if (descriptor.isActive(instance)) descriptor.render(instance, &request);
            benchmark::DoNotOptimize(buffer->data);
        }
        instance->param(0)->v.input.image = nullptr;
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
