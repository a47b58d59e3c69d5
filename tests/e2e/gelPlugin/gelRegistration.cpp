// The plug-in as it ships, with a gel-list probe registered beside its modules as "Gels": the
// recorded-settings tests drive the real host bridge over a module whose preset list fills in
// its colour. Its data folder holds a catalogue of that one filter (filters.xml here).

#include "effectkit/pluginRegistry.h"
#include "tests/effectkit/gelProbe.h"

namespace {

const struct GelRegistration {
    GelRegistration() {
        fx::PluginRegistry::instance().registerPlugin("Gels", &vtest::GelProbe::descriptor());
    }
} gelRegistration;

}  // namespace
