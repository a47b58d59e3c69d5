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
BENCHMARK(bleachBypass)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void colorCorrect(benchmark::State& state) {
    renderColourEffect(state, colorCorrectDescriptor, [](const vtest::EffectInstance& e) {
        e.set("ccMasterHue", 20);  // hue, zones and master tables: every step runs
        e.set("ccMasterSat", 15);
        e.set("ccContrast", 10);
        e.set("ccShadBri", 20);
        e.set("ccHighR", 10);
    });
}
BENCHMARK(colorCorrect)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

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
    ->Unit(benchmark::kMillisecond);

// A swatch-book gel at its defaults: the three tables, then highlight protection (a luminance
// mask and a blend), which every gel effect runs unless Preserve Highlights is 0.
void gelFilter(benchmark::State& state) {
    renderColourEffect(state, gamColorDescriptor,
                       [](const vtest::EffectInstance& e) { e.set("presets", 38); });
}
BENCHMARK(gelFilter)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void flashing(benchmark::State& state) {
    renderColourEffect(state, flashingDescriptor, [](const vtest::EffectInstance& e) {
        e.set("sBrightness", 40);  // both zones: both tables and both steps run
        e.set("sPresets", 47);
        e.set("hBrightness", 30);
    });
}
BENCHMARK(flashing)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);
// The soft and diffusion family over the same 6000 x 4000 picture.
void diffusion(benchmark::State& state) {
    const bool texture = state.range(1) != 0;
    renderColourEffect(
        state, diffusionDescriptor,
        texture ? [](const vtest::EffectInstance& e) {
            e.set("glowBrightness", 120);
            e.set("diffTexture", 3);  // placed, rotated and stretched over the picture
            e.set("diffTexBlend", 3);
            e.set("dveRotate", 20);
        }
                : [](const vtest::EffectInstance& e) { e.set("glowBrightness", 120); });
}
BENCHMARK(diffusion)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"bytes", "texture"})
    ->Unit(benchmark::kMillisecond);

void halo(benchmark::State& state) {
    renderColourEffect(state, haloDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(halo)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void overexpose(benchmark::State& state) {
    renderColourEffect(state, overexposeDescriptor,
                       [](const vtest::EffectInstance& e) { e.set("amount", 30); });
}
BENCHMARK(overexpose)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void lowContrast(benchmark::State& state) {
    renderColourEffect(state, lowContrastDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(lowContrast)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void softEffects(benchmark::State& state) {
    renderColourEffect(state, state.range(1) ? warmSoftEffectsDescriptor : softEffectsDescriptor,
                       [](const vtest::EffectInstance&) {});
}
BENCHMARK(softEffects)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"bytes", "warm"})
    ->Unit(benchmark::kMillisecond);

// The star filters over the same 6000 x 4000 picture at their defaults.
void star(benchmark::State& state) {
    renderColourEffect(state, starDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(star)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void variStar(benchmark::State& state) {
    renderColourEffect(state, variStarDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(variStar)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
