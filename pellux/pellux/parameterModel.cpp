#include "pellux/parameterModel.h"

// The rows of the parameter tree come with its items; until then the model holds the current
// effect and its columns.

ParameterModel::ParameterModel() = default;

ParameterModel::~ParameterModel() = default;

QModelIndex ParameterModel::index(int, int, const QModelIndex&) const {
    return QModelIndex();
}

QModelIndex ParameterModel::parent(const QModelIndex&) const {
    return QModelIndex();
}

int ParameterModel::rowCount(const QModelIndex&) const {
    return 0;
}

int ParameterModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant ParameterModel::data(const QModelIndex&, int) const {
    return QVariant();
}

QVariant ParameterModel::headerData(int section, Qt::Orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (section == 0) return tr("Parameter");
    if (section == 1) return tr("Value");
    return QVariant();
}

void ParameterModel::setEffect(const EffectRef& ref) {
    if (ref == effect_) return;
    effect_ = ref;
    emit currentEffectChanged();
}
