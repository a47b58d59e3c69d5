// Takes a picture of the plug-in's main window for review:
//   windowShot [--filter NAME] OUTPUT.png [WxH]
// With --filter the document's "Current" layer takes that catalogue filter (its default preset,
// or its defaults), so that the picture shows the filter's parameters.
//
// It builds the world of a filter run (style, globals over the built data folder, every effect,
// the shipped catalogue, the default document), shows the window and saves what it painted.
// Settings and user data go to a temporary folder, never the user's own. Run it under Xvfb
// (scripts/screenshot.sh) or with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "effectkit/memoryHandler.h"
#include "effects/registrations.h"
#include "pellux/composition.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/globals.h"
#include "pellux/jobQueue.h"
#include "pellux/layer.h"
#include "pellux/preset.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "ui/mainWindow.h"
#include "ui/pelluxStyle.h"

namespace {

class ShotGlobals : public Globals {
public:
    QString shortName() const override { return QStringLiteral("zqv"); }
    QString noticeText() const override { return QString(); }
    QIcon applicationIcon() const override {
        QIcon icon;
        for (const char* size : {"16", "32", "48"})
            icon.addFile(QStringLiteral(":/Resources/zqv_%1.png").arg(QLatin1String(size)));
        return icon;
    }
};

class HeapMemory : public fx::MemoryHandler {
public:
    void* allocate(size_t size) override {
        void* block = std::malloc(size ? size : 1);
        if (!block) throw std::bad_alloc();
        return block;
    }
    void free(void* block) override { std::free(block); }
};

void useTemporaryUserFolders(const QString& root) {
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(path);
        setenv(variable, path.toLocal8Bit().constData(), 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QString filterName;
    std::vector<char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc)
            filterName = QString::fromLocal8Bit(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: windowShot [--filter NAME] OUTPUT.png [WIDTHxHEIGHT]\n");
        return 2;
    }
    int width = 1280, height = 800;
    if (args.size() == 2 && std::sscanf(args[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "windowShot: size must be WIDTHxHEIGHT\n");
        return 2;
    }
    QTemporaryDir userFolders;
    useTemporaryUserFolders(userFolders.path());

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorlix"));
    QApplication::setStyle(new PelluxStyle);
    HeapMemory memory;
    fx::installMemoryHandler(&memory);

    int result = 0;
    try {
        ShotGlobals globals;
        Globals::setApplicationDir(QCoreApplication::applicationDirPath());
        fx::registerEffectModules();
        EffectMgr effects;
        FilterMgr filters;
        Composition composition;
        JobQueue jobs;
        UiMgr ui;
        UndoMgr undo;
        {
            MainWindow window;
            MainWindow::createDefaultComposition();
            if (!filterName.isEmpty()) {
                const FilterPtr filter = filters.filter(filterName);
                Layer* current = composition.lastLayer();
                if (!filter || !current) {
                    std::fprintf(stderr, "windowShot: no filter %s\n", qPrintable(filterName));
                    return 2;
                }
                PresetPtr preset = filter->defaultPreset();
                if (!preset) preset = new Preset(filter->effectId(), filter->name());
                current->setPreset(preset);
            }
            window.resize(width, height);
            window.show();
            const QString output = QString::fromLocal8Bit(args[0]);
            QTimer::singleShot(300, &window, [&] {
                if (!window.grab().save(output)) {
                    std::fprintf(stderr, "windowShot: cannot write %s\n", args[0]);
                    result = 1;
                }
                window.hide();
                QCoreApplication::quit();
            });
            QApplication::exec();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "windowShot: %s\n", e.what());
        result = 1;
    }
    fx::installMemoryHandler(nullptr);
    return result;
}
