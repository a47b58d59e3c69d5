#pragma once

// The one object through which colour buttons ask the viewer for a colour sample, so that the
// viewer connects to a single signal rather than to every button. It only relays.

#include <QObject>

#include "pellux/singleton.h"

class ColorPickerProxy : public QObject, public Singleton<ColorPickerProxy> {
    Q_OBJECT

public:
    explicit ColorPickerProxy(QObject* parent);
};
