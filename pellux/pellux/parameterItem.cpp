/*
 * Implements the tree node that the parameter model shows: each item answers data and flags for
 * the model's two columns from its parameter, decides whether a group counts as hidden by asking
 * its members, and makes its editor's controller lazily through the static factory. The controller
 * lives as the item's Qt child beside the child items, so dropping it means deleting every Qt
 * child that is not an item. Value reports from the controller come back through onValueChanged as
 * the changed signal, which the model turns into an edit.
 */
#include "pellux/parameterItem.h"

#include "effectkit/plugin.h"
#include "pellux/parameter.h"
#include "pellux/variationMgr.h"

void ParameterItem::setControllerFactory(ControllerFactory factory) {
    factory_ = factory;
}

ParameterItem::ParameterItem(ParameterModel* model, Parameter* parameter)
    : model_(model), parameter_(parameter) {
    setObjectName(parameter->label());
}

ParameterItem::~ParameterItem() {
    // The controller goes first, while the item it reports to is still whole; the child items
    // go with the QObject.
    dropController();
}

void ParameterItem::dropController() {
    // The controller is the item's one Qt child that is not an item.
    const QObjectList owned = QObject::children();
    for (QObject* child : owned)
        if (!qobject_cast<ParameterItem*>(child)) delete child;
    controller_ = nullptr;
}

void ParameterItem::appendChild(ParameterItem* child) {
    Q_ASSERT(child);
    // parentItem_ is what the model's parent() walks; setParent makes the child go with this item.
    child->parentItem_ = this;
    child->setParent(this);
    children_.append(child);
}

QVariant ParameterItem::value() const {
    return parameter_->value();
}

QVariant ParameterItem::data(int column, int role) const {
    if (column == 0) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::StatusTipRole)
            return objectName();
    } else if (column == 1) {
        if (role == Qt::EditRole) return value();
        if (role == Qt::StatusTipRole) return objectName();
    }
    return QVariant();
}

// A leaf is selectable only when its parameter can vary and a variation manager exists and is
// enabled; for example, an enabled toggle gets enabled and selectable, plus editable in column 1.
Qt::ItemFlags ParameterItem::flags(int column) const {
    Qt::ItemFlags result;
    if (parameter_->isEnabled()) {
        result = Qt::ItemIsEnabled;
        const VariationMgr* variations = VariationMgr::instance();
        if (children_.isEmpty() && parameter_->variationSteps() != 0 && variations &&
            variations->isEnabled())
            result |= Qt::ItemIsSelectable;
    }
    if (column == 1 && children_.isEmpty()) result |= Qt::ItemIsEditable;
    return result;
}

bool ParameterItem::isHidden() const {
    if (parameter_->type() != fx::ParamGroup) return parameter_->isHidden();
    for (const ParameterItem* child : children_)
        if (!child->isHidden()) return false;
    return true;
}

ParamController* ParameterItem::controller() {
    // A null result leaves controller_ null, so the factory is asked again on the next request.
    if (!controller_ && factory_) controller_ = factory_(this);
    return controller_;
}

void ParameterItem::onValueChanged(const QVariant& value) {
    emit changed(value);
}
