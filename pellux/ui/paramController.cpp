/*
 * Makes and backs the controllers that bind one parameter to an editing widget. create() picks the
 * subclass from the parameter's kind and wires its gesture signals to the tree item that owns it;
 * the base methods read and write the bound parameter and treat a null one as having no value.
 */
#include "ui/paramController.h"

#include "effectkit/plugin.h"
#include "pellux/parameter.h"
#include "pellux/parameterItem.h"
#include "ui/colorController.h"
#include "ui/imageController.h"
#include "ui/listController.h"
#include "ui/pointController.h"
#include "ui/rangeController.h"
#include "ui/toggleController.h"

ParamController::ParamController(Parameter* parameter, QObject* parent)
    : QObject(parent), parameter_(parameter) {
    // The object name is the parameter's id, so with a null parameter the controller stays
    // unnamed.
    if (parameter) setObjectName(parameter->id());
}

ParamController::~ParamController() {
    // A widget nobody took would be lost; one the view or a panel shows is theirs.
    if (widget_ && !widget_->parent()) delete widget_.data();
}

ParamController* ParamController::create(ParameterItem* item) {
    Parameter* parameter = item->parameter();
    ParamController* controller = nullptr;
    switch (parameter->type()) {
        case fx::ParamRange:
            controller = new RangeController(parameter, item);
            break;
        case fx::ParamToggle:
            controller = new ToggleController(parameter, item);
            break;
        case fx::ParamList:
            controller = new ListController(parameter, item);
            break;
        case fx::ParamColor:
            controller = new ColorController(parameter, item);
            break;
        case fx::ParamPoint:
            // A hidden point gets no controller, so create() returns null for it as it does for
            // any kind not listed.
            if (!parameter->isHidden()) controller = new PointController(parameter, item);
            break;
        case fx::ParamImageFile:
            controller = new ImageController(parameter, item);
            break;
        default:
            break;
    }
    if (controller) {
        // The item turns these signals into edits of the parameter, since the controller itself
        // never writes on a user action.
        connect(controller, &ParamController::changed, item, &ParameterItem::onValueChanged);
        connect(controller, &ParamController::beginChange, item, &ParameterItem::beginChange);
        connect(controller, &ParamController::endChange, item, &ParameterItem::endChange);
    }
    return controller;
}

void ParamController::setParameter(Parameter* parameter) {
    // A null parameter keeps the previous object name.
    if (parameter) setObjectName(parameter->id());
    parameter_ = parameter;
}

QVariant ParamController::value() const {
    return parameter_ ? parameter_->value() : QVariant();
}

void ParamController::setValue(const QVariant& value) {
    if (parameter_) parameter_->setValue(value);
}

void ParamController::refresh() {
    if (!widget_) return;
    // A null parameter always disables the widget; subclasses fill in the value.
    widget_->setEnabled(parameter_ && parameter_->isEnabled());
}
