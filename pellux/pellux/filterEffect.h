#pragma once

// The effect that runs a chain of effect module instances through their descriptor tables and
// wraps every parameter record of every instance in a parameter. Every render in the program
// goes through it.

#include <QHash>
#include <memory>
#include <vector>

#include "effectkit/pluginRegistry.h"
#include "pellux/effect.h"

class FilterEffect : public Effect {
    Q_OBJECT

public:
    explicit FilterEffect(const QString& name);
    // Deletes the parameters, then destroys the instances through their modules, in chain order.
    ~FilterEffect() override;

    // Adopts the instance at the end of the chain and wraps its records; parameter ids are
    // `name`, "." and the record key. False, adopting nothing, for a null instance.
    bool addPlugin(const QString& name, fx::Plugin* instance);

    EffectPtr clone() const override;
    PresetPtr currentPreset() const override;
    void sourceRect(fx::Rect& out, const ProxyPtr& proxy, const fx::Rect& destination,
                    RenderInfo& caller) override;
    bool render(const ProxyPtr& proxy, const fx::Rect& regionRect, const fx::Rect& bufferRect,
                RenderInfo& caller) override;
    int parameterCount() const override;
    Parameter* parameter(int i) const override;
    Parameter* parameter(const QString& id) const override;
    Parameter* mainParameter() const override;
    void parameterChanged(Parameter* parameter) override;
    bool hasFlag40() const override;
    int inputCount() const override;
    InputParameter* input(int i) const override;

private:
    struct PluginEntry {
        QString name;
        fx::Plugin* instance;
        const fx::PluginDescriptor* descriptor;
        int recordCount;
    };

    std::vector<PluginEntry> plugins_;
    std::vector<std::unique_ptr<Parameter>> parameters_;
    std::vector<InputParameter*> inputs_;
    QHash<QString, Parameter*> parametersById_;
    bool flag40_ = false;
};
