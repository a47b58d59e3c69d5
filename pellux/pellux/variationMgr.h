#pragma once

// The effect and the (at most two) parameters that the variation views vary. It follows the
// parameter model's current effect and tells the views when the effect's values or the chosen
// parameters change.

#include <QList>
#include <QObject>

#include "pellux/effectRef.h"
#include "pellux/singleton.h"

class Parameter;

class VariationMgr : public QObject, public Singleton<VariationMgr> {
    Q_OBJECT

public:
    // Follows the parameter model of the globals, when there are globals.
    VariationMgr(QObject* parent, bool enabled);
    ~VariationMgr() override;

    const EffectRef& effect() const { return effect_; }
    // Owned by the effect.
    const QList<Parameter*>& parameters() const { return parameters_; }
    bool isEnabled() const { return enabled_; }

    // Another effect (or filter) empties the parameter list. The same one again changes
    // nothing.
    void setEffect(const EffectRef& ref);
    // Null parameters are left out.
    void setParameters(Parameter* first, Parameter* second);

signals:
    void changed();
    void parameterSetChanged();

public slots:
    void onEffectChanged();
    void onCurrentEffect();
    // No signal: the views read the flag when they draw.
    void setEnabled(bool on);

private:
    EffectRef effect_;
    QList<Parameter*> parameters_;
    bool enabled_;
};
