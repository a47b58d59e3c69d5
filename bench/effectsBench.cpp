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
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The colour effects over a 6000 x 4000 picture, one whole-picture render into a buffer made
// once: the effect reads the picture through its input record and writes the buffer, so that
// neither fresh pages nor copies of the picture are timed.
void renderColourEffect(benchmark::State& state, const fx::PluginDescriptor& descriptor,
                        void (*settings)(const vtest::EffectInstance&)) {
    const int bytes = int(state.range(0));
    static fx::PixelBufferPtr pictures[3];
    if (!pictures[bytes]) pictures[bytes] = vtest::makeScene(6000, 4000, bytes);
    fx::PixelBuffer& picture = *pictures[bytes];
    fx::PixelBufferPtr buffer = picture.clone();
    vtest::EffectInstance e(descriptor);
    settings(e);
    vtest::PictureCaller caller(picture, 1);
    RenderInfo request(&caller);
    request.setImage(buffer.get(), buffer->bounds);
    request.regionRect = picture.bounds;
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    fx::Plugin* instance = e.get();
    instance->param(0)->v.input.image = &picture;
    for (auto _ : state) {
        descriptor.prepare(instance, &request);
        if (descriptor.isActive(instance)) descriptor.render(instance, &request);
        benchmark::DoNotOptimize(buffer->data);
    }
    instance->param(0)->v.input.image = nullptr;
    state.SetItemsProcessed(state.iterations() * int64_t(picture.width) * picture.height);
}

void bleachBypass(benchmark::State& state) {
    renderColourEffect(state, bleachBypassDescriptor, [](const vtest::EffectInstance& e) {
        e.set("amount", 80);
        e.set("saturation", -30);  // the per-pixel HSV round trip
        e.set("contrast", 20);
        e.set("temperature", 10);
    });
}
BENCHMARK(bleachBypass)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("bytes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void colorCorrect(benchmark::State& state) {
    renderColourEffect(state, colorCorrectDescriptor, [](const vtest::EffectInstance& e) {
        e.set("ccMasterHue", 20);  // hue, zones and master tables: every step runs
        e.set("ccMasterSat", 15);
        e.set("ccContrast", 10);
        e.set("ccShadBri", 20);
        e.set("ccHighR", 10);
    });
}
BENCHMARK(colorCorrect)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("bytes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void crossProcessing(benchmark::State& state) {
    const int mode = int(state.range(1));
    renderColourEffect(
        state, crossProcessingDescriptor,
        mode == 0 ? [](const vtest::EffectInstance& e) { e.set("mode", 0); }
                  : [](const vtest::EffectInstance& e) { e.set("amount", 60); });
}
BENCHMARK(crossProcessing)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"bytes", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
