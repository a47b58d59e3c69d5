#pragma once

// A point's read-out: the position as percentages of the picture ("50.0, 50.0" at the
// centre). Points are edited on the viewer.

#include "ui/paramController.h"

#include <QLineEdit>

class PointController : public ParamController {
    Q_OBJECT

public:
    PointController(Parameter* parameter, QObject* parent);
    QLineEdit* lineEdit() const { return edit_; }

public slots:
    void refresh() override;

private:
    QPointer<QLineEdit> edit_;
};
