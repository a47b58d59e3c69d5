#pragma once

// A toggle's editor: a check box without text.

#include "ui/paramController.h"

#include <QCheckBox>

class ToggleController : public ParamController {
    Q_OBJECT

public:
    ToggleController(Parameter* parameter, QObject* parent);
    QCheckBox* checkBox() const { return box_; }

public slots:
    void refresh() override;
    void onToggled(bool state);

private:
    QPointer<QCheckBox> box_;
};
