#pragma once

// The item model of the current effect's parameters: two columns, "Parameter" and "Value". It
// follows one effect reference at a time and tells its listeners when that changes.

#include <QAbstractItemModel>

#include "pellux/effectRef.h"

class ParameterModel : public QAbstractItemModel {
    Q_OBJECT

public:
    ParameterModel();
    ~ParameterModel() override;

    const EffectRef& currentEffect() const { return effect_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void currentEffectChanged();

public slots:
    // Follows another effect; the same effect and filter again change nothing.
    void setEffect(const EffectRef& ref);

private:
    EffectRef effect_;
};
