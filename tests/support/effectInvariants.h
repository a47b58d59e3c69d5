#pragma once

// The invariants an effect keeps, as one harness for the effects' parameterised tests: neutral
// settings and the "Original" view give the input back, a banded render and a selection in bands
// equal the whole render, 8-bit and 16-bit renders agree after scaling, and alpha (the host's
// layer mask) is kept.

#include <functional>
#include <ostream>

#include "effectkit/pluginRegistry.h"
#include "tests/support/effectHarness.h"

namespace vtest {

struct InvariantCase {
    const char* name;
    const fx::PluginDescriptor* descriptor;
    std::function<void(const EffectInstance&)> neutral;  // settings that change nothing
    std::function<void(const EffectInstance&)> busy;     // settings that change a lot
    int originalView;
    int tolerance16;               // 8-bit against 16-bit after scaling
    bool originalInactive = true;  // whether the "Original" view reports the effect inactive
};

void PrintTo(const InvariantCase& c, std::ostream* os);

void expectNeutralAndOriginalGiveTheInputBack(const InvariantCase& c);
void expectBandedRenderEqualsTheWholeRender(const InvariantCase& c);
void expectEightAndSixteenBitAgreeAndAlphaIsKept(const InvariantCase& c);

}  // namespace vtest
