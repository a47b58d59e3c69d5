#pragma once

// Changes one parameter of an effect. It also carries the interactive edit of sliders and
// handles: while the user drags, setValue() applies each value live through the same command,
// and executing it when the drag ends records one step whose undo restores the value from
// before the drag.

#include <QList>
#include <QVariant>

#include "pellux/command.h"
#include "pellux/effect.h"

class Parameter;

class SetParameterCommand : public Command {
    Q_OBJECT

public:
    // Keeps the parameter's current value as the one to restore.
    SetParameterCommand(const EffectPtr& effect, const QString& id, const QVariant& newValue);
    ~SetParameterCommand() override;

    // "Change Parameter: <label>".
    QString text() const override;
    // Ends a running edit (the value is already applied), or applies the new value.
    void redo() override;
    void undo() override;
    // A value the parameter cannot take is never valid. Otherwise valid while an edit runs;
    // without one, valid when the value differs from the old one, and never for a group's
    // open state.
    bool isValid() const override;

    // One movement of an interactive edit: starts the edit when none runs and applies the
    // value. A value the parameter cannot take is ignored.
    void setValue(const QVariant& value);

    const QVariant& oldValue() const { return oldValue_; }
    const QVariant& newValue() const { return newValue_; }

private:
    bool editing() const;

    EffectPtr effect_;
    QString id_;
    Parameter* parameter_;
    QVariant oldValue_;
    QVariant newValue_;
    // Every value of the effect before the change, by parameter index: the module's handlers
    // may write other values when this one changes (a swatch list its colour), and undo gives
    // them back as they were.
    QList<QVariant> before_;
};
