#pragma once

// Telecine settings that use every part of the corrector: the master, the three zones, hue and
// saturation.

#include "tests/support/effectHarness.h"

namespace vtest {

inline void setBusyTelecine(const EffectInstance& e) {
    e.set("masterMasterHue", 20);
    e.set("masterMasterSat", 15);
    e.set("masterPedestal", -3);
    e.set("liftBrightness", 25);
    e.set("liftPedestal", 6);
    e.set("liftLiftSat", -30);
    e.set("gammaGamma", 25);
    e.set("gammaGammaHue", -30);
    e.set("gainBrightness", -15);
    e.set("gainContrast", 20);
}

}  // namespace vtest
