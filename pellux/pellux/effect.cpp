#include "pellux/effect.h"

#include <QDomElement>
#include <new>

#include "pellux/inputParameter.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/valueText.h"

Effect::Effect(const QString& name) {
    setObjectName(name);
}

Effect::~Effect() = default;

bool Effect::save(QDomElement& element) const {
    QDomDocument document = element.ownerDocument();
    for (int i = 0; i < parameterCount(); ++i) {
        const Parameter* p = parameter(i);
        // A group whose key a value record shares is not written: its text would be read back
        // into the value.
        if (!p || p->id().isNull() || parameter(p->id()) != p) continue;
        QDomElement child = document.createElement(QStringLiteral("parameter"));
        p->save(child);
        element.appendChild(child);
    }
    return true;
}

namespace {

// Whether writing through `write` changed the parameter's value.
template <class Write>
bool changes(Parameter* p, Write&& write) {
    const QVariant before = p->value();
    write();
    return !valueText::same(before, p->value());
}

}  // namespace

void Effect::takeValues(const std::function<QList<Parameter*>()>& write) {
    write();
    // Every notifying parameter tells the module, which sets up what depends on it (records it
    // enables, values it fills in).
    for (int i = 1; i < parameterCount(); ++i) {
        Parameter* p = parameter(i);
        if (p && p->notifiesChange()) parameterChanged(p);
    }
    // A handler may fill in a value the text names as well, as a preset list does with its
    // colour: the named values are written once more, so that they win and a "Custom" colour
    // comes back as it was saved. What that write changes tells the module again (a hue named
    // after a preset list turns the list to "Custom"), and the named values win once more.
    for (Parameter* p : write())
        if (p->notifiesChange()) parameterChanged(p);
    write();
}

bool Effect::load(const QDomElement& element) {
    takeValues([&] {
        QList<Parameter*> changed;
        for (QDomElement child = element.firstChildElement(QStringLiteral("parameter"));
             !child.isNull(); child = child.nextSiblingElement(QStringLiteral("parameter"))) {
            Parameter* p = parameter(child.attribute(QStringLiteral("id")));
            if (p && changes(p, [&] { p->load(child); })) changed.append(p);
        }
        return changed;
    });
    return true;
}

void Effect::loadValues(const QMap<QString, QVariant>& values) {
    takeValues([&] {
        QList<Parameter*> changed;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            Parameter* p = parameter(it.key());
            if (p && changes(p, [&] { p->setValue(it.value()); })) changed.append(p);
        }
        return changed;
    });
}

void Effect::applyPreset(const PresetPtr& preset) {
    if (!preset) return;
    // The values are those of a silent load of the preset into a new effect, whatever this
    // one held before: what handlers fill in from lists and gangs comes back the same on every
    // route, also when the preset applied is the one shown. A clone that runs out of memory
    // throws before anything changed, and the run's handler reports it.
    const EffectPtr fresh = clone();
    if (!fresh) return;
    fresh->loadValues(preset->values());
    const int count = parameterCount();
    const auto copyValues = [&] {
        for (int i = 1; i < count; ++i) {
            Parameter* p = parameter(i);
            const Parameter* source = fresh->parameter(i);
            if (!p || !source || p->type() == fx::ParamInput || p->type() == fx::ParamGroupEnd)
                continue;
            const QVariant value = source->storedValue();
            if (!valueText::same(p->storedValue(), value)) p->setValue(value);
        }
    };
    emit beginChange();
    copyValues();
    // The module hears of every notifying value (records it enables, state it keeps), then the
    // values are set once more in case a handler wrote over one of them.
    for (int i = 1; i < count; ++i) {
        Parameter* p = parameter(i);
        if (p && p->notifiesChange()) parameterChanged(p);
    }
    copyValues();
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
