// Acts on the plug-in's main window as a user would, inside the stand-in host program started
// with --dialog. The library is preloaded into filterhost (LD_PRELOAD) and hooks every Qt
// application the plug-in makes; once the main window shows, it does what
// VORLIX_WINDOW_DRIVER asks:
//   "done"    clicks the Done button of the tool bar;
//   "cancel"  closes the window with its close box.
// A question box that the window asks on its way out ("Save preset changes?") is answered No.
// Nothing else of the plug-in knows of it.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <memory>

namespace {

QWidget* shownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("MainWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

QToolButton* toolButton(QWidget* window, const QString& text) {
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

bool answerQuestion() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return false;
    if (QAbstractButton* no = box->button(QMessageBox::No))
        no->click();
    else
        box->done(QMessageBox::Ok);
    return true;
}

// Called on every tick; the window is acted on once, while boxes it shows are answered as
// they come (the tick runs inside their event loops too).
void tick(bool& acted) {
    if (answerQuestion() || acted) return;
    QWidget* window = shownMainWindow();
    if (!window) return;
    acted = true;
    QToolButton* done = toolButton(window, QStringLiteral("Done"));
    if (qgetenv("VORLIX_WINDOW_DRIVER") == "done" && done)
        done->click();
    else
        window->close();
}

void onApplication() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (qEnvironmentVariableIsEmpty("VORLIX_WINDOW_DRIVER")) return;
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(20);
    auto acted = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, poll, [acted] { tick(*acted); });
    poll->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(onApplication)
