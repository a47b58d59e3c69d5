/*
 * Benchmarks for effect modules over synthetic scenes, with pixels as Google Benchmark's items.
 * Most benchmarks set a few parameters on a fresh effect instance and hand off to
 * renderColourEffect. It keeps one 6000 x 4000 scene per depth for the program's life and, on
 * every iteration, reruns prepare and render into a buffer made once. chromaticAberration instead
 * compares whole and 512-row banded renders at 3000 x 2000 through the harness. rackFocusCancel
 * times how long a render takes to return once its caller starts answering "stop".
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

// Arguments: bytes per channel (1 or 2) and banded (0 whole, 1 bands of 512 rows). The scene is
// built for each run before the loop, so it is never timed.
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
        // Each iteration returns a new output buffer, so making that buffer is part of the timed
        // render here, unlike in renderColourEffect.
        fx::PixelBufferPtr out = banded ? vtest::renderBanded(e.get(), *picture, 512)
                                        : vtest::renderWhole(e.get(), *picture);
        benchmark::DoNotOptimize(out->data);
    }
    // Each iteration counts as 3000 x 2000 = 6,000,000 pixels.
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
    // The depth indexes the cache directly, so only slots 1 and 2 are used.
    const int bytes = int(state.range(0));
    static fx::PixelBufferPtr pictures[3];
    // Made on the first call for a depth and shared by every benchmark that uses this helper, so
    // later benchmarks pay nothing for the scene.
    if (!pictures[bytes]) pictures[bytes] = vtest::makeScene(6000, 4000, bytes);
    fx::PixelBuffer& picture = *pictures[bytes];
    // The effect reads the picture through param(0), not this buffer. What one iteration leaves in
    // the buffer therefore never feeds the next render.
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
    // The input record points at the shared picture for the loop's duration only; it is reset once
    // the loop ends, before the instance is destroyed.
    instance->param(0)->v.input.image = &picture;
    for (auto _ : state) {
        // prepare runs on every iteration, before isActive is asked. When the effect reports
        // itself inactive, only prepare is timed.
        descriptor.prepare(instance, &request);
        if (descriptor.isActive(instance)) descriptor.render(instance, &request);
        benchmark::DoNotOptimize(buffer->data);
    }
    // Cleared once the loop ends, so the instance holds no pointer to the cached picture
    // afterwards.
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

// The settings touch hue, saturation, contrast and both the shadow and highlight zones.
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
    // The second argument picks the settings: 0 sets "mode" to 0, and anything else sets "amount"
    // to 60 and leaves mode at its default.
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

// A swatch-book gel at its defaults: the three tables, then highlight protection (a luminance
// mask and a blend), which every gel effect runs unless Preserve Highlights is 0.
void gelFilter(benchmark::State& state) {
    renderColourEffect(state, gamColorDescriptor,
                       [](const vtest::EffectInstance& e) { e.set("presets", 38); });
}
// Without UseRealTime, the iteration count and reported time follow the main thread's processor
// time rather than wall-clock time.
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
    // texture 1 adds a placed and rotated texture blend to the glow; texture 0 sets only the glow
    // brightness.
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
    // The empty settings function leaves every parameter at the module's defaults.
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
    // The second argument picks the descriptor: non-zero runs the warm variant, zero the plain
    // one.
    renderColourEffect(state, state.range(1) ? warmSoftEffectsDescriptor : softEffectsDescriptor,
                       [](const vtest::EffectInstance&) {});
}
BENCHMARK(softEffects)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"bytes", "warm"})
    ->Unit(benchmark::kMillisecond);
// Rack Focus over 6000 x 4000 at the catalogue's default preset ("Soft Bokeh": boost 20, size
// 5) and at the largest aperture the sliders give (size 50 with blur 100).
void rackFocus(benchmark::State& state) {
    // largest 1 uses size 50 with blur 100; largest 0 uses boost 20 with size 5.
    const bool largest = state.range(1) != 0;
    renderColourEffect(
        state, rackFocusDescriptor,
        largest ? [](const vtest::EffectInstance& e) {
            e.set("size", 50);
            e.set("blur", 100);
        }
                : [](const vtest::EffectInstance& e) {
                      e.set("boost", 20);
                      e.set("size", 5);
                  });
}
// Iterations(1) takes a single render per argument set, so each result is one sample.
BENCHMARK(rackFocus)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"bytes", "largest"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// How long a Rack Focus render at its largest aperture takes to stop once the request asks it
// to, 300 ms into the render: the time from the request's first "stop" answer to the render's
// return, in milliseconds.
class TimedCaller : public vtest::PictureCaller {
public:
    using vtest::PictureCaller::PictureCaller;
    // Both cancel polling and progress reports go through due(), so whichever the effect calls
    // first after 300 ms gets "stop".
    bool isCanceled() override { return due(); }
    bool progress(int, int) override { return due(); }
    // start must be set before the render begins; asked holds the moment of the first "stop"
    // answer and is only meaningful while answered is true.
    std::chrono::steady_clock::time_point start, asked;
    bool answered = false;

private:
    // Example: polls at 290, 305 and 320 ms after start answer false, then true with asked set to
    // the 305 ms point, then true again without moving asked.
    bool due() {
        const auto now = std::chrono::steady_clock::now();
        if (now - start < std::chrono::milliseconds(300)) return false;
        if (!answered) asked = now, answered = true;
        return true;
    }
};

void rackFocusCancel(benchmark::State& state) {
    // A static 8-bit scene, shared by both iterations of this benchmark.
    static fx::PixelBufferPtr picture = vtest::makeScene(6000, 4000, 1);
    vtest::EffectInstance e(rackFocusDescriptor);
    e.set("size", 50);
    e.set("blur", 100);
    // Cloned once; the effect reads the picture through its input record and writes this buffer.
    fx::PixelBufferPtr buffer = picture->clone();
    fx::Plugin* instance = e.get();
    instance->param(0)->v.input.image = picture.get();
    double worst = 0.0;
    for (auto _ : state) {
        // A fresh caller on each iteration resets answered, so one iteration's stop time cannot
        // carry into the next.
        TimedCaller caller(*picture, 1);
        RenderInfo request(&caller);
        request.setImage(buffer.get(), buffer->bounds);
        request.regionRect = picture->bounds;
        request.fullWidth = picture->width;
        request.fullHeight = picture->height;
        // The clock starts after the request is built and just before prepare, so the 300 ms
        // includes prepare.
        caller.start = std::chrono::steady_clock::now();
        rackFocusDescriptor.prepare(instance, &request);
        rackFocusDescriptor.render(instance, &request);
        const auto end = std::chrono::steady_clock::now();
        // A render that finishes before 300 ms, or never polls after that, leaves answered false
        // and adds nothing. If that happens on both iterations, stop_ms reports 0.
        if (caller.answered)
            worst = std::max(worst,
                             std::chrono::duration<double, std::milli>(end - caller.asked).count());
    }
    instance->param(0)->v.input.image = nullptr;
    // The worst stop latency in milliseconds over the iterations run (two, as set below).
    state.counters["stop_ms"] = worst;
}
BENCHMARK(rackFocusCancel)->Unit(benchmark::kMillisecond)->Iterations(2);

// The star filters over the same 6000 x 4000 picture at their defaults.
void star(benchmark::State& state) {
    renderColourEffect(state, starDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(star)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void variStar(benchmark::State& state) {
    renderColourEffect(state, variStarDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(variStar)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

// Colour temperature and monochrome looks at typical settings, whole-picture renders.
#define COLOUR_BENCHMARK(function, descriptor, body)                                  \
    void function(benchmark::State& state) {                                            \
        renderColourEffect(state, descriptor, [](const vtest::EffectInstance& e) body); \
    }                                                                                   \
    BENCHMARK(function)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond)

// The braced body becomes the body of a lambda taking the instance as `e`. Each use defines the
// benchmark function and registers it for 1 and 2 bytes per channel.
COLOUR_BENCHMARK(blackAndWhite, blackAndWhiteDescriptor, {
    e.set("filter", 4);
    e.set("contrast", 15);
});
// Every COLOUR_BENCHMARK registration times in processor time rather than real time.
COLOUR_BENCHMARK(fluorescent, fluorescentDescriptor, { e.set("temperature", 10); });
COLOUR_BENCHMARK(temperature, temperatureDescriptor, {
    e.set("temperature", -25);
    e.set("Stemperature", 30);
});
COLOUR_BENCHMARK(kelvin, colorTempDescriptor, {
    e.set("destKelvin", 5500);
    e.set("exposure", 40);
});
COLOUR_BENCHMARK(monoTint, monoTintDescriptor, { e.set("gelOpacity", 85); });
COLOUR_BENCHMARK(selectiveSaturation, selectiveSaturationDescriptor, {
    e.set("sSat", -20);
    e.set("mSat", 40);
});
COLOUR_BENCHMARK(splitTone, splitToneDescriptor, {
    e.set("s_opacity", 40);
    e.set("h_opacity", 35);
    e.set("exposure", 30);
});
COLOUR_BENCHMARK(oldPhoto, oldPhotoDescriptor, { e.set("preset", 6); });
COLOUR_BENCHMARK(xRay, xRayDescriptor, { e.set("contrast", 10); });
COLOUR_BENCHMARK(colorInfrared, colorInfraredDescriptor, { e.set("contrast", 80); });

}  // namespace

// The film-lab and corrective family over the same 6000 x 4000 picture, at their defaults
// (Grain with soft grain; Defringe with every range on).
void grain(benchmark::State& state) {
    // Sets soft grain on the red channel only; the other grain parameters stay at their defaults.
    renderColourEffect(state, grainDescriptor,
                       [](const vtest::EffectInstance& e) { e.set("grainSoftnessRed", 1); });
}
BENCHMARK(grain)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void fauxFilm(benchmark::State& state) {
    renderColourEffect(state, fauxFilmDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(fauxFilm)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void threeStrip(benchmark::State& state) {
    renderColourEffect(state, threeStripDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(threeStrip)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void twoStrip(benchmark::State& state) {
    renderColourEffect(state, twoStripDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(twoStrip)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void ultraContrast(benchmark::State& state) {
    renderColourEffect(state, ultraContrastDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(ultraContrast)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void dayForNight(benchmark::State& state) {
    renderColourEffect(state, dayForNightDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(dayForNight)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void enhancing(benchmark::State& state) {
    renderColourEffect(state, enhancingDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(enhancing)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void defog(benchmark::State& state) {
    renderColourEffect(state, defogDescriptor, [](const vtest::EffectInstance&) {});
}
BENCHMARK(defog)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

void defringe(benchmark::State& state) {
    renderColourEffect(state, defringeDescriptor, [](const vtest::EffectInstance& e) {
        // Sets all six colour range keys to 60, so every range is on.
        for (const char* key : {"red", "green", "blue", "cyan", "magenta", "yellow"})
            e.set(key, 60);
    });
}
BENCHMARK(defringe)->Arg(1)->Arg(2)->ArgName("bytes")->Unit(benchmark::kMillisecond);

// Supplies main, which parses Google Benchmark's command-line flags and runs every benchmark
// registered in the program.
BENCHMARK_MAIN();
