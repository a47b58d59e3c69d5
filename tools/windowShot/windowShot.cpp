// Takes a picture of the plug-in's main window for review: windowShot OUTPUT.png [WxH].
//
// It builds the world of a filter run (style, globals over the built data folder, every effect,
// the shipped catalogue, a picture drawn in code, the default document with the Blur filter
// chosen), shows the window, lets the thumbnails render and saves what it painted.
// Settings and user data go to a temporary folder, never the user's own. Run it under Xvfb
// (scripts/screenshot.sh) or with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "effectkit/memoryHandler.h"
#include "effects/registrations.h"
#include "pellux/composition.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/globals.h"
#include "pellux/jobQueue.h"
#include "pellux/layer.h"
#include "pellux/setPresetCommand.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "ui/mainWindow.h"
#include "ui/pelluxStyle.h"
#include "pictureWorld/pictureWorld.h"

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
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: windowShot OUTPUT.png [WIDTHxHEIGHT]\n");
        return 2;
    }
    int width = 1280, height = 800;
    if (argc == 3 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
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
        picture::PictureWorld world;
        {
            MainWindow window;
            MainWindow::createDefaultComposition();
            // A filter chosen, so that the preset browser shows its presets too.
            if (const FilterPtr blur = filters.filter(QStringLiteral("Blur")))
                if (Layer* current = composition.activeLayer())
                    undo.execute(CommandPtr(new SetPresetCommand(current, blur->defaultPreset())));
            window.resize(width, height);
            window.show();
            const QString output = QString::fromLocal8Bit(argv[1]);
            // The picture is taken once the thumbnails on screen have rendered (or after 20 s).
            QElapsedTimer waited;
            waited.start();
            auto* poll = new QTimer(&window);
            poll->setInterval(100);
            QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
                if (waited.elapsed() < 300 ||
                    ((!jobs.isEmpty() || jobs.runningJob()) && waited.elapsed() < 20000))
                    return;
                poll->stop();
                if (!window.grab().save(output)) {
                    std::fprintf(stderr, "windowShot: cannot write %s\n", argv[1]);
                    result = 1;
                }
                window.hide();
                QCoreApplication::quit();
            });
            poll->start();
            QApplication::exec();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "windowShot: %s\n", e.what());
        result = 1;
    }
    fx::installMemoryHandler(nullptr);
    return result;
}
