#include "pellux/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "pellux/colorPickerProxy.h"
#include "pellux/displayServices.h"
#include "pellux/parameterModel.h"
#include "pellux/pelluxHost.h"

namespace {
QString& applicationDirOverride() {
    static QString dir;
    return dir;
}
}  // namespace

Globals::Globals() : Singleton<Globals>(this) {
    // The framework's effect host is a static of the pellux library; naming it here keeps it
    // linked into every program that has globals.
    PelluxHost::object();
    new ColorPickerProxy(this);
}

Globals::~Globals() {
    delete parameterModel_;
}

QString Globals::dataFilePath(const QString& relative) const {
    return defaultDataFilePath(relative);
}

QString Globals::dataDir() const {
    return dataFilePath(QString());
}

QString Globals::applicationName() const {
    return QCoreApplication::applicationName();
}

QString Globals::numberedShortName() const {
    return shortName() + QLatin1Char('1');
}

DisplayServices* Globals::displayServices() const {
    static DisplayServices plain;
    return &plain;
}

ParameterModel* Globals::parameterModel() {
    if (!parameterModel_) parameterModel_ = new ParameterModel;
    return parameterModel_;
}

void Globals::setApplicationDir(const QString& path) {
    applicationDirOverride() = path;
}

QString Globals::applicationDir() {
    if (!applicationDirOverride().isEmpty()) return applicationDirOverride();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString Globals::defaultDataFilePath(const QString& relative) {
    QString dir = applicationDir();
    // Without any folder the path stays relative to the working folder, rather than turning
    // into one under the file-system root.
    if (dir.isEmpty()) return relative;
    dir = QDir::cleanPath(dir);
    // A development build runs from its debug or release folder; the data lie beside it.
    const QFileInfo info(dir);
    if (info.fileName() == QLatin1String("debug") || info.fileName() == QLatin1String("release"))
        dir = info.path();
    if (dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    return dir + QLatin1Char('/') + relative;
}

QString Globals::userDataDir() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QCoreApplication::organizationName(), QString());
    const QString settingsFolder = QFileInfo(settings.fileName()).absolutePath();
    const QString path =
        QDir::cleanPath(settingsFolder + QLatin1Char('/') + QCoreApplication::organizationName() +
                        QLatin1Char('/') + QCoreApplication::applicationName());
    QDir().mkpath(path);
    return path;
}
