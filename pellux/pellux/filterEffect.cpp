#include "pellux/filterEffect.h"

#include <algorithm>
#include <new>

#include "pellux/filterParamInfo.h"
#include "pellux/preset.h"
#include "pellux/proxy.h"
#include "pellux/valueText.h"

namespace {

std::unique_ptr<Parameter> makeParameter(const QString& id, fx::ParamRecord* record, int plugin,
                                         int index) {
    switch (record->type) {
        case fx::ParamInput:
            return std::make_unique<Filter_InputParameter>(id, record, plugin, index);
        case fx::ParamRange:
            return std::make_unique<Filter_RangeParameter>(id, record, plugin, index);
        case fx::ParamList:
            return std::make_unique<Filter_ListParameter>(id, record, plugin, index);
        case fx::ParamImageFile:
            return std::make_unique<Filter_ImageParameter>(id, record, plugin, index);
        case fx::ParamCustom:
            return std::make_unique<Filter_CustomParameter>(id, record, plugin, index);
        default:
            return std::make_unique<Filter_Parameter>(id, record, plugin, index);
    }
}

void unite(fx::Rect& out, const fx::Rect& r) {
    out.top = std::min(out.top, r.top);
    out.left = std::min(out.left, r.left);
    out.bottom = std::max(out.bottom, r.bottom);
    out.right = std::max(out.right, r.right);
}

}  // namespace

FilterEffect::FilterEffect(const QString& name) : Effect(name) {}

FilterEffect::~FilterEffect() {
    inputs_.clear();
    parametersById_.clear();
    parameters_.clear();
    for (const PluginEntry& e : plugins_)
        if (e.descriptor) e.descriptor->destroy(e.instance);
}

bool FilterEffect::addPlugin(const QString& name, fx::Plugin* instance) {
    if (!instance || !instance->descriptor) return false;
    // Entered first, so that the instance is destroyed with the effect whatever happens next.
    const int pluginIndex = int(plugins_.size());
    plugins_.push_back({name, instance, instance->descriptor, instance->paramCount});
    instance->addFlags(fx::PluginHosted);
    if (instance->flags & fx::PluginLensGeometry) flag40_ = true;

    for (int i = 0; i < instance->paramCount; ++i) {
        fx::ParamRecord* record = instance->param(i);
        const QString id =
            record->key ? name + QLatin1Char('.') + QString::fromUtf8(record->key) : QString();
        parameters_.push_back(makeParameter(id, record, pluginIndex, i));
        Parameter* p = parameters_.back().get();
        // A group may share its key with a value record: the id names the value.
        if (!id.isEmpty() && (record->type != fx::ParamGroup || !parametersById_.contains(id)))
            parametersById_.insert(id, p);
        if (record->type == fx::ParamInput) inputs_.push_back(static_cast<InputParameter*>(p));
        // The module sets up the records that depend on this one.
        if (p->notifiesChange()) parameterChanged(p);
    }
    // That set-up may mark records wrapped earlier as changed by the module. A fresh effect has
    // no changes: a stale mark would keep the module from hearing of the first real edit.
    for (size_t i = parameters_.size() - size_t(instance->paramCount); i < parameters_.size(); ++i)
        parameters_[i]->clearChanged();
    return true;
}

EffectPtr FilterEffect::clone() const {
    RefPtr<FilterEffect> copy(new FilterEffect(name()));
    for (const PluginEntry& e : plugins_) {
        fx::Plugin* instance = e.descriptor->clone(e.instance);
        if (!instance) throw std::bad_alloc();
        copy->addPlugin(e.name, instance);
    }
    return copy;
}

PresetPtr FilterEffect::currentPreset() const {
    PresetPtr preset(new Preset(name(), name(), name()));
    const auto kept = [&](const Parameter& p) {
        return !p.id().isEmpty() && parameter(p.id()) == &p && p.type() != fx::ParamGroupEnd &&
               p.type() != fx::ParamInput;
    };
    for (const auto& p : parameters_)
        if (kept(*p) && !p->isDefault()) preset->setValue(p->id(), p->storedValue());
    // Applying the preset runs the module's handlers, which fill in values from lists and
    // gangs: a value at its default that a handler would write over is kept as well, so that
    // the preset gives back every value the effect holds. Each value added may change what the
    // handlers do, hence the rounds.
    for (int round = 0; round < 8; ++round) {
        const EffectPtr fresh = clone();
        fresh->loadValues(preset->values());
        bool added = false;
        for (int i = 1; i < parameterCount(); ++i) {
            const Parameter* p = parameters_[size_t(i)].get();
            const Parameter* given = fresh->parameter(i);
            if (!kept(*p) || p->type() == fx::ParamGroup || !given ||
                valueText::same(given->storedValue(), p->storedValue()))
                continue;
            preset->setValue(p->id(), p->storedValue());
            added = true;
        }
        if (!added) break;
    }
    return preset;
}

void FilterEffect::sourceRect(fx::Rect& out, const ProxyPtr& proxy, const fx::Rect& destination,
                              RenderInfo& caller) {
    ::RenderInfo request(&caller);
    if (proxy) proxy->scale(request.proxyScaleX, request.proxyScaleY);
    QSize full;
    if (caller.mode == 1 && proxy && !proxy->isRegion()) {
        full = proxy->imageSize();
    } else {
        full = caller.sourceSize();
        request.proxyScaleX = request.proxyScaleY = caller.scale;
    }
    request.fullWidth = full.width();
    request.fullHeight = full.height();

    // Each module reads what the one before it wrote, so the margins add up along the chain:
    // the last module's needs are grown by every module before it. The result never lies
    // inside the destination.
    out = destination;
    for (auto e = plugins_.rbegin(); e != plugins_.rend(); ++e) {
        fx::Rect grown = out;
        e->descriptor->expandRect(e->instance, &request, &grown);
        out = grown;
        unite(out, destination);
    }
}

bool FilterEffect::render(const ProxyPtr& proxy, const fx::Rect& regionRect,
                          const fx::Rect& bufferRect, RenderInfo& caller) {
    if (!proxy) return false;
    const fx::PixelBufferPtr buffer = proxy->buffer();
    // The modules render 4-channel pictures of 8 or 16 bits per channel, nothing else.
    if (!buffer || !buffer->data || buffer->channels != 4 ||
        (buffer->bytesPerChannel != 1 && buffer->bytesPerChannel != 2))
        return false;
    fx::Rect rect = bufferRect;
    if (!rect.intersect(buffer->bounds) || rect.isEmpty()) return true;

    ::RenderInfo request(&caller);
    request.setImage(buffer.get(), rect);
    proxy->scale(request.proxyScaleX, request.proxyScaleY);
    request.regionRect = regionRect;
    if (caller.mode == 1 && !proxy->isRegion()) {
        request.fullWidth = buffer->width;
        request.fullHeight = buffer->height;
    } else {
        const QSize full = caller.sourceSize();
        request.fullWidth = full.width();
        request.fullHeight = full.height();
    }

    // Each module reads the output of the one before it.
    for (const PluginEntry& e : plugins_) {
        if (request.canceled) break;
        fx::renderInstance(e.instance, request);
    }
    return !request.canceled;
}

int FilterEffect::parameterCount() const {
    return int(parameters_.size());
}

Parameter* FilterEffect::parameter(int i) const {
    if (i < 0 || i >= int(parameters_.size())) return nullptr;
    return parameters_[size_t(i)].get();
}

Parameter* FilterEffect::parameter(const QString& id) const {
    return parametersById_.value(id, nullptr);
}

Parameter* FilterEffect::mainParameter() const {
    return parameter(1);
}

void FilterEffect::parameterChanged(Parameter* p) {
    const auto* info = dynamic_cast<const FilterParamInfo*>(p);
    if (!info || info->pluginIndex < 0 || info->pluginIndex >= int(plugins_.size())) return;
    const PluginEntry& e = plugins_[size_t(info->pluginIndex)];
    // Only a parameter of this effect may reach its module.
    if (info->recordIndex < 0 || info->recordIndex >= e.instance->paramCount ||
        e.instance->param(info->recordIndex) != p->record())
        return;
    e.descriptor->parameterChanged(e.instance, info->recordIndex);
    // Colours the module filled in are held as their text stores them, like those set here.
    for (int i = 0; i < e.instance->paramCount; ++i) Parameter::holdColour(*e.instance->param(i));
}

bool FilterEffect::hasFlag40() const {
    return flag40_;
}

int FilterEffect::inputCount() const {
    return int(inputs_.size());
}

InputParameter* FilterEffect::input(int i) const {
    if (i < 0 || i >= int(inputs_.size())) return nullptr;
    return inputs_[size_t(i)];
}
