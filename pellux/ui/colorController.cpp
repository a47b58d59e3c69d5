/*
 * Connects a colour parameter to a colour pot widget: refresh() writes the parameter's colour into
 * the pot, and onColorChanged turns a pot change into a changed() carrying the new QColor.
 */
#include "ui/colorController.h"

#include "pellux/parameter.h"
#include "ui/qColorPot.h"

ColorController::ColorController(Parameter* parameter, QObject* parent)
    : ParamController(parameter, parent), pot_(new QColorPot) {
    setWidget(pot_);
    // The pot is held to the width of its size hint.
    pot_->setFixedWidth(pot_->sizeHint().width());
    connect(pot_, &QColorPot::changed, this, &ColorController::onColorChanged);
}

void ColorController::refresh() {
    if (pot_ && parameter()) pot_->setColor(parameter()->value().value<QColor>());
    ParamController::refresh();
}

void ColorController::onColorChanged(const QColor& color) {
    // A colour equal to the stored value emits nothing, so setting the pot's colour in refresh()
    // does not send the value back.
    if (parameter() && color != parameter()->value().value<QColor>()) emit changed(QVariant(color));
}
