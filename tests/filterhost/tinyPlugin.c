/* The smallest libraries a host may meet: an entry point that answers every call with the preset
 * result, and a property list that is missing or wrong in the one way its build names. */
#include "pluginapi/pluginProperties.h"
#include "pluginapi/pluginapi.h"

PA_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    (void)selector;
    (void)record;
    (void)data;
    (void)result;
}

#if !defined(TINY_WITHOUT_TABLE)

#if defined(TINY_WRONG_VERSION)
#define TINY_VERSION (PA_PLUGIN_PROPERTIES_VERSION + 1)
#else
#define TINY_VERSION PA_PLUGIN_PROPERTIES_VERSION
#endif

#if defined(TINY_WRONG_KIND)
#define TINY_KIND PA_FOURCC('l', 'i', 's', 't')
#else
#define TINY_KIND PA_KIND_FILTER
#endif

#if defined(TINY_WRONG_ENTRY)
#define TINY_ENTRY "FilterMain"
#else
#define TINY_ENTRY PA_ENTRY_POINT_NAME
#endif

#if defined(TINY_NO_RGB)
#define TINY_MODES PA_ENABLED_MODE(9)
#elif defined(TINY_RGB8_ONLY)
#define TINY_MODES PA_ENABLED_MODE(PA_IMAGE_MODE_RGB)
#else
#define TINY_MODES (PA_ENABLED_MODE(PA_IMAGE_MODE_RGB) | PA_ENABLED_MODE(PA_IMAGE_MODE_RGB48))
#endif

const PAPluginProperties PluginProperties = {
    .version = TINY_VERSION,
    .kind = TINY_KIND,
    .name = "Tiny...",
    .category = "Tests",
    .interfaceVersion = (uint32_t)4 << 16,
    .entryPoint = TINY_ENTRY,
    .modeFlags = PA_MODE_FLAG_RGB,
    .enabledModes = TINY_MODES,
};

#endif
