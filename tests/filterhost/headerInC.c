/* The plug-in interface must compile as C: the test plug-in takes a few answers from here. */
#include "pluginapi/pluginProperties.h"
#include "pluginapi/pluginapi.h"

const char* testPluginMenuName(void) {
    return paPluginProperties()->name;
}

PAKey testPluginParametersKey(void) {
    return PA_KEY_PARAMETERS;
}
