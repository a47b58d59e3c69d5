/*
 * What the host learns about Vorlix before it ever calls it: kind, menu name and category, entry
 * point, accepted image modes, how it handles transparency and layer masks, and the scripting
 * terminology under which its settings are recorded in actions. The stand-in host reads this
 * table; the plug-in's own code relies only on the entry point, the key 'parM' and the product
 * identifier, which it shares with the table.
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

typedef struct PAPluginProperties {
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

static inline const PAPluginProperties* paPluginProperties(void) {
    static const PAScriptParameter parameters[1] = {
        {"parameters", PA_KEY_PARAMETERS, PA_TYPE_TEXT, "", 0},
    };
    static const PAPluginProperties properties = {
        16000,
        PA_KIND_FILTER,
        "Vorlix v7.5...",
        "Halvane",
        (uint32_t)4 << 16,
        PA_ENTRY_POINT_NAME,
        PA_MODE_FLAG_RGB,
        "in (PSHOP_ImageMode, RGBMode, RGB48Mode)",
        PA_ENABLED_MODE(PA_IMAGE_MODE_RGB) | PA_ENABLED_MODE(PA_IMAGE_MODE_RGB48),
        PA_FOURCC('z', 'q', 'v', 'F'),
        PA_FOURCC('z', 'q', 'v', 'F'),
        16000,
        PA_VORLIX_PRODUCT_ID,
        0x80,
        {{4, 4, 4, 0},
         {4, 4, 4, 0},
         {4, 4, 4, 0},
         {4, 4, 4, 0},
         {4, 4, 4, 0},
         {4, 4, 4, 0},
         {4, 4, 4, 0}},
        {
            16000,
            "ZQV",
            "Vorlix v7.5",
            PA_FOURCC('z', 'q', 'v', 'F'),
            1,
            1,
            "ZQV Vorlix v7.5",
            "",
            PA_FOURCC('z', 'q', 'v', 'F'),
            PA_FOURCC('z', 'q', 'v', 'F'),
            PA_FOURCC('n', 'u', 'l', 'l'),
            "",
            0,
            PA_FOURCC('#', 'I', 'm', 'R'),
            "",
            0xb000,
            1,
            parameters,
        },
    };
    return &properties;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VORLIX_PLUGIN_PROPERTIES_H */
