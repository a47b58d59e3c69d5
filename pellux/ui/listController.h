#pragma once

// A list's editor: a combo box of the item names, cut short where the tree has no room for the
// longest. It sends the chosen item's name.

#include "ui/paramController.h"

#include <QComboBox>

class ListController : public ParamController {
    Q_OBJECT

public:
    ListController(Parameter* parameter, QObject* parent);
    QComboBox* comboBox() const { return combo_; }

public slots:
    void refresh() override;
    void onActivated(int index);

private:
    QPointer<QComboBox> combo_;
};
