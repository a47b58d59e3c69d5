// Every registered effect at the default preset of its filter in the shipped catalogue, over a
// 6000 x 4000 picture at 8 and 16 bits, rendered through the document model the way the final
// render does (its bands, each read with the effect's margins into one buffer, rendered and
// written back) and whole (one buffer of the whole picture). A module joins by registering;
// one without a filter in the catalogue runs at its module defaults.
//
// Timed in real time: the effects spread their passes over the worker pool.
//
// `registry_heaviest` renders every registered module at the settings that cost it most: the
// ends of its ranges where its work grows (kHeaviest below, one line of reason each), and for a
// module not listed there its blurs at the top of their ranges over its default preset, since a
// blur is the step whose cost grows with a setting in most modules.
//
// `registry_stop` renders the heaviest settings again, first to the end, noting the longest
// time between two of the render's calls to the caller's cancel or progress callbacks on the
// calling thread (`poll_gap_ms`), then once for each of kStopPoints, a fresh effect asked to stop
// at that fraction of the first render's time: `stop_ms` is the longest time from the moment
// the callbacks first answer "stop" to the render's return, `stop_mean_ms` the mean.

#include <benchmark/benchmark.h>

#include <execinfo.h>
#include <time.h>
#include <sys/resource.h>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/registrations.h"
#include "fx/threadPool.h"
#include "pellux/effect.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/finalBands.h"
#include "pellux/parameter.h"
#include "pellux/proxy.h"
#include "pellux/rangeParameter.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/qtApp.h"
#include "tests/support/testPaths.h"

extern "C" char __executable_start;  // where the linker placed the program: addresses as offsets

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kTileHeight = 256;  // the stand-in host's output tile height
// Renders before the timed ones: the first renders of a process fault in every page of its
// buffers, a cost that depends more on the machine's memory than on the effect and that a
// whole render, on 2 MB pages, pays far less of than bands of a few MB.
constexpr double kWarmUpSeconds = 0.5;

// The model of one filter run, made on first use and kept for the program's life: the shipped
// catalogue, read with settings and user data in a temporary folder so that no catalogue of the
// user's takes its place.
class BenchModel {
public:
    BenchModel() {
        vtest::useTestFolders();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorlix"));
        Globals::setApplicationDir(QString(VORLIX_DATA_DIR) + "/..");
        effects_ = std::make_unique<EffectMgr>();
        filters_ = std::make_unique<FilterMgr>();
        // The pool's size for a comparison of processor counts; one thread per processor
        // otherwise.
        const int threads = qEnvironmentVariableIntValue("VORLIX_BENCH_THREADS");
        if (threads > 0) fx::ThreadPool::instance().setSize(unsigned(threads));
    }

    // A fresh effect of the module set to its filter's default preset (the first filter by
    // name when several use the module), or to the module defaults when none does.
    EffectPtr effect(const QString& id) const {
        for (const FilterPtr& f : filters_->filters())
            if (f->effectId() == id) return effects_->createEffect(f->defaultPreset()).effect;
        return effects_->createEffect(id);
    }

    static const fx::PixelBuffer& picture(int bytes) {
        static fx::PixelBufferPtr pictures[3];
        if (!pictures[bytes]) pictures[bytes] = vtest::makeScene(kWidth, kHeight, bytes);
        return *pictures[bytes];
    }

private:
    int argc_ = 1;
    char name_[14] = "vorlix_bench";
    char* argv_[2] = {name_, nullptr};
    vtest::CountingMemoryHandler memory_;
    vtest::ScopedMemoryHandler memoryScope_{&memory_};
    std::unique_ptr<QGuiApplication> app_;
    TestGlobals globals_;
    std::unique_ptr<EffectMgr> effects_;
    std::unique_ptr<FilterMgr> filters_;
};

BenchModel& model() {
    static BenchModel m;
    return m;
}

// The settings that cost a module most, by record key (the last part of the parameter id).
struct Heaviest {
    const char* module;
    std::vector<std::pair<const char*, double>> ranges;
};

const Heaviest kHeaviest[] = {
    // Each bright half cell stamps the star, whose lit pixels grow with its size: the largest
    // star from every cell a low, wide selection picks, unthinned by the noise.
    {"VariStar", {{"radius1", 50}, {"mattePosition", 60}, {"matteRange", 100}, {"density", 0}}},
    // The aperture grows with the size times the blur, and every highlight stamps it; the
    // picture's own blur is widest too.
    {"RackFocus", {{"size", 50}, {"blur", 100}, {"density", 0}, {"matteRange", 100}}},
    // The depth blur's kernels grow with the blur, and a spot of radius 0 keeps no pixel sharp.
    {"CenterSpot", {{"blurX", 100}, {"sRadius", 0}}},
    // The depth blur at its widest; the softest split blurs the most pixels in part.
    {"SplitField", {{"blurX", 100}, {"blur", 300}}},
    // The depth blur at its widest over a blurred selection that reaches every pixel.
    {"DepthOfField",
     {{"blurX", 100}, {"matteBlur", 300}, {"mattePosition", 0}, {"matteRange", 100}}},
    // The glow's and the selection's blurs at the top of their ranges.
    {"Fog", {{"fogBlurH", 300}, {"matteBlur", 300}}},
    // The shape's, the light's and the selection's blurs at the top of their ranges.
    {"Light", {{"sBlurX", 300}, {"lBlurX", 300}, {"matteBlur", 300}}},
    // The diffusion blur at its widest, and the highlight mask of the moonlight.
    {"DayForNight", {{"blurX", 300}, {"highlights", 100}}},
};

// Sets the range record `key` of the effect; the first range whose id ends in it, as a group
// may share a range's key.
void setRange(Effect& effect, const QString& key, double value) {
    for (int i = 0; i < effect.parameterCount(); ++i) {
        auto* p = dynamic_cast<RangeParameter*>(effect.parameter(i));
        if (!p || !(p->id() == key || p->id().endsWith(QLatin1Char('.') + key))) continue;
        if (!p->wouldChange(value)) return;
        p->setValue(value);
        if (p->notifiesChange()) effect.parameterChanged(p);
        return;
    }
}

// The module's heaviest settings over its default preset: its row of kHeaviest, or every
// range whose key names a blur at its maximum.
void setHeaviest(Effect& effect, const QString& id) {
    for (const Heaviest& h : kHeaviest) {
        if (id != QLatin1String(h.module)) continue;
        for (const auto& [key, value] : h.ranges) setRange(effect, QString::fromLatin1(key), value);
        return;
    }
    for (int i = 0; i < effect.parameterCount(); ++i) {
        auto* p = dynamic_cast<RangeParameter*>(effect.parameter(i));
        if (!p || !p->id()
                       .section(QLatin1Char('.'), -1)
                       .contains(QLatin1String("blur"), Qt::CaseInsensitive))
            continue;
        if (!p->wouldChange(p->maximum())) continue;
        p->setValue(p->maximum());
        if (p->notifiesChange()) effect.parameterChanged(p);
    }
}

// The calling thread's processor time, in seconds.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A caller that answers "stop" from a set time on, and notes the calling thread's polls.
class TimedCaller : public vtest::PictureCaller {
public:
    using Clock = std::chrono::steady_clock;
    struct Stop {
        Clock::time_point at = Clock::time_point::max();
        Clock::time_point lastPoll{};
        double longestGap = 0.0;  // seconds
        bool asked = false;
    };

    TimedCaller(const fx::PixelBuffer& picture, int mode, Stop* stop)
        : PictureCaller(picture, mode), stop_(stop), lastCpu_(threadSeconds()) {}
    bool isCanceled() override { return poll(); }
    bool progress(int done, int total) override {
        PictureCaller::progress(done, total);
        return poll();
    }

private:
    bool poll() {
        if (!stop_) return false;
        const Clock::time_point now = Clock::now();
        if (stop_->lastPoll != Clock::time_point{}) {
            const double gap = std::chrono::duration<double>(now - stop_->lastPoll).count();
            stop_->longestGap = std::max(stop_->longestGap, gap);
            traceGap(gap);
        }
        stop_->lastPoll = now;
        if (now < stop_->at) return false;
        stop_->asked = true;
        return true;
    }
    // With VORLIX_BENCH_GAP_TRACE=<ms> set, every gap between two polls longer than that is
    // written to standard error with the calling thread's processor time over it and the call
    // stacks of the polls on either side (offsets in the program; `addr2line -f -C -i -e
    // vorlix_bench` names them), to find the unpolled step. A gap of little processor time is
    // the thread waiting (for the machine, or for the pool's other threads), not a long step.
    void traceGap(double gap) {
        static const double threshold = qEnvironmentVariableIntValue("VORLIX_BENCH_GAP_TRACE") / 1000.0;
        if (threshold <= 0.0) return;
        void* frames[24];
        const int count = backtrace(frames, 24);
        const double cpu = threadSeconds();
        if (gap > threshold) {
            fprintf(stderr, "gap %.1f ms (thread cpu %.1f ms)\n  before:", gap * 1000.0,
                    (cpu - lastCpu_) * 1000.0);
            for (int i = 0; i < lastCount_; ++i) fprintf(stderr, " 0x%tx", static_cast<char*>(last_[i]) - &__executable_start);
            fprintf(stderr, "\n  after: ");
            for (int i = 0; i < count; ++i) fprintf(stderr, " 0x%tx", static_cast<char*>(frames[i]) - &__executable_start);
            fprintf(stderr, "\n");
        }
        std::copy(frames, frames + count, last_);
        lastCount_ = count;
        lastCpu_ = cpu;
    }

    Stop* stop_;
    void* last_[24] = {};
    int lastCount_ = 0;
    double lastCpu_;  // the calling thread's processor time at the last poll, seconds
};

// The bench's stand-in for the host's layer: bands are read from the picture and their output
// rectangles written to the output, as the host's read and write procedures copy them.
class PictureHost : public BandHost {
public:
    PictureHost(const fx::PixelBuffer& picture, fx::PixelBuffer& output)
        : picture_(picture), output_(output) {}
    void read(int, fx::PixelBuffer& pixels, const fx::Rect& rect) override {
        pixels.blit(picture_, rect, fx::Point{0, 0});
    }
    void write(const fx::Rect& band, const uint8_t* first, ptrdiff_t stride) override {
        const fx::PixelBuffer rows(band.width(), band.height(), 4, output_.bytesPerChannel, stride,
                                   const_cast<uint8_t*>(first));
        output_.blit(rows, rows.bounds, fx::Point{band.left, band.top});
    }

private:
    const fx::PixelBuffer& picture_;
    fx::PixelBuffer& output_;
};

// The host's buffer memory: a host keeps its blocks from one filter run to the next, so the band
// buffer is memory it has used before, not a fresh mapping whose pages the first band's read
// faults in one by one. Kept for the program's life, one per depth, and touched when it grows,
// before any timing. Not cleared between renders. Its block is laid out as the whole render's
// buffer is (a pixel buffer's block, on 2 MB pages where those are offered), so that the two
// renders differ in their bands, not in the memory the bench gives them.
class HostMemory {
public:
    static HostMemory& forDepth(int bytes) {
        static HostMemory memories[3];
        return memories[bytes];
    }
    void reserve(size_t size) {
        if (size > size_) {
            constexpr int kRow = 4096;
            block_ = new fx::PixelBuffer(kRow, int((size + kRow - 1) / kRow), 1, 1);
            std::memset(block_->data, 0, size_t(block_->height) * kRow);
            size_ = size;
        }
    }
    uint8_t* block(size_t size) {
        reserve(size);
        return block_->data;
    }

private:
    fx::PixelBufferPtr block_;
    size_t size_ = 0;
};

BandPlan planBands(Effect& effect, const fx::PixelBuffer& picture) {
    vtest::PictureCaller marginCaller(picture, 2);
    return planFinalBands(effect, marginCaller, picture.bounds, QSize(picture.width, picture.height),
                          kTileHeight, int64_t(4) * picture.bytesPerChannel);
}

size_t blockBytes(const BandPlan& plan, const fx::PixelBuffer& picture) {
    return size_t(plan.largestRead) * 4 * size_t(picture.bytesPerChannel);
}

bool renderBands(Effect& effect, const fx::PixelBuffer& picture, fx::PixelBuffer& output,
                 HostMemory& memory, benchmark::State& state, TimedCaller::Stop* stop = nullptr) {
    const BandPlan plan = planBands(effect, picture);
    const int bandCount = int(plan.bands.size());
    // How the picture was cut: the bands, and the pixels read for each pixel written.
    int64_t read = 0;
    for (const fx::Rect& r : plan.reads) read += int64_t(r.width()) * r.height();
    state.counters["bands"] = bandCount;
    state.counters["read"] = double(read) / (double(picture.width) * picture.height);
    uint8_t* block = memory.block(blockBytes(plan, picture));
    TimedCaller caller(picture, bandCount, stop);
    PictureHost host(picture, output);
    return renderPlannedBands(effect, plan, picture.bytesPerChannel,
                              QSize(picture.width, picture.height), block, nullptr, caller, host);
}

// The whole picture in one buffer, as a preview of the whole picture renders it.
bool renderWhole(Effect& effect, const fx::PixelBuffer& picture, fx::PixelBufferPtr& output,
                 TimedCaller::Stop* stop = nullptr) {
    output->copyPixels(picture);
    // The host fills the buffer before it calls the plug-in: the render's first gap is counted
    // from the call, not from the start of that copy (of 96 or 192 MB).
    if (stop && stop->lastPoll != TimedCaller::Clock::time_point{})
        stop->lastPoll = TimedCaller::Clock::now();
    ProxyPtr proxy(new Proxy(QString(), nullptr, output, QSize(picture.width, picture.height)));
    TimedCaller caller(picture, 1, stop);
    return effect.render(proxy, picture.bounds, output->bounds, caller);
}

// User and system time of the whole process, all threads, in seconds.
double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A fresh effect of the module, at its heaviest settings when asked.
EffectPtr freshEffect(const QString& id, bool heaviest) {
    EffectPtr e = model().effect(id);
    if (e && heaviest) setHeaviest(*e, id);
    return e;
}

void renderRegistered(benchmark::State& state, const std::string& id, bool heaviest) {
    const int bytes = int(state.range(0));
    const bool banded = state.range(1) != 0;
    const fx::PixelBuffer& picture = BenchModel::picture(bytes);
    const QString effectId = QString::fromStdString(id);
    auto make = [&] { return freshEffect(effectId, heaviest); };
    EffectPtr effect = make();
    if (!effect) {
        state.SkipWithError("the module gives no effect");
        return;
    }
    fx::PixelBufferPtr output = picture.clone();
    HostMemory& memory = HostMemory::forDepth(bytes);
    if (banded) memory.reserve(blockBytes(planBands(*effect, picture), picture));
    double cpu = 0.0;
    for (auto _ : state) {
        // Every timed render is the first of a fresh effect, as a final render is: what an
        // effect keeps from one render to the next (a mask drawn for the same rectangle) would
        // favour the whole render, whose rectangle never changes.
        state.PauseTiming();
        effect = make();
        state.ResumeTiming();
        const double cpuBefore = processSeconds();
        const bool done =
            banded ? renderBands(*effect, picture, *output, memory, state)
                   : renderWhole(*effect, picture, output);
        cpu += processSeconds() - cpuBefore;
        if (!done) {
            state.SkipWithError("the render stopped");
            break;
        }
        benchmark::DoNotOptimize(output->data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(picture.width) * picture.height);
    // The processor time of all threads per render: on a busy machine it says more of the work
    // done than the real time does.
    if (state.iterations() > 0)
        state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
}

// Where in a render the stop is asked: fractions of the render's time to the end.
constexpr double kStopPoints[] = {0.1, 0.3, 0.5, 0.7, 0.9};

void stopRegistered(benchmark::State& state, const std::string& id) {
    using Clock = TimedCaller::Clock;
    const int bytes = int(state.range(0));
    const bool banded = state.range(1) != 0;
    const fx::PixelBuffer& picture = BenchModel::picture(bytes);
    const QString effectId = QString::fromStdString(id);
    auto make = [&] { return freshEffect(effectId, true); };
    if (!make()) {
        state.SkipWithError("the module gives no effect");
        return;
    }
    fx::PixelBufferPtr output = picture.clone();
    HostMemory& memory = HostMemory::forDepth(bytes);
    auto render = [&](TimedCaller::Stop& stop) {
        EffectPtr effect = make();
        if (banded) memory.reserve(blockBytes(planBands(*effect, picture), picture));
        const Clock::time_point start = Clock::now();
        if (stop.at == Clock::time_point::max()) stop.lastPoll = start;
        const bool done = banded ? renderBands(*effect, picture, *output, memory, state, &stop)
                                 : renderWhole(*effect, picture, output, &stop);
        const Clock::time_point end = Clock::now();
        if (stop.at == Clock::time_point::max())  // the gap from the last poll to the end
            stop.longestGap = std::max(stop.longestGap,
                                       std::chrono::duration<double>(end - stop.lastPoll).count());
        return std::make_pair(done, end);
    };
    double whole = 0.0, gap = 0.0, longest = 0.0, total = 0.0;
    int stops = 0;
    for (auto _ : state) {
        TimedCaller::Stop full;
        const Clock::time_point start = Clock::now();
        const auto [done, end] = render(full);
        if (!done) {
            state.SkipWithError("the render stopped");
            return;
        }
        whole = std::chrono::duration<double>(end - start).count();
        gap = full.longestGap;
        for (const double f : kStopPoints) {
            TimedCaller::Stop stop;
            stop.at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(f * whole));
            const auto [stopDone, stopEnd] = render(stop);
            (void)stopDone;
            if (!stop.asked) continue;  // ended before it was asked
            const double latency = std::chrono::duration<double>(stopEnd - stop.at).count();
            longest = std::max(longest, latency);
            total += latency;
            ++stops;
        }
    }
    state.counters["whole_ms"] = whole * 1000.0;
    state.counters["poll_gap_ms"] = gap * 1000.0;
    state.counters["stop_ms"] = longest * 1000.0;
    state.counters["stop_mean_ms"] = stops ? total * 1000.0 / stops : 0.0;
    state.counters["stops"] = stops;
}

// One benchmark per registered module, made before the benchmarks run.
const bool kRegistered = [] {
    fx::registerEffectModules();
    const fx::PluginRegistry& registry = fx::PluginRegistry::instance();
    for (int i = 0; i < registry.count(); ++i) {
        const std::string id = registry.id(i);
        for (const bool heaviest : {false, true})
            benchmark::RegisterBenchmark(
                ((heaviest ? "registry_heaviest/" : "registry/") + id).c_str(),
                [id, heaviest](benchmark::State& state) { renderRegistered(state, id, heaviest); })
                ->ArgsProduct({{1, 2}, {1, 0}})
                ->ArgNames({"bytes", "banded"})
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(kWarmUpSeconds)
                ->UseRealTime();
        benchmark::RegisterBenchmark(("registry_stop/" + id).c_str(),
                                     [id](benchmark::State& state) { stopRegistered(state, id); })
            ->ArgsProduct({{1, 2}, {1, 0}})
            ->ArgNames({"bytes", "banded"})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
