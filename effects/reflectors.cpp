// The gold and silver reflector boards: thin modules over the toolkit's reflector, differing in
// their descriptor and the default colour of the light they throw.

#include "effectkit/module.h"
#include "effectkit/reflector.h"
#include "effects/modules.h"

namespace {

class GoldReflector : public Reflector {
public:
    GoldReflector() : Reflector(&goldReflectorDescriptor) {}
    GoldReflector(const GoldReflector& source) : Reflector(source) {}
};

// Silver lights in white: the colour record is defined again after the reflector's own, also
// in a clone, so that a fresh instance and a reset both give white.
class SilverReflector : public Reflector {
public:
    SilverReflector() : Reflector(&silverReflectorDescriptor) { whiten(); }
    SilverReflector(const SilverReflector& source) : Reflector(source) { whiten(); }

private:
    void whiten() { records[kColor].initColor("color", "Color", 1.0, 1.0, 1.0); }
};

const char* goldName() {
    return "Vexo Gold Reflector";
}
const char* silverName() {
    return "Vexo Silver Reflector";
}
const char* category() {
    return "Carrowin Vexo v1 Light";
}

}  // namespace

const fx::PluginDescriptor goldReflectorDescriptor =
    fx::module::describe<GoldReflector>(goldName, category);
const fx::PluginDescriptor silverReflectorDescriptor =
    fx::module::describe<SilverReflector>(silverName, category);
