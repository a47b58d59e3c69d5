/*
 * Builds one FilterEffect prototype per registry entry at construction and hands out clones of
 * them. A clone can also come with a preset applied, paired with the catalogue filter the preset
 * names.
 */
#include "pellux/effectMgr.h"

#include <new>

#include "effectkit/pluginRegistry.h"
#include "pellux/filterEffect.h"
#include "pellux/filterMgr.h"
#include "pellux/preset.h"

// Delegates to the other constructor over the process-wide registry.
EffectMgr::EffectMgr() : EffectMgr(fx::PluginRegistry::instance()) {}

EffectMgr::EffectMgr(const fx::PluginRegistry& registry) : Singleton<EffectMgr>(this) {
    for (int i = 0; i < registry.count(); ++i) {
        const QString id = QString::fromUtf8(registry.id(i));
        RefPtr<FilterEffect> prototype(new FilterEffect(id));
        // A failed addPlugin aborts construction; prototypes already stored in the map are
        // released with it.
        if (!prototype->addPlugin(id, registry.createPlugin(i))) throw std::bad_alloc();
        // QMap::insert replaces, so a repeated registry id keeps only the last prototype.
        prototypes_.insert(id, prototype);
    }
}

EffectMgr::~EffectMgr() = default;

EffectPtr EffectMgr::effect(const QString& id) const {
    return prototypes_.value(id);
}

EffectPtr EffectMgr::createEffect(const QString& id) const {
    const EffectPtr prototype = effect(id);
    return prototype ? prototype->clone() : EffectPtr();
}

EffectRef EffectMgr::createEffect(const PresetPtr& preset) const {
    if (!preset) return EffectRef();
    const EffectPtr effect = createEffect(preset->effectId());
    if (!effect) return EffectRef();
    effect->applyPreset(preset);
    const FilterMgr* filters = FilterMgr::instance();
    // A missing FilterMgr or an unknown filter name gives a null filter, but the effect is still
    // returned.
    return EffectRef(effect, filters ? filters->filter(preset->filterName()) : FilterPtr());
}
