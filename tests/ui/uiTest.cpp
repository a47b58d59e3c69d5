#include "tests/ui/uiTest.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/qtApp.h"
#include "ui/pelluxStyle.h"

namespace vtest {

void UiTest::SetUp() {
    useTestFolders();
    static int argc = 1;
    static char name[] = "vorlix_ui_tests";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorlix"));
    style = new PelluxStyle;
    QApplication::setStyle(style);
}

void UiTest::TearDown() {
    app.reset();
}

int colorDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

}  // namespace vtest
