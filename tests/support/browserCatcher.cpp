/*
 * While an instance lives, file links opened through QDesktopServices are appended to opened
 * instead of being launched; destruction removes that handler.
 */
#include "tests/support/browserCatcher.h"

#include <QDesktopServices>

namespace vtest {

BrowserCatcher::BrowserCatcher() {
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

BrowserCatcher::~BrowserCatcher() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void BrowserCatcher::open(const QUrl& url) {
    opened.append(url);
}

}  // namespace vtest
