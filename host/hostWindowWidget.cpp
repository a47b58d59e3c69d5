#include "host/hostWindowWidget.h"

#include <QGuiApplication>
#include <QWindow>

HostWindowWidget::HostWindowWidget(const PAHostWindow* hostWindow) : QWidget(nullptr) {
    setAttribute(Qt::WA_DontShowOnScreen);
    if (!hostWindow || !hostWindow->nativeWindow) return;
    // Only a window system that knows foreign windows can take the host's id.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb")) return;
    foreign_ = QWindow::fromWinId(WId(hostWindow->nativeWindow));
    if (!foreign_) return;
    winId();  // makes the native window that is made transient
    if (QWindow* own = windowHandle()) own->setTransientParent(foreign_);
}

HostWindowWidget::~HostWindowWidget() {
    if (QWindow* own = windowHandle()) own->setTransientParent(nullptr);
    delete foreign_;
}
