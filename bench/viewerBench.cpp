// The comparing viewer's preview render over a 24-megapixel picture (6000 x 4000) with Blur at
// its maximum (margins of 0.3 of the picture's height on every side), for a view of 1000 x 700:
// at fit, and at 100 % and 200 % on the picture's centre. The work must follow the view, not the
// picture: "budgetScale" is the reduced scale the render fell back to (1 when none), "peakRssMB"
// the process's peak resident memory after the run.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "effectkit/pluginRegistry.h"
#include "effects/modules.h"
#include "pellux/effectMgr.h"
#include "pellux/stillSource.h"
#include "tests/support/memoryHandlers.h"
#include "ui/effectSource.h"

namespace {

const fx::PluginRegistry& blurRegistry() {
    static const fx::PluginRegistry registry = [] {
        fx::PluginRegistry r;
        r.registerPlugin("FastBlur", &blurDescriptor);
        return r;
    }();
    return registry;
}

StillSource& bigPicture() {
    static StillSource* source = [] {
        QImage image(6000, 4000, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgba((x * 13) & 255, (y * 7) & 255, ((x ^ y) * 3) & 255, 255);
        }
        return new StillSource(image);
    }();
    return *source;
}

double peakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// range(0): 0 fit, else the zoom in percent.
void viewerPreviewBlurMaximum(benchmark::State& state) {
    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler scope(&memory);
    StillSource& picture = bigPicture();
    EffectMgr effects(blurRegistry());
    EffectPtr blur = effects.createEffect(QStringLiteral("FastBlur"));
    blur->setValue(QStringLiteral("FastBlur.blurX"), 300.0);
    blur->setValue(QStringLiteral("FastBlur.blurY"), 300.0);
    EffectSource preview;
    preview.setInput(&picture);

    const QSize view(1000, 700);
    float zoom;
    fx::Rect region;
    QSize size;
    if (state.range(0) == 0) {
        zoom = std::min(float(view.width()) / 6000.0f, float(view.height()) / 4000.0f);
        region = fx::Rect{0, 0, 4000, 6000};
        size = QSize(int(std::lround(6000 * zoom)), int(std::lround(4000 * zoom)));
    } else {
        zoom = float(state.range(0)) / 100.0f;
        const int w = int(view.width() / zoom), h = int(view.height() / zoom);
        region = fx::Rect{2000 - h / 2, 3000 - w / 2, 2000 - h / 2 + h, 3000 - w / 2 + w};
        size = view;
    }
    for (auto _ : state) {
        QImage image = preview.renderPreview(blur, region, size, zoom);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["budgetScale"] = preview.lastBudgetScale();
    state.counters["peakRssMB"] = peakRssMB();
}
BENCHMARK(viewerPreviewBlurMaximum)
    ->Arg(0)
    ->Arg(100)
    ->Arg(200)
    ->ArgName("zoomPercent")
    ->Unit(benchmark::kMillisecond);

}  // namespace
