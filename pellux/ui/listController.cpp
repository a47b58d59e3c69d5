#include "ui/listController.h"

#include <QComboBox>

#include "pellux/listParameter.h"

ListController::ListController(Parameter* parameter, QObject* parent)
    : ParamController(parameter, parent), combo_(new QComboBox) {
    setWidget(combo_);
    if (const auto* list = dynamic_cast<const ListParameter*>(parameter))
        for (int i = 0; i < list->count(); ++i) combo_->addItem(list->itemName(i));
    combo_->setFixedWidth(combo_->sizeHint().width());
    connect(combo_, &QComboBox::activated, this, &ListController::onActivated);
}

void ListController::refresh() {
    if (const auto* list = dynamic_cast<const ListParameter*>(parameter()); list && combo_)
        combo_->setCurrentIndex(list->currentIndex());
    ParamController::refresh();
}

void ListController::onActivated(int index) {
    const auto* list = dynamic_cast<const ListParameter*>(parameter());
    if (list && index != list->currentIndex()) emit changed(QVariant(list->itemName(index)));
}
