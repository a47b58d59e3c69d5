#include "ui/toggleController.h"

#include <QCheckBox>

#include "pellux/parameter.h"

ToggleController::ToggleController(Parameter* parameter, QObject* parent)
    : ParamController(parameter, parent), box_(new QCheckBox) {
    setWidget(box_);
    connect(box_, &QCheckBox::toggled, this, &ToggleController::onToggled);
}

void ToggleController::refresh() {
    // The box's own signal comes back, finds the value equal and emits nothing.
    if (box_ && parameter())
        box_->setCheckState(parameter()->value().toBool() ? Qt::Checked : Qt::Unchecked);
    ParamController::refresh();
}

void ToggleController::onToggled(bool state) {
    if (parameter() && parameter()->value().toBool() != state) emit changed(QVariant(state));
}
