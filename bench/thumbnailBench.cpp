// Thumbnails of a browser: 30 presets of Blur over the input of a layer, from opening the list
// until every thumbnail is painted. The picture is 6000 x 4000 (24 MP); the thumbnails render
// from the image handler's reduced proxy of it, on the job queue, one per timer tick, as in the
// window.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QIcon>
#include <QPixmapCache>
#include <cstdlib>
#include <memory>

#include "effects/registrations.h"
#include "pellux/composition.h"
#include "pellux/effectMgr.h"
#include "pellux/imageHandler.h"
#include "pellux/jobQueue.h"
#include "pellux/layer.h"
#include "pellux/preset.h"
#include "pictureWorld/pictureWorld.h"
#include "tests/support/memoryHandlers.h"
#include "ui/proxyItem.h"
#include "ui/proxyView.h"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "vorlix_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

void thumbnailsOf30Presets(benchmark::State& state) {
    application();
    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler memoryScope(&memory);
    fx::registerEffectModules();
    EffectMgr effects;
    Composition composition;
    JobQueue jobs;
    picture::PictureWorld world(QSize(6000, 4000));
    composition.insertLayer(new Layer(QStringLiteral("Original")), -1);
    auto* current = new Layer(QStringLiteral("Current"));
    composition.insertLayer(current, -1);
    composition.activate(current);
    QList<PresetPtr> presets;
    for (int i = 0; i < 30; ++i) {
        PresetPtr preset(new Preset(QStringLiteral("Blur %1").arg(i), QStringLiteral("FastBlur"),
                                    QStringLiteral("Blur")));
        preset->setValue(QStringLiteral("FastBlur.blurX"), QString::number(2 + 3 * i));
        preset->setValue(QStringLiteral("FastBlur.blurY"), QString::number(2 + 3 * i));
        presets << preset;
    }
    for (auto _ : state) {
        // A fresh input each time: nothing is cached from the last pass.
        world.handler().setProxySize(QSize(119, 119));
        world.handler().setProxySize(QSize(120, 120));
        const LayerObserverPtr observer =
            current->observer(world.handler().proxySize(), true);
        observer->invalidate();
        ProxyView view;
        view.resize(1400, 900);
        for (const PresetPtr& preset : presets) view.createItem(preset, observer);
        view.show();
        bool done = false;
        while (!done) {
            QCoreApplication::processEvents();
            done = true;
            for (int row = 0; row < view.count() && done; ++row)
                done = !view.proxyItem(row)->icon().isNull();
        }
    }
    jobs.clear();
}
BENCHMARK(thumbnailsOf30Presets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
