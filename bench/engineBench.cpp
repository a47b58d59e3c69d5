#include <benchmark/benchmark.h>

#include "effectkit/gelEngine.h"
#include "effectkit/grainEngine.h"
#include "effectkit/renderInfo.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Film grain over a whole 6000 x 4000 picture in one band: fine grain (size 1), fine grain with
// softness, and coarse grain (size 3, the noise made at a third of the resolution).
void grainEngine(benchmark::State& state) {
    const int bytes = int(state.range(0));
    const int kind = int(state.range(1));
    fx::PixelBufferPtr picture = vtest::makeScene(kWidth, kHeight, bytes);
    vtest::PictureCaller caller(*picture, 1);
    RenderInfo request(&caller);
    request.setImage(picture.get(), picture->bounds);
    request.regionRect = picture->bounds;
    request.fullWidth = kWidth;
    request.fullHeight = kHeight;
    GrainEngine grain;
    grain.setUniform(kind == 2 ? 3.0f : 1.0f, 0.4f, kind == 1 ? 1.5f : 0.0f);
    for (auto _ : state) {
        grain.render(picture.get(), &request.bufferRect, nullptr, &request, false);
        benchmark::DoNotOptimize(picture->data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(grainEngine)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->ArgNames({"bytes", "fine0soft1coarse2"})
    ->Unit(benchmark::kMillisecond);

// A gel over a whole 6000 x 4000 picture: tables, opacity and exposure, with and without
// highlight protection.
void gelEngine(benchmark::State& state) {
    const int bytes = int(state.range(0));
    const float highlights = state.range(1) ? 0.5f : 0.0f;
    fx::PixelBufferPtr picture = vtest::makeScene(kWidth, kHeight, bytes);
    const fx::PixelBufferPtr original = picture->clone();
    GelEngine gel(nullptr, 0);
    const float colour[3] = {1.0f, 0.796078f, 0.474510f};
    gel.setFilter(colour, 0.8f, highlights, 0.3f);
    for (auto _ : state) {
        gel.apply(*picture, picture->bounds, original.get());
        benchmark::DoNotOptimize(picture->data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(gelEngine)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"bytes", "highlights"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
