#pragma once

#include <QWidget>

#include "pluginapi/pluginapi.h"

// Stands for the host's window inside the plug-in: a hidden, parentless widget that parents the
// About dialog and the run's message boxes. When the host names a native window, the wrapper is
// made transient for it, so that what it parents stays in front of the host.
class HostWindowWidget : public QWidget {
    Q_OBJECT

public:
    explicit HostWindowWidget(const PAHostWindow* hostWindow);
    ~HostWindowWidget() override;

private:
    QWindow* foreign_ = nullptr;
};
