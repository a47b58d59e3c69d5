#include "pellux/effectRef.h"

#include "pellux/preset.h"

PresetPtr EffectRef::currentPreset() const {
    if (!effect) return PresetPtr();
    PresetPtr preset = effect->currentPreset();
    if (preset && filter) {
        preset->setName(filter->name());
        preset->setFilterName(filter->name());
    }
    return preset;
}
