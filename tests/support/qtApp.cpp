/*
 * One temporary folder per program holds the XDG config, data, cache and runtime folders and the
 * QSettings user paths, all set up once on first use. Each QtAppTest then makes a fresh
 * QGuiApplication in SetUp and destroys it in TearDown.
 */
#include "tests/support/qtApp.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

namespace vtest {

namespace {
QTemporaryDir& tempRoot() {
    // Made on the first call and removed with its contents when the static is destroyed at program
    // exit.
    static QTemporaryDir dir;
    return dir;
}
}  // namespace

void useTestFolders() {
    // The lambda runs from a static initialiser, so the environment and settings paths are set
    // once per program however many fixtures call this.
    static const bool done = [] {
        const QString root = tempRoot().path();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            // Each folder is named by its variable in lower case, so XDG_CONFIG_HOME gives
            // root/xdg_config_home, the path testConfigDir returns.
            const QString path = root + QLatin1Char('/') + QString::fromLatin1(v).toLower();
            QDir().mkpath(path);
            // The last argument 1 overwrites any value inherited from the user's environment.
            setenv(v, path.toLocal8Bit().constData(), 1);
        }
        // Qt asks for a private runtime folder; one of the test program's keeps it quiet.
        const QString runtime = root + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        // Owner-only permissions, as a private runtime folder needs.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
        // Both settings formats point their user scope at the same temporary config folder.
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, testConfigDir());
        return true;
    }();
    (void)done;
}

QString testConfigDir() {
    return tempRoot().path() + QStringLiteral("/xdg_config_home");
}

void QtAppTest::SetUp() {
    // Runs first, so the environment and settings paths are in place before the application
    // exists.
    useTestFolders();
    // Static because QGuiApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "vorlix_tests";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    // QSettings built without arguments uses these names to find its file inside the temporary
    // config folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorlix"));
}

void QtAppTest::TearDown() {
    // Destroying the application here lets the next test's SetUp make a new one, since only one
    // may exist at a time.
    app.reset();
}

}  // namespace vtest
