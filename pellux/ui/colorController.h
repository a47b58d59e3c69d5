/*
 * A ParamController whose editor is a QColorPot held through a QPointer, so colorPot() returns
 * null once that widget has been destroyed.
 */
#pragma once

// A colour's editor: a colour button.

#include "ui/paramController.h"

#include "ui/qColorPot.h"

class ColorController : public ParamController {
    Q_OBJECT

public:
    ColorController(Parameter* parameter, QObject* parent);
    QColorPot* colorPot() const { return pot_; }

public slots:
    void refresh() override;
    void onColorChanged(const QColor& color);

private:
    QPointer<QColorPot> pot_;
};
