// Takes a picture of the plug-in's main window for review:
//   windowShot [--filter NAME] OUTPUT.png [WxH] [--compare none|side|hsplit|vsplit|ab]
//              [--zoom PERCENT|fit] [--preset FILTER/PRESET] [--mask] [--narrow-parameters]
//              [--font-scale FACTOR]
// With --filter the document's "Current" layer takes that catalogue filter (its default preset,
// or its defaults), so that the picture shows the filter's parameters.
// The viewer shows a drawn scene (with a layer mask that hides its lower right quarter when
// --mask is given); --preset puts that preset of the shipped catalogue on the current layer.
// Without --filter or --preset the current layer takes the Blur filter, so that the preset browser
// shows its presets too. --narrow-parameters gives the Parameters dock its least width.
// --font-scale makes the application's font that many times its size (1.5: as a desktop set to
// large text gives it), the rest of the window at its usual scale.
//
// It builds the world of a filter run (style, globals over the built data folder, every effect,
// the shipped catalogue, a picture drawn in code behind the image handler for the thumbnails, the
// default document), shows the window, lets the thumbnails on screen render and saves what it
// painted.
// Settings and user data go to a temporary folder, never the user's own. Run it under Xvfb
// (scripts/screenshot.sh) or with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "effectkit/memoryHandler.h"
#include "effects/registrations.h"
#include "pellux/composition.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/globals.h"
#include "pellux/imageHandler.h"
#include "pellux/jobQueue.h"
#include "pellux/layer.h"
#include "pellux/preset.h"
#include "pellux/setPresetCommand.h"
#include "pellux/stillSource.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "pictureWorld/pictureWorld.h"
#include "tools/heapMemory.h"
#include "ui/mainWindow.h"
#include "ui/nimbraUI.h"
#include "ui/paramDock.h"
#include "ui/pelluxStyle.h"
#include "ui/viewer.h"
#include "ui/viewerView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QToolButton>

namespace {

// A scene with sky, skin tones, highlights, fine detail and a grey ramp.
QImage drawScene(bool mask) {
    QImage image(1200, 800, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 500);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(190, 210, 235));
    p.fillRect(0, 0, 1200, 500, sky);
    p.fillRect(0, 500, 1200, 300, QColor(70, 110, 60));
    QRadialGradient skin(420, 420, 170);
    skin.setColorAt(0, QColor(240, 200, 170));
    skin.setColorAt(1, QColor(160, 110, 80));
    p.setBrush(skin);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(420, 420), 170, 210);
    p.setBrush(Qt::white);
    for (int i = 0; i < 6; ++i) p.drawEllipse(QPointF(800 + 50 * i, 200 + 20 * (i % 2)), 6, 6);
    for (int x = 760; x < 1160; x += 2) p.fillRect(x, 560, 1, 120, Qt::black);
    for (int x = 0; x < 1200; ++x)
        p.fillRect(x, 740, 1, 60, QColor(x * 255 / 1199, x * 255 / 1199, x * 255 / 1199));
    p.end();
    if (mask)
        for (int y = 400; y < 800; ++y)
            for (int x = 600; x < 1200; ++x) image.setPixel(x, y, image.pixel(x, y) & 0x00ffffffu);
    return image;
}

class ShotGlobals : public Globals {
public:
    StillSource* picture = nullptr;
    ImageSource* targetSource() const override { return picture; }
    QString shortName() const override { return QStringLiteral("zqv"); }
    QString noticeText() const override { return QString(); }
    QIcon applicationIcon() const override {
        QIcon icon;
        for (const char* size : {"16", "32", "48"})
            icon.addFile(QStringLiteral(":/Resources/zqv_%1.png").arg(QLatin1String(size)));
        return icon;
    }
};

void useTemporaryUserFolders(const QString& root) {
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(path);
        setenv(variable, path.toLocal8Bit().constData(), 1);
    }
}

}  // namespace

int main(int argcIn, char** argvIn) {
    // --filter NAME may stand first; the rest is positional, then options.
    QString filterName;
    std::vector<char*> kept{argvIn[0]};
    for (int i = 1; i < argcIn; ++i) {
        if (std::strcmp(argvIn[i], "--filter") == 0 && i + 1 < argcIn)
            filterName = QString::fromLocal8Bit(argvIn[++i]);
        else
            kept.push_back(argvIn[i]);
    }
    int argc = int(kept.size());
    kept.push_back(nullptr);
    char** argv = kept.data();
    const char* usage =
        "usage: windowShot [--filter NAME] OUTPUT.png [WIDTHxHEIGHT] "
        "[--compare none|side|hsplit|vsplit|ab] [--zoom PERCENT|fit] [--preset FILTER/PRESET] "
        "[--mask] [--narrow-parameters] [--font-scale FACTOR]\n";
    if (argc < 2) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    int width = 1280, height = 800;
    std::string compare = "none", zoomText = "fit", presetPath;
    bool mask = false;
    bool narrowParameters = false;
    double fontScale = 1.0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--compare" && hasValue) {
            compare = argv[++i];
        } else if (arg == "--zoom" && hasValue) {
            zoomText = argv[++i];
        } else if (arg == "--preset" && hasValue) {
            presetPath = argv[++i];
        } else if (arg == "--mask") {
            mask = true;
        } else if (arg == "--narrow-parameters") {
            narrowParameters = true;
        } else if (arg == "--font-scale" && hasValue) {
            fontScale = std::atof(argv[++i]);
            if (!(fontScale > 0.0)) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
        } else if (i == 2 && std::sscanf(argv[i], "%dx%d", &width, &height) == 2) {
        } else {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    if (compare != "none" && compare != "side" && compare != "hsplit" && compare != "vsplit" &&
        compare != "ab") {
        std::fprintf(stderr, "windowShot: unknown compare mode %s\n", compare.c_str());
        return 2;
    }
    QTemporaryDir userFolders;
    useTemporaryUserFolders(userFolders.path());

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorlix"));
    QApplication::setStyle(new PelluxStyle);
    if (fontScale != 1.0) {
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * fontScale);
        QApplication::setFont(font);
    }
    HeapMemory memory;
    fx::installMemoryHandler(&memory);

    int result = 0;
    try {
        ShotGlobals globals;
        StillSource picture(drawScene(mask));
        globals.picture = &picture;
        Globals::setApplicationDir(QCoreApplication::applicationDirPath());
        fx::registerEffectModules();
        registerNimbraUI();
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
            if (!filterName.isEmpty()) {
                const FilterPtr filter = filters.filter(filterName);
                Layer* current = composition.lastLayer();
                if (!filter || !current) {
                    std::fprintf(stderr, "windowShot: no filter %s\n", qPrintable(filterName));
                    return 2;
                }
                PresetPtr preset = filter->defaultPreset();
                if (!preset) preset = new Preset(filter->effectId(), filter->name());
                undo.execute(CommandPtr(new SetPresetCommand(current, preset)));
            }
            if (!presetPath.empty()) {
                const QString path = QString::fromStdString(presetPath);
                const QString filterName = path.section(QLatin1Char('/'), 0, 0);
                const QString presetName = path.section(QLatin1Char('/'), 1);
                PresetPtr chosen;
                if (const FilterPtr filter = filters.filter(filterName))
                    for (const PresetPtr& p : filter->presets())
                        if (p->name() == presetName) chosen = p;
                if (!chosen) {
                    std::fprintf(stderr, "windowShot: no preset %s\n", presetPath.c_str());
                    return 2;
                }
                // Through the command, as a click does, so that the browsers follow.
                undo.execute(CommandPtr(new SetPresetCommand(composition.activeLayer(), chosen)));
            }
            if (filterName.isEmpty() && presetPath.empty())
                if (const FilterPtr blur = filters.filter(QStringLiteral("Blur")))
                    if (Layer* current = composition.activeLayer())
                        undo.execute(
                            CommandPtr(new SetPresetCommand(current, blur->defaultPreset())));
            window.resize(width, height);
            window.show();
            auto* view = window.findChild<ViewerView*>();
            const QString output = QString::fromLocal8Bit(argv[1]);
            QTimer::singleShot(150, &window, [&] {
                if (!view) return;
                view->onImageSelected(nullptr);
                if (compare == "side") view->sideBySideButton()->setChecked(true);
                if (compare == "hsplit") view->horizontalSplitButton()->setChecked(true);
                if (compare == "vsplit") view->verticalSplitButton()->setChecked(true);
                if (compare == "ab") view->onCyclePressed();
                if (zoomText != "fit")
                    view->viewer()->zoom(float(std::atof(zoomText.c_str()) / 100.0));
                // The window holds a dock at its least width whatever width is asked.
                if (narrowParameters && window.paramDock())
                    window.resizeDocks({window.paramDock()}, {1}, Qt::Horizontal);
            });
            // The picture is taken once the thumbnails on screen have rendered (or after 20 s).
            QElapsedTimer waited;
            waited.start();
            auto* poll = new QTimer(&window);
            poll->setInterval(100);
            QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
                if (waited.elapsed() < 700 ||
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
