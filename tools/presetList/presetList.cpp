// The presets of one filter as the plug-in builds them from its catalogues, written as preset
// files for the stand-in host (scripts/contact-sheet.sh; never part of the tests):
//   presetList FILTER FOLDER [SERIES]
// writes FOLDER/NNN.preset (preset XML of two layers, as the plug-in records it) and
// FOLDER/NNN.name (the preset's name as the Presets dock shows it) for every preset that
// filters.xml writes out, then for at most SERIES (default 12, 0 for none) of those the preset
// catalogues build, an even sample of a longer series that always holds the filter's default.
// `presetList --filters` prints the names of all filters instead. The data folder is the one
// beside the program.

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "effectkit/memoryHandler.h"
#include "effects/registrations.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/globals.h"
#include "pellux/preset.h"
#include "pellux/valueText.h"
#include "tools/heapMemory.h"
#include "tools/twoLayerPreset.h"

namespace {

class ListGlobals : public Globals {
public:
    QString shortName() const override { return QStringLiteral("zqv"); }
    QString noticeText() const override { return QString(); }
    QIcon applicationIcon() const override { return QIcon(); }
};

// The names of the presets that filters.xml writes out for `filter`.
QSet<QString> writtenPresets(const QString& filter) {
    QSet<QString> names;
    QFile file(Globals::defaultDataFilePath(QStringLiteral("data/filters.xml")));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) return names;
    for (QDomElement f = doc.documentElement().firstChildElement("filter"); !f.isNull();
         f = f.nextSiblingElement("filter"))
        if (f.attribute("name") == filter)
            for (QDomElement p = f.firstChildElement("preset"); !p.isNull();
                 p = p.nextSiblingElement("preset"))
                names.insert(p.attribute("name"));
    return names;
}

QByteArray presetXml(const Filter& filter, const Preset& preset) {
    QDomElement effect;
    QDomDocument doc = twoLayerPreset(filter.name(), effect);
    for (auto it = preset.values().cbegin(); it != preset.values().cend(); ++it) {
        QDomElement p = doc.createElement(QStringLiteral("parameter"));
        p.setAttribute(QStringLiteral("id"), it.key());
        p.appendChild(doc.createTextNode(valueText::toText(it.value())));
        effect.appendChild(p);
    }
    return doc.toByteArray(1);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    const bool listFilters = argc == 2 && QByteArray(argv[1]) == "--filters";
    if (!listFilters && (argc < 3 || argc > 4)) {
        std::fprintf(stderr, "usage: presetList FILTER FOLDER [SERIES] | presetList --filters\n");
        return 2;
    }
    QTemporaryDir userFolders;  // no catalogue of the user's: the shipped one is read
    for (const char* variable :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        setenv(variable, userFolders.path().toLocal8Bit().constData(), 1);
    QGuiApplication app(argc, argv);
    HeapMemory memory;
    fx::installMemoryHandler(&memory);
    ListGlobals globals;
    Globals::setApplicationDir(QCoreApplication::applicationDirPath());
    fx::registerEffectModules();
    EffectMgr effects;
    FilterMgr filters;
    if (listFilters) {
        for (const FilterPtr& f : filters.filters()) std::printf("%s\n", qPrintable(f->name()));
        return 0;
    }
    const FilterPtr filter = filters.filter(QString::fromLocal8Bit(argv[1]));
    if (!filter) {
        std::fprintf(stderr, "presetList: no filter \"%s\"\n", argv[1]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    const int series = argc == 4 ? std::atoi(argv[3]) : 12;
    const QSet<QString> written = writtenPresets(filter->name());
    QList<PresetPtr> chosen, built;
    for (const PresetPtr& p : filter->presets())
        (written.contains(p->name()) ? chosen : built).append(p);
    if (series > 0 && built.size() > series) {
        // An even sample, with the default in place of one of its steps.
        const PresetPtr def = filter->defaultPreset();
        const bool withDefault = def && built.contains(def);
        const int steps = withDefault ? series - 1 : series;
        QList<PresetPtr> sample;
        if (withDefault) sample.append(def);
        for (int i = 0; i < steps; ++i) {
            const PresetPtr& p = built[qsizetype(i) * (built.size() - 1) / std::max(1, steps - 1)];
            if (p != def) sample.append(p);
        }
        built = sample;
    }
    if (series > 0) chosen += built;
    int n = 0;
    for (const PresetPtr& p : chosen) {
        const QString stem =
            folder.filePath(QStringLiteral("%1").arg(n++, 3, 10, QLatin1Char('0')));
        if (!writeFile(stem + QStringLiteral(".name"), p->name().toUtf8()) ||
            !writeFile(stem + QStringLiteral(".preset"), presetXml(*filter, *p))) {
            std::fprintf(stderr, "presetList: cannot write into %s\n", argv[2]);
            return 2;
        }
    }
    return 0;
}
