#include "pellux/setParameterCommand.h"

#include "pellux/parameter.h"
#include "pellux/uiMgr.h"
#include "pellux/valueText.h"

SetParameterCommand::SetParameterCommand(const EffectPtr& effect, const QString& id,
                                         const QVariant& newValue)
    : effect_(effect),
      id_(id),
      parameter_(effect ? effect->parameter(id) : nullptr),
      oldValue_(parameter_ ? parameter_->value() : QVariant()),
      newValue_(newValue) {
    if (!effect) return;
    for (int i = 0; i < effect->parameterCount(); ++i) {
        const Parameter* p = effect->parameter(i);
        before_.append(p ? p->storedValue() : QVariant());
    }
}

SetParameterCommand::~SetParameterCommand() = default;

QString SetParameterCommand::text() const {
    return tr("Change Parameter: %1").arg(parameter_ ? parameter_->label() : id_);
}

bool SetParameterCommand::editing() const {
    const UiMgr* ui = UiMgr::instance();
    return ui && ui->isEditing();
}

void SetParameterCommand::setValue(const QVariant& value) {
    if (!parameter_ || !parameter_->normalized(value).isValid()) return;
    if (UiMgr* ui = UiMgr::instance()) ui->beginEditing();
    newValue_ = value;
    effect_->setValue(id_, value);
}

void SetParameterCommand::redo() {
    if (!parameter_) return;
    if (UiMgr* ui = UiMgr::instance(); ui && ui->isEditing()) {
        ui->endEditing();
        effect_->invalidate();
        return;
    }
    if (newValue_.isValid()) effect_->setValue(id_, newValue_);
}

void SetParameterCommand::undo() {
    if (!parameter_) return;
    effect_->setValue(id_, oldValue_);
    // What the module's handlers wrote on the way back (a list back at "Custom" writing its
    // default colour) gives way to the values from before the change.
    bool restored = false;
    for (int i = 0; i < effect_->parameterCount() && i < before_.size(); ++i) {
        Parameter* p = effect_->parameter(i);
        if (!p || p == parameter_ || p->type() == fx::ParamGroup || p->type() == fx::ParamInput ||
            !before_[i].isValid())
            continue;
        if (valueText::same(p->storedValue(), before_[i])) continue;
        restored |= p->setValue(before_[i]);
    }
    if (restored) effect_->invalidate();
}

bool SetParameterCommand::isValid() const {
    // A press and release without movement, or a text field left empty, hands in no usable
    // value: applying it would set the parameter to nothing and record a step that undoes
    // nothing.
    if (!parameter_) return false;
    const QVariant value = parameter_->normalized(newValue_);
    if (!value.isValid()) return false;
    if (editing()) return true;
    if (parameter_->type() == fx::ParamGroup) return false;
    return !valueText::same(value, parameter_->normalized(oldValue_));
}
