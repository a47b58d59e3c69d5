#include <benchmark/benchmark.h>

#include <cstring>

#include "fx/imageScaler.h"
#include "fx/pixelBuffer.h"
#include "tests/support/pictures.h"

namespace {

// One 6000 x 4000 picture per depth, made once: building it costs more than a scale.
const fx::PixelBuffer& bigPicture(int bytes) {
    static fx::PixelBufferPtr pictures[2];
    fx::PixelBufferPtr& p = pictures[bytes - 1];
    if (!p) p = vtest::makeScene(6000, 4000, bytes);
    return *p;
}

// Arguments: bytes per channel, quality, target (0: 1500 x 1000, 1: 96 x 96, 2: up by 2).
void scalePicture(benchmark::State& state) {
    const int bytes = int(state.range(0)), quality = int(state.range(1));
    const fx::PixelBuffer& src = bigPicture(bytes);
    const int sizes[3][2] = {{1500, 1000}, {96, 96}, {12000, 8000}};
    const int* size = sizes[state.range(2)];
    fx::PixelBufferPtr dst(new fx::PixelBuffer(size[0], size[1], 4, bytes));
    // Touch every page first, so that the first round does not pay for faulting them in.
    std::memset(dst->data, 0, size_t(dst->rowBytes) * size_t(dst->height));
    fx::ImageScaler scaler;
    for (auto _ : state) {
        scaler.scale(src, *dst, quality);
        benchmark::DoNotOptimize(dst->data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.width) * src.height);
}
BENCHMARK(scalePicture)
    ->ArgsProduct({{1, 2}, {0, 1, 2, 3, 4, 5}, {0, 1, 2}})
    ->ArgNames({"bytes", "quality", "target"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
