/*
 * What the host learns about a plug-in before it ever calls it: kind, menu name and category,
 * entry point, accepted image modes, how it handles transparency and layer masks, and the
 * scripting terminology under which its settings are recorded in actions. The plug-in carries
 * this table itself, exported as PA_PLUGIN_PROPERTIES_SYMBOL; a host looks it up in the loaded
 * library, reads its version first and nothing else of a version it does not know. The plug-in's
 * own code relies only on the entry point, the key 'parM' and the product identifier, which it
 * shares with the table.
 */
#ifndef VORLIX_PLUGIN_PROPERTIES_H
#define VORLIX_PLUGIN_PROPERTIES_H

#include "pluginapi/pluginapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keys the plug-in's last-used settings in the host's descriptor registry and scopes its
 * scripting terminology. Fixed for the product. */
#define PA_VORLIX_PRODUCT_ID "d6a0ba73-c23a-4e45-8357-0dbdf983d627"

#define PA_KIND_FILTER PA_FOURCC('8', 'B', 'F', 'M')
#define PA_MODE_FLAG_RGB 0x1000

/* Bits of PAPluginProperties.enabledModes: 1 << PA_IMAGE_MODE_... */
#define PA_ENABLED_MODE(mode) (1u << (mode))

/* How the filter treats one kind of layer: input, output and flags as the host defines them. */
typedef struct PAFilterCase {
    uint8_t inputHandling;
    uint8_t outputHandling;
    uint8_t flags1; /* 4: the filter handles the layer mask */
    uint8_t flags2;
} PAFilterCase;

/* flat image without and with selection, floating selection, editable transparency without and
 * with selection, protected transparency without and with selection */
#define PA_FILTER_CASE_COUNT 7

typedef struct PAScriptParameter {
    const char* name;
    PAKey key;
    PAKey type;
    const char* description;
    uint16_t flags;
} PAScriptParameter;

typedef struct PATerminology {
    int16_t resourceId;
    const char* suiteName;
    const char* suiteDescription;
    PAKey suiteId;
    int16_t suiteLevel;
    int16_t suiteVersion;
    const char* eventName;
    const char* eventDescription;
    PAKey eventClass;
    PAKey eventId;
    PAKey replyType;
    const char* replyDescription;
    uint16_t replyFlags;
    PAKey directParameterType; /* '#ImR': an image reference */
    const char* directParameterDescription;
    uint16_t directParameterFlags;
    int32_t parameterCount;
    const PAScriptParameter* parameters;
} PATerminology;

/* The exported table's name, and the layout version this header describes. */
#define PA_PLUGIN_PROPERTIES_SYMBOL "PluginProperties"
#define PA_PLUGIN_PROPERTIES_VERSION 1

typedef struct PAPluginProperties {
    int32_t version; /* PA_PLUGIN_PROPERTIES_VERSION */
    int16_t resourceId;
    PAKey kind;
    const char* name;          /* the menu entry */
    const char* category;      /* the submenu of the host's filter menu */
    uint32_t interfaceVersion; /* major in the high 16 bits, minor in the low */
    const char* entryPoint;
    uint32_t modeFlags;
    const char* enableRule;
    uint32_t enabledModes; /* PA_ENABLED_MODE bits: what enableRule accepts */
    PAKey scriptClass;
    PAKey scriptEvent;
    int16_t terminologyId;
    const char* scope;
    uint32_t filterLayerSupport;
    PAFilterCase filterCases[PA_FILTER_CASE_COUNT];
    PATerminology terminology;
} PAPluginProperties;

/* The plug-in's table, read-only; defined by the plug-in, looked up by the host by name. */
PA_EXPORT extern const PAPluginProperties PluginProperties;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VORLIX_PLUGIN_PROPERTIES_H */
