/*
 * Builds, on the first call and for the rest of the process, what the fuzz targets run in: a
 * temporary folder serving as home and as every XDG folder, an offscreen QGuiApplication whose
 * user messages are dropped, registered effect modules, test globals whose application folder may
 * hold a copy of the shipped filters.xml, and an EffectMgr. shippedFilters makes one FilterMgr on
 * top of that, so startModel(true) must come first. A Restorer held around a run takes back the
 * presets the run added, and writeScratch stores an input's bytes as a file for readers that take
 * a path.
 */
#include "tests/fuzz/fuzzModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "effects/registrations.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/messages.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/testPaths.h"

namespace fuzz {

namespace {

QTemporaryDir& root() {
    static QTemporaryDir dir;
    return dir;
}

struct Model {
    explicit Model(bool shippedCatalogue) {
        const QString base = root().path();
        // Each variable points at its own folder, named by the lowercased variable, for example
        // XDG_CONFIG_HOME at <root>/xdg_config_home.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
            const QString path = base + QLatin1Char('/') + QString::fromLatin1(v).toLower();
            QDir().mkpath(path);
            ::setenv(v, path.toLocal8Bit().constData(), 1);
        }
        const QString runtime = base + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

        // These are static because QGuiApplication keeps argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "vorlix_fuzz";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        Messages::setHandler([](Messages::Kind, const QString&, const QString&) {});

        const QString application = base + QStringLiteral("/application");
        QDir().mkpath(application + QStringLiteral("/data"));
        if (shippedCatalogue)
            QFile::copy(QString(VORLIX_SOURCE_DATA_DIR) + "/filters.xml",
                        application + QStringLiteral("/data/filters.xml"));
        fx::registerEffectModules();
        Globals::setApplicationDir(application);
        globals = std::make_unique<TestGlobals>();
        effects = std::make_unique<EffectMgr>();
    }

    std::unique_ptr<QGuiApplication> app;
    vtest::CountingMemoryHandler memory;
    // memory and memoryScope are built before the constructor body runs, that is before the
    // application, globals and EffectMgr are made.
    vtest::ScopedMemoryHandler memoryScope{&memory};
    std::unique_ptr<TestGlobals> globals;
    std::unique_ptr<EffectMgr> effects;
};

}  // namespace

// Only the first call builds the model; the argument of any later call is ignored.
void startModel(bool shippedCatalogue) {
    // Kept until the process ends: libFuzzer leaves by exit().
    static Model* model = new Model(shippedCatalogue);
    (void)model;
}

FilterMgr& shippedFilters() {
    static FilterMgr* const filters = new FilterMgr;
    return *filters;
}

Restorer::Restorer() {
    for (const FilterPtr& f : shippedFilters().filters())
        held_.append({f, f->presets(), f->defaultPreset()});
}

Restorer::~Restorer() {
    for (const Held& h : held_) {
        // A copy is walked because removePreset changes the filter's list; presets that a run
        // removed are not put back.
        for (const PresetPtr& p : QList<PresetPtr>(h.filter->presets()))
            if (!h.presets.contains(p)) h.filter->removePreset(p);
        h.filter->setDefaultPreset(h.defaultPreset);
    }
}

QString scratchDir() {
    static const QString dir = [] {
        const QString path = root().path() + QStringLiteral("/scratch");
        QDir().mkpath(path);
        return path;
    }();
    return dir;
}

QString writeScratch(const QString& name, const uint8_t* data, size_t size) {
    const QString path = scratchDir() + QLatin1Char('/') + name;
    QFile file(path);
    // Truncate empties any earlier input, and a file that cannot be opened or fully written aborts
    // rather than leave stale bytes for the reader.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (size && file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

}  // namespace fuzz
