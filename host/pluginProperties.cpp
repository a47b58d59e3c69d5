// What the host reads from this library before it calls it: the property list and scripting
// terminology, one exported read-only table. Compiled into each plug-in library itself (not into
// the static host library, whose symbols stay hidden).

#include "pluginapi/pluginProperties.h"

namespace {
const PAScriptParameter kParameters[1] = {
    {"parameters", PA_KEY_PARAMETERS, PA_TYPE_TEXT, "", 0},
};
constexpr PAKey kScriptCode = PA_FOURCC('z', 'q', 'v', 'F');
constexpr PAFilterCase kHandlesLayerMask = {4, 4, 4, 0};
}  // namespace

extern "C" const PAPluginProperties PluginProperties = {
    PA_PLUGIN_PROPERTIES_VERSION,
    16000,
    PA_KIND_FILTER,
    "Vorlix v7.5...",
    "Halvane",
    uint32_t(4) << 16,
    PA_ENTRY_POINT_NAME,
    PA_MODE_FLAG_RGB,
    "in (PSHOP_ImageMode, RGBMode, RGB48Mode)",
    PA_ENABLED_MODE(PA_IMAGE_MODE_RGB) | PA_ENABLED_MODE(PA_IMAGE_MODE_RGB48),
    kScriptCode,
    kScriptCode,
    16000,
    PA_VORLIX_PRODUCT_ID,
    0x80,
    {kHandlesLayerMask, kHandlesLayerMask, kHandlesLayerMask, kHandlesLayerMask,
     kHandlesLayerMask, kHandlesLayerMask, kHandlesLayerMask},
    {
        16000,
        "ZQV",
        "Vorlix v7.5",
        kScriptCode,
        1,
        1,
        "ZQV Vorlix v7.5",
        "",
        kScriptCode,
        kScriptCode,
        PA_FOURCC('n', 'u', 'l', 'l'),
        "",
        0,
        PA_FOURCC('#', 'I', 'm', 'R'),
        "",
        0xb000,
        1,
        kParameters,
    },
};
