// Acts on the plug-in's main window as a user would, inside the stand-in host program started
// with --dialog. The library is preloaded into filterhost (LD_PRELOAD) and hooks every Qt
// application the plug-in makes; once the main window shows, it does what
// VORLIX_WINDOW_DRIVER asks:
//   "done"    clicks the Done button of the tool bar;
//   "cancel"  closes the window with its close box;
//   "viewer"  works the viewer: the keys "h" (100 %), "i" (zoom in, to the limit), "o" and "f",
//             then its side-by-side, horizontal split and A/B buttons; grabs the viewer after
//             each step and writes "viewer: <step> <ms> ms <zoom label>" lines to stderr (with
//             "transparent" where a grabbed
//             pixel is not opaque, and "split unfiltered to column X of W", the first column
//             where the split differs from the original held by A/B), then clicks Done.
// A question box that the window asks on its way out ("Save preset changes?") is answered No.
// Nothing else of the plug-in knows of it.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QTest>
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

QWidget* childOfClass(QWidget* root, const char* className) {
    for (QWidget* w : root->findChildren<QWidget*>())
        if (qstrcmp(w->metaObject()->className(), className) == 0) return w;
    return nullptr;
}

QToolButton* buttonByTip(QWidget* window, const char* tip) {
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->toolTip() == QLatin1String(tip)) return button;
    return nullptr;
}

void report(const QString& line) {
    std::fprintf(stderr, "viewer: %s\n", qPrintable(line));
}

QString zoomLabel(QWidget* viewer) {
    for (QWidget* w = viewer; w; w = w->parentWidget())
        for (QLineEdit* edit : w->findChildren<QLineEdit*>())
            if (edit->isReadOnly() && edit->text().endsWith(QLatin1Char('%'))) return edit->text();
    return QString();
}

QImage shot(QWidget* viewer, const QString& step) {
    QElapsedTimer timer;
    timer.start();
    const QImage image = viewer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    report(QStringLiteral("%1 %2 ms %3").arg(step).arg(timer.elapsed()).arg(zoomLabel(viewer)));
    int transparent = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) transparent += qAlpha(image.pixel(x, y)) != 255;
    if (transparent) report(QStringLiteral("%1 transparent %2 pixels").arg(step).arg(transparent));
    return image;
}

void click(QWidget* window, const char* tip) {
    if (QToolButton* button = buttonByTip(window, tip))
        button->click();
    else
        report(QStringLiteral("no button %1").arg(QLatin1String(tip)));
}

// A one-letter key as the user types it; the button it belongs to clicks itself animated.
void key(QWidget* window, Qt::Key k) {
    QTest::keyClick(window->windowHandle(), k);
    QTest::qWait(150);
}

void workViewer(QWidget* window) {
    QWidget* viewer = childOfClass(window, "Viewer");
    if (!viewer) {
        report(QStringLiteral("no viewer"));
        return;
    }
    shot(viewer, QStringLiteral("fit"));
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) report(QStringLiteral("window not active"));
    key(window, Qt::Key_H);
    shot(viewer, QStringLiteral("100%"));
    QToolButton* in = buttonByTip(window, "Zoom In (i)");
    for (int i = 0; in && in->isEnabled() && i < 40; ++i) key(window, Qt::Key_I);
    shot(viewer, QStringLiteral("200%"));
    key(window, Qt::Key_O);
    shot(viewer, QStringLiteral("zoom out"));
    key(window, Qt::Key_F);
    shot(viewer, QStringLiteral("fit again"));
    click(window, "Side by Side Comparison");
    shot(viewer, QStringLiteral("side by side"));
    click(window, "Side by Side Comparison");
    click(window, "Horizontal Split Comparison");
    const QImage split = shot(viewer, QStringLiteral("split"));
    QImage original;
    if (QToolButton* ab = buttonByTip(window, "A/B Comparison")) {
        emit ab->pressed();
        original = shot(viewer, QStringLiteral("A/B"));
        emit ab->released();
    }
    int first = -1;
    for (int x = 0; x < split.width() && first < 0 && split.size() == original.size(); ++x)
        for (int y = 0; y < split.height(); ++y)
            if (split.pixel(x, y) != original.pixel(x, y)) {
                first = x;
                break;
            }
    report(QStringLiteral("split unfiltered to column %1 of %2").arg(first).arg(split.width()));
}

// Called on every tick; the window is acted on once, while boxes it shows are answered as
// they come (the tick runs inside their event loops too).
void tick(bool& acted) {
    if (answerQuestion() || acted) return;
    QWidget* window = shownMainWindow();
    if (!window) return;
    acted = true;
    QToolButton* done = toolButton(window, QStringLiteral("Done"));
    const QByteArray mode = qgetenv("VORLIX_WINDOW_DRIVER");
    if (mode == "viewer") workViewer(window);
    if ((mode == "done" || mode == "viewer") && done)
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
