#pragma once

// The one object through which colour buttons ask the viewer for a colour sample, so that the
// viewer connects to a single signal rather than to every button. It only relays.

#include <QObject>
#include <QPoint>

#include "pellux/singleton.h"

class QColorPot;

class ColorPickerProxy : public QObject, public Singleton<ColorPickerProxy> {
    Q_OBJECT

public:
    explicit ColorPickerProxy(QObject* parent);

signals:
    // A colour button asks for the colour under the global point; whoever shows a picture
    // there answers with QColorPot::setColor on the button.
    void requestSample(QPoint globalPosition, QColorPot* button);
};
