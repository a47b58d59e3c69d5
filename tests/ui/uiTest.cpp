/*
 * Gives each test a fresh QApplication with the test folders in use, fixed organisation and
 * application names, and PelluxStyle installed, and destroys it in TearDown. Also holds the
 * colour, typing and wheel helpers that the UI tests share.
 */
#include "tests/ui/uiTest.h"

#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "tests/support/qtApp.h"
#include "ui/pelluxStyle.h"

namespace vtest {

void UiTest::SetUp() {
    useTestFolders();
    // QApplication keeps references to argc and argv for its whole lifetime, so they are static
    // and outlive every application made here.
    static int argc = 1;
    static char name[] = "vorlix_ui_tests";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorlix"));
    // QApplication::setStyle takes ownership of the style, so the raw pointer is kept only for the
    // tests to use.
    style = new PelluxStyle;
    QApplication::setStyle(style);
}

void UiTest::TearDown() {
    app.reset();
}

// For example, (10, 20, 30, 255) against (15, 20, 0, 255) gives 30, from the blue channel.
int colorDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

void typeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // QString iterates over UTF-16 code units, so each unit from 1 to 127 becomes an ordinary
        // key click. Any other unit is sent as Key_unknown carrying only its text.
        if (c.unicode() > 0 && c.unicode() < 128)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QWidget* wheelAt(QWidget* page, const QPoint& at, int delta) {
    QWidget* under = page->childAt(at);
    if (!under) under = page;
    QPointF local = under->mapFrom(page, QPointF(at));
    // Each widget gets a fresh event. The position is shifted by the child's offset into its
    // parent's coordinates before moving on, and the walk stops at the first widget that accepts
    // or at the window.
    for (QWidget* w = under; w; w = w->parentWidget()) {
        QWheelEvent wheel(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        if (wheel.isAccepted() || w->isWindow()) break;
        local += w->pos();
    }
    return under;
}

}  // namespace vtest
