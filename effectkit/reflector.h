#pragma once

// A photographic reflector: the parts of the picture that a luminance selection picks are lit
// again with their own light, tinted by the reflector's colour. The effect instance that the
// gold and silver reflector modules share; they differ in their descriptor and default colour.

#include "effectkit/matte.h"
#include "effectkit/plugin.h"

class Reflector : public fx::Plugin {
public:
    enum Record {
        kBackground = 0,
        kView = 1,
        kBrightness = 2,
        kColor = 3,
        kPosition = 4,
        kRange = 5,
        kRecordCount = 6,
    };
    enum View { kViewOutput = 0, kViewSelection = 1, kViewOriginal = 2 };

    explicit Reflector(const fx::PluginDescriptor* descriptor);
    // The source's header with fresh records at their defaults, a fresh matte and extractor; the
    // clone slot copies the values.
    Reflector(const Reflector& source);
    Reflector& operator=(const Reflector&) = delete;

    bool isActive() const;
    void prepare(const fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    Matte matte;
    ChannelExtractor extractor;

private:
    void define();
};
