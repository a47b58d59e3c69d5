#pragma once

// The one object through which colour buttons ask the viewer for a colour sample, so that the
// viewer connects to a single signal rather than to every button. It only relays.

#include <QObject>

#include "pellux/singleton.h"

class QColorPot;
class QPoint;

class ColorPickerProxy : public QObject, public Singleton<ColorPickerProxy> {
    Q_OBJECT

public:
    explicit ColorPickerProxy(QObject* parent);

signals:
    // A colour button samples: the viewer answers with the colour under the global point.
    void requestSample(const QPoint& global, QColorPot* button);
};
