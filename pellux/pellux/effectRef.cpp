/*
 * Saves, loads and names an effect together with its catalogue filter. Filters are resolved by
 * name through FilterMgr, and new effects are made through EffectMgr from the filter's effect id.
 */
#include "pellux/effectRef.h"

#include <QDomElement>

#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/preset.h"

namespace {
const QString kFilter = QStringLiteral("filter");
}  // namespace

PresetPtr EffectRef::currentPreset() const {
    if (!effect) return PresetPtr();
    PresetPtr preset = effect->currentPreset();
    // Without a filter, the preset keeps whatever name the effect gave it.
    if (preset && filter) {
        preset->setName(filter->name());
        preset->setFilterName(filter->name());
    }
    return preset;
}

bool EffectRef::save(QDomElement& element) const {
    // The attribute is written even without a filter, with an empty value.
    element.setAttribute(kFilter, filter ? filter->name() : QString());
    return effect ? effect->save(element) : true;
}

bool EffectRef::load(const QDomElement& element) {
    const FilterMgr* filters = FilterMgr::instance();
    filter = filters ? filters->filter(element.attribute(kFilter)) : FilterPtr();
    if (!filter) return false;
    const EffectMgr* effects = EffectMgr::instance();
    const EffectPtr made = effects ? effects->createEffect(filter->effectId()) : EffectPtr();
    if (!made) {
        // The filter is reset so that a failed load never leaves a filter paired with an effect of
        // another id.
        filter.reset();
        return false;
    }
    effect = made;
    // Effect::load's result is not checked; the parameters are read from the same element that
    // carries the filter attribute.
    effect->load(element);
    return true;
}
