/*
 * Shows help through an optional help library under the base folder or, when it is absent or fails
 * to load, by opening the local "Help/index.html" in the browser with context and topic as query
 * items. The constructor registers itself as the current instance and loads the library. The
 * destructor calls the library's shutdown, clears the function pointers, then unloads it.
 */
#include "pellux/helpSystem.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QUrl>
#include <QUrlQuery>

namespace {
// The most recently constructed instance, returned by instance(); null once that one is destroyed.
HelpSystem* current = nullptr;

const char* const kLibraryPath = "data/lib/wwh4api.dll";

QString joined(const QString& folder, const QString& name) {
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}
}  // namespace

HelpSystem::HelpSystem(QObject* parent, const QString& baseDir, const QString& context)
    : QObject(parent),
      baseDir_(baseDir),
      helpDir_(joined(baseDir, QStringLiteral("Help"))),
      context_(context) {
    current = this;
    loadLibrary();
}

HelpSystem::~HelpSystem() {
    // Only when still this one, so that a newer instance stays reachable.
    if (current == this) current = nullptr;
    if (shutdown_) shutdown_();
    // Cleared before unloading, since they point into the library's code.
    startup_ = nullptr;
    shutdown_ = nullptr;
    displayHelp_ = nullptr;
    displayContents_ = nullptr;
    if (library_) {
        library_->unload();
        delete library_;
        library_ = nullptr;
    }
}

HelpSystem* HelpSystem::instance() {
    return current;
}

void HelpSystem::loadLibrary() {
    const QString path = joined(baseDir_, QString::fromLatin1(kLibraryPath));
    // A missing library is the usual case: help then opens in the browser.
    if (!QFile::exists(path)) return;
    library_ = new QLibrary(path, this);
    if (!library_->load()) {
        delete library_;
        library_ = nullptr;
        return;
    }
    // Each entry point is resolved on its own; an unresolved one stays null and its call is
    // skipped. Without the display function, showTopic falls back to the browser.
    startup_ = reinterpret_cast<StartupFn>(library_->resolve("WWHelp_Startup"));
    shutdown_ = reinterpret_cast<ShutdownFn>(library_->resolve("WWHelp_Shutdown"));
    displayHelp_ = reinterpret_cast<DisplayHelpFn>(library_->resolve("WWHelp_DisplayHelp"));
    displayContents_ =
        reinterpret_cast<DisplayContentsFn>(library_->resolve("WWHelp_DisplayHelpContents"));
    if (startup_) startup_(QUrl::fromLocalFile(helpDir_).toString().toLocal8Bit().constData());
}

void HelpSystem::showTopic(const QString& topic) {
    if (displayHelp_) {
        displayHelp_(context_.toLocal8Bit().constData(), topic.toLocal8Bit().constData());
        return;
    }
    QUrl url = QUrl::fromLocalFile(joined(helpDir_, QStringLiteral("index.html")));
    if (!topic.isEmpty()) {
        QUrlQuery query;
        // Taken as plain text: a "&", "=" or "#" in a topic must not split it.
        query.addQueryItem(QStringLiteral("context"),
                           QString::fromLatin1(QUrl::toPercentEncoding(context_)));
        query.addQueryItem(QStringLiteral("topic"),
                           QString::fromLatin1(QUrl::toPercentEncoding(topic)));
        url.setQuery(query);
    }
    QDesktopServices::openUrl(url);
}

// Always opens in the browser, even when the library is loaded.
void HelpSystem::showPage(const QString& page) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(joined(helpDir_, page)));
}
