/*
 * Shows a point parameter in a read-only, frameless text field, rewriting it on each refresh
 * before the base class's own refresh runs.
 */
#include "ui/pointController.h"

#include <QLineEdit>
#include <QPointF>

#include "pellux/parameter.h"

PointController::PointController(Parameter* parameter, QObject* parent)
    : ParamController(parameter, parent), edit_(new QLineEdit) {
    edit_->setReadOnly(true);
    edit_->setFrame(false);
    setWidget(edit_);
}

void PointController::refresh() {
    if (edit_ && parameter()) {
        const QPointF p = parameter()->value().toPointF();
        // One decimal each: x = 0 gives (0 + 0.5) * 100 = "50.0", and x = -0.5 gives "0.0".
        edit_->setText(QStringLiteral("%1, %2")
                           .arg((p.x() + 0.5) * 100.0, 0, 'f', 1)
                           .arg((p.y() + 0.5) * 100.0, 0, 'f', 1));
    }
    ParamController::refresh();
}
