#pragma once

// An effect together with the catalogue filter it was made for; either may be null.

#include "pellux/effect.h"
#include "pellux/filter.h"

class QDomElement;

struct EffectRef {
    EffectRef() = default;
    EffectRef(const EffectPtr& e, const FilterPtr& f) : effect(e), filter(f) {}

    // Both the effect and the filter are the same objects.
    bool operator==(const EffectRef& o) const {
        return effect.get() == o.effect.get() && filter.get() == o.filter.get();
    }
    bool isNull() const { return !effect; }

    // The effect's values that differ from their defaults, named after the filter and
    // carrying its name; null without an effect.
    PresetPtr currentPreset() const;

    // The "effect" element of the preset XML: the filter's name (empty without a filter) and
    // the effect's parameters.
    bool save(QDomElement& element) const;
    // Takes the catalogue's filter named by the element and a fresh effect of its effect id,
    // which reads its parameters from the element. False when the catalogue has no such
    // filter (the filter becomes null, an effect held before stays) or its effect is not
    // registered (the filter becomes null).
    bool load(const QDomElement& element);

    // Declared in this order so that the filter is let go first.
    EffectPtr effect;
    FilterPtr filter;
};
