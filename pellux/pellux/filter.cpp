#include "pellux/filter.h"

#include "pellux/preset.h"

Filter::Filter(const QString& name, const QString& category, const QString& effectId)
    : name_(name), category_(category), effectId_(effectId) {}

QString Filter::helpTopic() const {
    if (!help_.isEmpty()) return help_;
    return name_.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

PresetPtr Filter::defaultPreset() {
    if (!defaultPreset_) defaultPreset_ = new Preset(name_, effectId_, name_);
    return defaultPreset_;
}

void Filter::setDefaultPreset(const PresetPtr& preset) {
    defaultPreset_ = preset;
    if (preset && preset->name().isEmpty()) preset->setName(name_);
}

void Filter::addPreset(const PresetPtr& preset, bool makeDefault) {
    if (!preset) return;
    if (makeDefault || presets_.isEmpty()) setDefaultPreset(preset);
    presets_.append(preset);
}

void Filter::removePreset(const PresetPtr& preset) {
    const qsizetype i = presets_.indexOf(preset);
    if (i < 0) return;
    presets_.removeAt(i);
    // A deleted preset is no longer offered, so it must not be applied either: the first
    // remaining preset takes its place (none left: a plain default is made on request).
    if (preset == defaultPreset_)
        defaultPreset_ = presets_.isEmpty() ? PresetPtr() : presets_.first();
}
