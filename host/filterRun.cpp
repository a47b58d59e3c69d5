#include "host/filterRun.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "host/aboutDialog.h"
#include "host/finalRender.h"
#include "host/handleLock.h"
#include "host/hostWindowWidget.h"
#include "host/photoshopImage.h"
#include "host/photoshopSource.h"
#include "host/pluginContext.h"
#include "host/productInfo.h"
#include "host/psGlobals.h"
#include "host/psMemHandler.h"
#include "host/recordedParameters.h"
#include "pellux/composition.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/helpSystem.h"
#include "pellux/imageHandler.h"
#include "pellux/jobQueue.h"
#include "pellux/messages.h"
#include "pellux/presetDocument.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "ui/mainWindow.h"
#include "ui/pelluxStyle.h"

namespace {

// Installs the host's allocator for the run and removes it however the run ends.
class MemoryHandlerScope {
public:
    explicit MemoryHandlerScope(fx::MemoryHandler* handler) { fx::installMemoryHandler(handler); }
    ~MemoryHandlerScope() { fx::installMemoryHandler(nullptr); }
    MemoryHandlerScope(const MemoryHandlerScope&) = delete;
    MemoryHandlerScope& operator=(const MemoryHandlerScope&) = delete;
};

// No window system to show anything on, and none chosen: the run goes on without one, and what
// it would show in a box goes to the error stream (a box nobody can see would wait forever).
bool noDisplay() {
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return !set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

// Whether the application's window system shows nothing to anyone: the offscreen and minimal
// platforms draw into memory alone.
bool drawsNowhere() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// The arguments handed to the application; they outlive it.
struct ApplicationArguments {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    int count = 0;

    ApplicationArguments(const std::string& pluginPath, bool headless) {
        storage.emplace_back(pluginPath.empty() ? QByteArray("Vorlix")
                                                : QByteArray(pluginPath.c_str()));
        if (headless) {
            storage.emplace_back("-platform");
            storage.emplace_back("offscreen");
        }
        for (QByteArray& a : storage) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        count = int(storage.size());
    }
};

// The run's messages: a box where a screen shows it, otherwise a line on the error stream (a box
// nobody can see would wait forever for its OK, and the run with it).
class RunMessages {
public:
    RunMessages(QWidget* parent, bool unseen) : parent_(parent), unseen_(unseen) {
        previous_ =
            Messages::setHandler([this](Messages::Kind kind, const QString&, const QString& text) {
                show(kind == Messages::Kind::Critical ? QMessageBox::Critical
                                                      : QMessageBox::Information,
                     text);
            });
    }
    ~RunMessages() { Messages::setHandler(previous_); }
    RunMessages(const RunMessages&) = delete;
    RunMessages& operator=(const RunMessages&) = delete;

    void critical(const QString& text) { show(QMessageBox::Critical, text); }
    void information(const QString& text) { show(QMessageBox::Information, text); }

private:
    void show(QMessageBox::Icon icon, const QString& text) {
        if (unseen_) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                         qPrintable(text));
            return;
        }
        QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent_);
        box.exec();
    }

    QWidget* parent_;
    bool unseen_;
    Messages::Handler previous_;
};

// Replaces the context's text with the bytes, in a new host handle.
void storeParameterText(PluginContext& context, const QByteArray& bytes) {
    if (context.parameterText) {
        context.handleProcs->dispose(context.parameterText);
        context.parameterText = nullptr;
    }
    PAHandle text = context.handleProcs->newHandle(bytes.size());
    if (!text) return;
    {
        HandleLock lock(context.handleProcs, text);
        if (lock.data()) {
            std::memcpy(lock.data(), bytes.constData(), size_t(bytes.size()));
            context.parameterText = text;
            return;
        }
    }
    context.handleProcs->dispose(text);
}

// Clears the globals' sources before the sources go.
class SourceRegistration {
public:
    SourceRegistration(PSGlobals& globals, PhotoshopSource& target, PhotoshopSource& second)
        : globals_(globals) {
        globals_.setTargetSource(&target);
        globals_.setSecondSource(&second);
    }
    ~SourceRegistration() {
        globals_.setSecondSource(nullptr);
        globals_.setTargetSource(nullptr);
    }
    SourceRegistration(const SourceRegistration&) = delete;
    SourceRegistration& operator=(const SourceRegistration&) = delete;

private:
    PSGlobals& globals_;
};

// The replay without a window. Recorded text that does not read is passed over without a word
// (a box would hold up the action or script that replays it): the last-used settings apply when
// the action's text replaced them and they read, and are recorded in its place, so that the
// registry keeps settings that work; otherwise the composition stays empty and nothing renders.
void replay(PluginContext& context, Composition& composition, const QByteArray& bytes) {
    if (PresetDocument::read(bytes, composition)) return;
    const QByteArray lastUsed = lastUsedBytes(context);
    if (lastUsed.isEmpty() || !PresetDocument::read(lastUsed, composition)) return;
    storeParameterText(context, lastUsed);
}

// The document part of the run: from the About dialog or the missing target to the final render.
void runDocument(PluginContext& context, PSGlobals& globals, QSettings& settings, QWidget& wrapper,
                 RunMessages& messages, bool headless) {
    if (context.imageHeight == 0 && context.imageWidth == 0) {
        if (headless) {
            // Nobody could close the dialog: its first line says what it would show.
            messages.information(AboutDialog::versionText(*context.product));
            return;
        }
        AboutDialog about(*context.product, &wrapper);
        about.exec();
        return;
    }
    if (!context.targetLayer) {
        messages.critical(
            QStringLiteral("Please select the layer's color channels, and not the layer mask."));
        return;
    }

    Composition composition;
    EffectMgr effects;
    FilterMgr filters;
    ImageHandler images;
    images.setProxySize(QSize(96, 96));
    JobQueue jobs;
    UiMgr selection;
    UndoMgr undo;

    PhotoshopSource target(context, context.targetLayer);
    PhotoshopSource second(context, context.secondLayer);
    SourceRegistration registration(globals, target, second);
    PhotoshopImage image(target);
    QByteArray bytes = parameterBytes(context);

    bool renderAllowed = true;
    if (context.showDialog && headless) {
        // A window nobody can see would wait forever; the recorded text stays as it was.
        messages.critical(
            QStringLiteral("There is no display to show the window on; nothing "
                           "was rendered."));
        return;
    }
    if (context.showDialog) {
        MainWindow window;
        window.restoreSettings(settings);
        images.setImage(&image);
        {
            QBuffer in(&bytes);
            if (in.open(QIODevice::ReadOnly)) window.loadPreset(&in);
        }
        if (composition.layers().isEmpty()) window.createDefaultComposition();
        QApplication::exec();

        // The document is recorded whether the window was accepted or not.
        QByteArray recorded;
        QBuffer out(&recorded);
        out.open(QIODevice::WriteOnly);
        window.savePreset(&out);
        storeParameterText(context, recorded);
        renderAllowed = window.isAccepted();
        composition.activate(nullptr);
        images.setImage(nullptr);
        window.saveSettings(settings);
    } else {
        replay(context, composition, bytes);
    }

    Layer* top = composition.lastLayer();
    if (renderAllowed && top && top->effect() &&
        renderFinal(context, target, second, top->effect()))
        context.result = 0;
}

QString pluginFolder(const std::string& path) {
    if (path.empty()) return QString();
    return QFileInfo(QString::fromStdString(path)).absolutePath();
}

}  // namespace

void runFilter(PluginContext& context) {
    context.result = PA_ERR_USER_CANCELED;
    PS_MemHandler memory(context.bufferProcs);
    MemoryHandlerScope memoryScope(&memory);
    Globals::setApplicationDir(pluginFolder(context.pluginPath));

    const bool headless = noDisplay();
    ApplicationArguments arguments(context.pluginPath, headless);
    // Read before the application exists: the plug-in's look is its own, not the desktop's.
    QGuiApplication::setDesktopSettingsAware(false);
    QApplication application(arguments.count, arguments.pointers.data());
    QApplication::setApplicationName(QString::fromUtf8(context.product->productName));
    // Qt keeps these names for the whole process, after this library is unloaded: they must own
    // their characters, never point at a literal of ours (the next plug-in to set them compares).
    QApplication::setOrganizationName(QString::fromLatin1("Halvane"));
    QApplication::setOrganizationDomain(QString::fromLatin1("halvane.example"));
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application,
                     &QCoreApplication::quit);
    // The dark look, before any window exists; the application owns the style.
    QApplication::setStyle(new PelluxStyle);

    QSettings settings;
    PSGlobals globals(context);
    HelpSystem help(nullptr, globals.dataDir(),
                    PSGlobals::helpContext(context.product->shortName, context.product->version));
    HostWindowWidget wrapper(context.hostWindow);
    RunMessages messages(&wrapper, headless || drawsNowhere());

    try {
        runDocument(context, globals, settings, wrapper, messages, headless);
    } catch (const std::bad_alloc&) {
        // Not a cancel: the host must not take the unchanged picture for a result.
        context.result = PA_ERR_OUT_OF_MEMORY;
        messages.critical(QStringLiteral("bad allocation"));
    } catch (const std::exception& e) {
        messages.critical(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        messages.critical(QStringLiteral("Unknown Exception Caught"));
    }
}
