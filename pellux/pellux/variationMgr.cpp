/*
 * Tracks which effect and which parameters the variation views work on. The constructor connects
 * to the parameter model only if Globals exists at that moment, so onCurrentEffect feeds setEffect
 * from then on. setEffect moves the connection to Effect::changed from the old effect to the new
 * one. Each set emits parameterSetChanged and then changed, while an edit of the effect emits only
 * changed.
 */
#include "pellux/variationMgr.h"

#include "pellux/globals.h"
#include "pellux/parameterModel.h"

VariationMgr::VariationMgr(QObject* parent, bool enabled)
    : QObject(parent), Singleton<VariationMgr>(this), enabled_(enabled) {
    if (Globals* globals = Globals::instance())
        connect(globals->parameterModel(), &ParameterModel::currentEffectChanged, this,
                &VariationMgr::onCurrentEffect);
}

VariationMgr::~VariationMgr() = default;

void VariationMgr::onCurrentEffect() {
    if (Globals* globals = Globals::instance())
        setEffect(globals->parameterModel()->currentEffect());
}

void VariationMgr::setEffect(const EffectRef& ref) {
    // Comparing EffectRef values keeps a repeated notification for the same effect from clearing
    // the chosen parameters.
    if (ref == effect_) return;
    if (Effect* old = effect_.effect.get())
        disconnect(old, &Effect::changed, this, &VariationMgr::onEffectChanged);
    effect_ = ref;
    if (Effect* e = effect_.effect.get())
        connect(e, &Effect::changed, this, &VariationMgr::onEffectChanged);
    // The chosen parameters belong to the previous effect, so they are dropped along with it.
    parameters_.clear();
    emit parameterSetChanged();
    emit changed();
}

void VariationMgr::setParameters(Parameter* first, Parameter* second) {
    // Emits both signals even when the same parameters are chosen again.
    parameters_.clear();
    if (first) parameters_.append(first);
    if (second) parameters_.append(second);
    emit parameterSetChanged();
    emit changed();
}

void VariationMgr::onEffectChanged() {
    emit changed();
}

void VariationMgr::setEnabled(bool on) {
    enabled_ = on;
}
