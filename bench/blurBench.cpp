// Box and Gaussian blurs of a 6000 x 4000 BGRA picture at 8 and 16 bits, radii 10, 100 and 300,
// on every processor and on one. Items are pixels: the rate Google Benchmark prints is pixels
// per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "fx/blurFilter.h"
#include "fx/threadPool.h"

namespace {

const fx::PixelBuffer& picture(int bytes) {
    static fx::PixelBufferPtr pictures[3];
    fx::PixelBufferPtr& p = pictures[bytes];
    if (!p) {
        p = new fx::PixelBuffer(6000, 4000, 4, bytes);
        std::mt19937 rng(1);
        for (int y = 0; y < p->height; ++y) {
            uint8_t* row = p->scanLine(y);
            for (int i = 0; i < p->width * 4; ++i) {
                if (bytes == 1) {
                    row[i] = uint8_t(rng());
                } else {
                    const uint16_t v = uint16_t(rng() % 32769);
                    std::memcpy(row + 2 * i, &v, 2);
                }
            }
        }
    }
    return *p;
}

// One picture of `bytes` per channel blurred in place, over and over; `wide` blurs the 8-bit
// picture at 16-bit precision, as the soft-focus modules do.
void run(benchmark::State& state, int bytes, bool gaussian, float radius, unsigned threads,
         bool wide) {
    fx::ThreadPool::instance().setSize(threads);
    const fx::PixelBuffer& source = picture(bytes);
    fx::PixelBufferPtr work = source.clone();
    fx::BlurFilter filter;
    filter.setGaussian(gaussian ? 1 : 0);
    // The box runs with the iteration count of the framework's renders (two passes).
    filter.setIterations(gaussian ? 0 : 1);
    filter.setRadius(radius, radius);
    for (auto _ : state) {
        state.PauseTiming();
        work->copyPixels(source);
        state.ResumeTiming();
        if (wide)
            filter.blurWide(work->bounds, work.get(), nullptr, work.get());
        else
            filter.blur(*work, work->bounds);
        benchmark::DoNotOptimize(work->data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.width) * source.height);
    fx::ThreadPool::instance().setSize(0);
}

// Arguments: bytes per channel, Gaussian (0 box, 1 Gaussian), radius, threads (0: all).
void blur(benchmark::State& state) {
    run(state, int(state.range(0)), state.range(1) != 0, float(state.range(2)),
        unsigned(state.range(3)), false);
}

// The 8-bit picture blurred at 16-bit precision: arguments as for blur, without the depth.
void blurWide(benchmark::State& state) {
    run(state, 1, state.range(0) != 0, float(state.range(1)), unsigned(state.range(2)), true);
}

void arguments(benchmark::internal::Benchmark* b) {
    for (int threads : {0, 1})
        for (int gaussian : {0, 1})
            for (int bytes : {1, 2})
                for (int radius : {10, 100, 300}) b->Args({bytes, gaussian, radius, threads});
}

BENCHMARK(blur)
    ->Apply(arguments)
    ->ArgNames({"bytes", "gaussian", "radius", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK(blurWide)
    ->ArgsProduct({{0, 1}, {10, 100}, {0, 1}})
    ->ArgNames({"gaussian", "radius", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
