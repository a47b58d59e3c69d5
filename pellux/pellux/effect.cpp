#include "pellux/effect.h"

#include <QDomElement>

#include "pellux/inputParameter.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"

Effect::Effect(const QString& name) {
    setObjectName(name);
}

Effect::~Effect() = default;

bool Effect::save(QDomElement& element) const {
    QDomDocument document = element.ownerDocument();
    for (int i = 0; i < parameterCount(); ++i) {
        const Parameter* p = parameter(i);
        if (!p || p->id().isNull()) continue;
        QDomElement child = document.createElement(QStringLiteral("parameter"));
        p->save(child);
        element.appendChild(child);
    }
    return true;
}

bool Effect::load(const QDomElement& element) {
    const auto readValues = [&] {
        for (QDomElement child = element.firstChildElement(QStringLiteral("parameter"));
             !child.isNull(); child = child.nextSiblingElement(QStringLiteral("parameter"))) {
            if (Parameter* p = parameter(child.attribute(QStringLiteral("id")))) p->load(child);
        }
    };
    readValues();
    // Every notifying parameter tells the module, which sets up what depends on it (records it
    // enables, values it fills in). A handler may fill in a value the text names as well, as a
    // preset list does with its colour: the text's values are read once more, so that they win
    // and a "Custom" colour comes back as it was saved.
    for (int i = 1; i < parameterCount(); ++i) {
        Parameter* p = parameter(i);
        if (p && p->notifiesChange()) parameterChanged(p);
    }
    readValues();
    return true;
}

void Effect::applyPreset(const PresetPtr& preset) {
    if (!preset) return;
    emit beginChange();
    const int count = parameterCount();
    for (int i = 1; i < count; ++i) {
        Parameter* p = parameter(i);
        if (!p || (!p->id().isEmpty() && preset->values().contains(p->id()))) continue;
        if (p->reset() && p->notifiesChange()) parameterChanged(p);
    }
    // What the handlers wrote while the rest went back to defaults must not keep the preset's own
    // values from running their handlers (a reset exposure turning the preset list to "Custom"
    // would leave the list's stops unfilled when the preset then names a row).
    for (int i = 1; i < count; ++i)
        if (Parameter* p = parameter(i); p && p->isChangedByEffect()) p->clearChanged();
    const QMap<QString, QVariant>& values = preset->values();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        Parameter* p = parameter(it.key());
        if (!p) continue;
        if (p->setValue(it.value()) && p->notifiesChange() && !p->isChangedByEffect())
            parameterChanged(p);
    }
    // As after a load: a handler may have filled in a value the preset names as well (a list
    // naming "Custom" after its colour), and the preset's values win.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (Parameter* p = parameter(it.key())) p->setValue(it.value());
    invalidate();
    for (int i = 1; i < count; ++i)
        if (Parameter* p = parameter(i)) p->clearChanged();
}

void Effect::sourceRect(fx::Rect& out, const ProxyPtr&, const fx::Rect& destination, RenderInfo&) {
    out = destination;
}

Parameter* Effect::parameter(const QString& id) const {
    // Records without a key have a null id; an empty id names none of them.
    if (id.isEmpty()) return nullptr;
    // A group may share its key with a value record (a stored format keeps it so): the id names
    // the value, and the group only when no value has it.
    Parameter* group = nullptr;
    for (int i = 0; i < parameterCount(); ++i) {
        Parameter* p = parameter(i);
        if (!p || p->id() != id) continue;
        if (p->type() != fx::ParamGroup) return p;
        if (!group) group = p;
    }
    return group;
}

Parameter* Effect::mainParameter() const {
    return nullptr;
}

void Effect::parameterChanged(Parameter*) {}

bool Effect::hasFlag40() const {
    return false;
}

int Effect::inputCount() const {
    return 1;
}

InputParameter* Effect::input(int) const {
    return dynamic_cast<InputParameter*>(parameter(0));
}

void Effect::setValue(const QString& id, const QVariant& value) {
    Parameter* p = parameter(id);
    if (!p) return;
    if (p->type() == fx::ParamGroup) {
        p->setValue(value);
        return;
    }
    // Compared as the record would hold it: "50" equals 50.0, and a value the parameter cannot
    // take changes nothing and raises no signal.
    if (!p->wouldChange(value)) return;
    emit beginChange();
    p->setValue(value);
    if (p->notifiesChange()) parameterChanged(p);
    invalidate();
}

void Effect::invalidate() {
    emit changed();
}
