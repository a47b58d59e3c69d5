#include "ui/listController.h"

#include "pellux/listParameter.h"
#include "ui/elidingComboBox.h"

ListController::ListController(Parameter* parameter, QObject* parent)
    : ParamController(parameter, parent) {
    auto* combo = new ElidingComboBox;
    combo_ = combo;
    setWidget(combo_);
    if (const auto* list = dynamic_cast<const ListParameter*>(parameter))
        for (int i = 0; i < list->count(); ++i) combo_->addItem(list->itemName(i));
    // As wide as its longest item where there is room; where there is not, the box is narrower
    // and cuts its text short, rather than widening the column of every other editor.
    combo->setWidestAtLongestItem(true);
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
