// Acts on the plug-in's main window as a user would, inside the stand-in host program started
// with --dialog. The library is preloaded into filterhost (LD_PRELOAD) and hooks every Qt
// application the plug-in makes; once the main window shows, it does what
// VORLIX_WINDOW_DRIVER asks:
//   "done"    clicks the Done button of the tool bar;
//   "cancel"  closes the window with its close box.
// Nothing else of the plug-in knows of it.

#include <QApplication>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace {

QWidget* shownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("MainWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

QToolButton* toolButton(QWidget* window, const QString& text) {
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->text() == text && button->isVisible()) return button;
    return nullptr;
}

// True once the window was found and acted on.
bool act() {
    QWidget* window = shownMainWindow();
    if (!window) return false;
    const QByteArray what = qgetenv("VORLIX_WINDOW_DRIVER");
    if (what == "done") {
        if (QToolButton* done = toolButton(window, QStringLiteral("Done"))) {
            done->click();
            return true;
        }
        return false;
    }
    window->close();
    return true;
}

void onApplication() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (qEnvironmentVariableIsEmpty("VORLIX_WINDOW_DRIVER")) return;
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (act()) poll->stop();
    });
    poll->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(onApplication)
