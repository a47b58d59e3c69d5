/*
 * Shared descriptor values: fixed vendor, product and brand strings, version 1.0.0 written to each
 * non-null pointer, and default slots that report active, prepare nothing, return 0 and leave
 * margins alone.
 */
#include "effectkit/module.h"

namespace fx::module {

const char* vendor() {
    return "Carrowin";
}
const char* product() {
    return "Vorlix v7 PS";
}
const char* brand() {
    return "Vexo";
}
const char* noDescription() {
    return "";
}

void version(void*, int* major, int* minor, int* patch) {
    if (major) *major = 1;
    if (minor) *minor = 0;
    if (patch) *patch = 0;
}

bool alwaysActive(Plugin*) {
    return true;
}
void noPrepare(Plugin*, Plugin::RenderInfo*) {}
int noParameterChanged(Plugin*, int) {
    return 0;
}
void noMargin(Plugin*, Plugin::RenderInfo*, Rect*) {}

}  // namespace fx::module
