/* The plug-in interface must compile as C: the test plug-in's property list is written here, and
 * the plug-in takes a few answers from it. */
#include "pluginapi/pluginProperties.h"
#include "pluginapi/pluginapi.h"

/* The single scripting parameter is a text value under PA_KEY_PARAMETERS; the host stores the
   recorded text under this key. */
static const PAScriptParameter parameters[1] = {
    {"parameters", PA_KEY_PARAMETERS, PA_TYPE_TEXT, "", 0},
};

/* Designated initializers keep this list valid C. interfaceVersion puts 4 in the upper 16 bits.
   name is the menu name the about test expects, scope keys the plug-in's registry entry, and
   parameterCount must match the one-element parameters array. */
const PAPluginProperties PluginProperties = {
    .version = PA_PLUGIN_PROPERTIES_VERSION,
    .resourceId = 16000,
    .kind = PA_KIND_FILTER,
    .name = "Test Filter...",
    .category = "Tests",
    .interfaceVersion = (uint32_t)4 << 16,
    .entryPoint = PA_ENTRY_POINT_NAME,
    .modeFlags = PA_MODE_FLAG_RGB,
    .enableRule = "in (PSHOP_ImageMode, RGBMode, RGB48Mode)",
    .enabledModes = PA_ENABLED_MODE(PA_IMAGE_MODE_RGB) | PA_ENABLED_MODE(PA_IMAGE_MODE_RGB48),
    .scriptClass = PA_FOURCC('t', 's', 't', 'F'),
    .scriptEvent = PA_FOURCC('t', 's', 't', 'F'),
    .terminologyId = 16000,
    .scope = PA_VORLIX_PRODUCT_ID,
    .filterLayerSupport = 0x80,
    .filterCases = {{4, 4, 4, 0}, {4, 4, 4, 0}, {4, 4, 4, 0}, {4, 4, 4, 0}, {4, 4, 4, 0},
                    {4, 4, 4, 0}, {4, 4, 4, 0}},
    .terminology =
        {
            .resourceId = 16000,
            .suiteName = "TST",
            .suiteDescription = "Test Filter",
            .suiteId = PA_FOURCC('t', 's', 't', 'F'),
            .suiteLevel = 1,
            .suiteVersion = 1,
            .eventName = "TST Test Filter",
            .eventDescription = "",
            .eventClass = PA_FOURCC('t', 's', 't', 'F'),
            .eventId = PA_FOURCC('t', 's', 't', 'F'),
            .replyType = PA_FOURCC('n', 'u', 'l', 'l'),
            .replyDescription = "",
            .replyFlags = 0,
            .directParameterType = PA_FOURCC('#', 'I', 'm', 'R'),
            .directParameterDescription = "",
            .directParameterFlags = 0xb000,
            .parameterCount = 1,
            .parameters = parameters,
        },
};

/* The plug-in reports its menu name from this list, so the host and the tests see the same string. */
const char* testPluginMenuName(void) {
    return PluginProperties.name;
}

/* Reads the key of element zero, which requires parameterCount to be at least one. */
PAKey testPluginParametersKey(void) {
    return PluginProperties.terminology.parameters[0].key;
}
