#include "effectkit/effectUI.h"

#include <map>

namespace {
// Built on first use, so a registration made during static initialisation of another file
// finds it ready; holds plain function pointers only, nothing of a Qt application.
std::map<QString, EffectUIFactory>& factories() {
    static std::map<QString, EffectUIFactory> map;
    return map;
}
}  // namespace

void registerEffectUI(const QString& id, EffectUIFactory factory) {
    if (factory)
        factories()[id] = factory;
    else
        factories().erase(id);
}

EffectUI* createEffectUI(const QString& id) {
    const auto it = factories().find(id);
    return it != factories().end() ? it->second() : nullptr;
}
