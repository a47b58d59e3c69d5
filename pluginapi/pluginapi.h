/*
 * The filter plug-in interface between a host image editor and Vorlix: what the host hands the
 * plug-in's entry point, the procedures and suites the plug-in may call back, and the records
 * that describe the document. Plain C, usable from C and C++; sizes and offsets are 64-bit.
 *
 * Conventions:
 * - Every procedure and suite function is called on the host's thread, inside a call of the
 *   entry point; the buffer procedures may also be called from the plug-in's worker threads
 *   during a call. Outside a call the host answers every function with an error (or null).
 * - Four-character codes are 32-bit integers whose first character is the most significant byte.
 * - Rectangles are {top, left, bottom, right} with bottom and right exclusive.
 * - 16-bit samples run 0..32768 (full scale 32768).
 */
#ifndef VORLIX_PLUGINAPI_H
#define VORLIX_PLUGINAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Four-character codes --------------------------------------------------------------- */

typedef uint32_t PAKey;

#define PA_FOURCC(a, b, c, d)                                                  \
    ((PAKey)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
             ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

/* The key under which the plug-in records its settings (preset XML). */
#define PA_KEY_PARAMETERS PA_FOURCC('p', 'a', 'r', 'M')

/* Types of a descriptor value. */
#define PA_TYPE_TEXT PA_FOURCC('T', 'E', 'X', 'T')
#define PA_TYPE_RAW_DATA PA_FOURCC('r', 'a', 'w', 'D')

/* ---- Results ---------------------------------------------------------------------------- */

/* The entry point's result word is 16-bit; procedures and suites answer 32-bit codes. */
typedef int32_t PAError;

#define PA_NO_ERROR 0
#define PA_ERR_BAD_PARAMETER (-50)
#define PA_ERR_OUT_OF_MEMORY (-108)
#define PA_ERR_USER_CANCELED (-128)
#define PA_ERR_SUITE_NOT_FOUND (-30900)
#define PA_ERR_KEY_NOT_FOUND (-30901)
#define PA_ERR_WRONG_TYPE (-30902)
#define PA_ERR_NOT_IN_CALL (-30903) /* a host function called outside a call of the entry */
/* What a plug-in reports (or throws) when the host gave no basic suite at all. */
#define PA_ERR_NOT_IMPLEMENTED ((PAError)PA_FOURCC('!', 'I', 'M', 'P'))

/* ---- Entry point ------------------------------------------------------------------------ */

#define PA_SELECTOR_ABOUT 0
#define PA_SELECTOR_PARAMETERS 1
#define PA_SELECTOR_PREPARE 2
#define PA_SELECTOR_START 3
#define PA_SELECTOR_CONTINUE 4
#define PA_SELECTOR_FINISH 5

#define PA_ENTRY_POINT_NAME "PluginMain"

/*
 * The plug-in's one exported function. record is a PAAboutRecord* for PA_SELECTOR_ABOUT and a
 * PAFilterRecord* for every other selector; data points at a word the plug-in may keep between
 * calls; result points at the 16-bit result (0 success, PA_ERR_USER_CANCELED cancel, anything
 * else an error), which the host presets to 0 before each call.
 */
typedef void (*PAPluginEntry)(int16_t selector, void* record, intptr_t* data, int16_t* result);

/* What the plug-in exports: the host looks it up by the name its property list gives
 * (pluginProperties.h). */
#if defined(__GNUC__)
#define PA_EXPORT __attribute__((visibility("default")))
#else
#define PA_EXPORT
#endif
PA_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

/* ---- Geometry --------------------------------------------------------------------------- */

typedef struct PARect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} PARect;

/* ---- Host window ------------------------------------------------------------------------ */

/*
 * The host's main window. The plug-in disables it for the length of a call, so that its own
 * windows behave as modal to the host, and enables and activates it again before returning.
 */
typedef struct PAHostWindow PAHostWindow;
struct PAHostWindow {
    void (*setEnabled)(PAHostWindow* window, int32_t enabled);
    void (*activate)(PAHostWindow* window);
    uint64_t nativeWindow; /* the window system's id of the window, 0 when there is none */
    void* hostData;        /* the host's own */
};

/* What a record's platformData points at: its first word is the host window (may be null). */
typedef struct PAPlatformData {
    PAHostWindow* hostWindow;
} PAPlatformData;

/* ---- Procedures ------------------------------------------------------------------------- */

/* Polled by the plug-in; non-zero asks it to stop. */
typedef int32_t (*PAAbortProc)(void);
/* done of total steps. */
typedef void (*PAProgressProc)(int32_t done, int32_t total);

/* Blocks of the host's pixel memory. A buffer must be locked to get its address; locks nest. */
typedef struct PABufferOpaque* PABufferID;
typedef struct PABufferProcs {
    PAError (*allocate)(int64_t size, PABufferID* buffer);
    void* (*lock)(PABufferID buffer); /* null for an unknown buffer */
    void (*unlock)(PABufferID buffer);
    void (*release)(PABufferID buffer);
} PABufferProcs;

/* Movable blocks of host memory, used for texts and descriptors. Locks nest. */
typedef struct PAHandleOpaque* PAHandle;
typedef struct PAHandleProcs {
    PAHandle (*newHandle)(int64_t size); /* null when the host cannot */
    void (*dispose)(PAHandle handle);
    int64_t (*size)(PAHandle handle);
    void* (*lock)(PAHandle handle); /* null for an unknown handle */
    void (*unlock)(PAHandle handle);
} PAHandleProcs;

/* ---- Recorded parameters: the descriptor-parameters block ------------------------------- */

/* playInfo: what the host asks of the plug-in when it replays an action. */
#define PA_PLAY_DIALOG_OPTIONAL 0
#define PA_PLAY_DISPLAY_DIALOG 1
#define PA_PLAY_SILENT 2

/* recordInfo: what the plug-in tells the host about the dialog when the action is replayed. */
#define PA_RECORD_DIALOG_OPTIONAL 0
#define PA_RECORD_DIALOG_REQUIRED 1
#define PA_RECORD_DIALOG_NONE 2

typedef struct PAReadTokenOpaque* PAReadToken;
typedef struct PAWriteTokenOpaque* PAWriteToken;

/* Reads a descriptor handle key by key. */
typedef struct PAReadDescriptorProcs {
    /* keys: the keys the plug-in looks for, ended by 0 (may be null). Null when it cannot open. */
    PAReadToken (*open)(PAHandle descriptor, const PAKey* keys);
    PAError (*close)(PAReadToken token);
    /* Moves to the next key; non-zero while there was one, with its key and value type. */
    int32_t (*nextKey)(PAReadToken token, PAKey* key, PAKey* type);
    /* The current key's text as a new handle of exactly its bytes; the caller disposes of it. */
    PAError (*getText)(PAReadToken token, PAHandle* text);
} PAReadDescriptorProcs;

/* Builds a new descriptor handle. */
typedef struct PAWriteDescriptorProcs {
    PAWriteToken (*open)(void); /* null when it cannot open */
    /* Ends the write; the new descriptor handle (owned by the receiver) goes to *descriptor. */
    PAError (*close)(PAWriteToken token, PAHandle* descriptor);
    /* Puts the bytes of text (the handle's whole size) under key; the caller keeps text. */
    PAError (*putText)(PAWriteToken token, PAKey key, PAHandle text);
} PAWriteDescriptorProcs;

typedef struct PADescriptorParameters {
    int16_t playInfo;
    int16_t recordInfo;
    PAHandle descriptor; /* the action's descriptor, or null */
    const PAWriteDescriptorProcs* writeProcs;
    const PAReadDescriptorProcs* readProcs;
} PADescriptorParameters;

/* ---- Document --------------------------------------------------------------------------- */

#define PA_CHANNEL_RED 1
#define PA_CHANNEL_GREEN 2
#define PA_CHANNEL_BLUE 3
#define PA_CHANNEL_LAYER_MASK 17

typedef struct PAChannelReadPortOpaque* PAChannelReadPort;
typedef struct PAChannelWritePortOpaque* PAChannelWritePort;

typedef struct PAChannel PAChannel;
struct PAChannel {
    const PAChannel* next;
    PAChannelReadPort readPort;
    PAChannelWritePort writePort;
    PARect bounds;
    int32_t depth;       /* bits per sample: 8 or 16 */
    int32_t target;      /* non-zero when the user targeted this channel */
    int32_t channelType; /* PA_CHANNEL_... */
    const char* name;
};

typedef struct PALayer PALayer;
struct PALayer {
    const PALayer* next;
    const PAChannel* compositeChannels; /* red, green, blue */
    const PAChannel* transparency;      /* or null */
    const PAChannel* layerMask;         /* or null */
    const char* name;
};

typedef struct PADocument {
    int32_t depth; /* bits per sample */
    PARect bounds;
    const PAChannel* targetCompositeChannels; /* the target layer's red, green, blue */
    const PAChannel* targetLayerMask;         /* or null */
    const PALayer* layers;
} PADocument;

/*
 * Where a channel's samples lie in the caller's memory: sample (x, y) of a rectangle starts at
 * bit bitOffset + y * rowBits + x * columnBits from data.
 */
typedef struct PAPixelMemory {
    void* data;
    int64_t rowBits;
    int64_t columnBits;
    int32_t bitOffset;
    int32_t depth; /* bits per sample: 8 or 16 */
} PAPixelMemory;

/* ---- Records handed to the entry point -------------------------------------------------- */

typedef struct PAPluginOpaque* PAPluginRef;
typedef struct PABasicSuite PABasicSuite;

/* Image modes of a document. */
#define PA_IMAGE_MODE_RGB 1   /* 8 bits per channel */
#define PA_IMAGE_MODE_RGB48 2 /* 16 bits per channel */

typedef struct PAAboutRecord {
    void* platformData; /* PAPlatformData* or null */
    const PABasicSuite* basicSuite;
    PAPluginRef plugin;
} PAAboutRecord;

typedef struct PAFilterRecord {
    PAAbortProc abortProc;
    PAProgressProc progressProc;
    int32_t imageMode;
    int32_t depth; /* bits per channel: 8 or 16 */
    int32_t imageWidth;
    int32_t imageHeight;
    PARect filterRect;
    int32_t outputTileWidth;
    int32_t outputTileHeight;
    const PABufferProcs* bufferProcs;
    const PAHandleProcs* handleProcs;
    PADescriptorParameters* descriptorParameters; /* or null */
    const PADocument* document;
    PAPluginRef plugin;
    void* platformData; /* PAPlatformData* or null */
    const PABasicSuite* basicSuite;
} PAFilterRecord;

/* ---- Suites ----------------------------------------------------------------------------- */

/* Suites are acquired by name and version and released when no longer used. */
struct PABasicSuite {
    PAError (*acquireSuite)(const char* name, int32_t version, const void** suite);
    PAError (*releaseSuite)(const char* name, int32_t version);
};

#define PA_PLUGINS_SUITE "SP Plug-ins Suite"
#define PA_PLUGINS_SUITE_VERSION 4
typedef struct PAPluginsSuite {
    /* The plug-in file's full path, NUL-terminated, into path[0..capacity). PA_ERR_BAD_PARAMETER
     * when it does not fit: the path is never cut short. */
    PAError (*getFilePath)(PAPluginRef plugin, char* path, int32_t capacity);
} PAPluginsSuite;

#define PA_CHANNEL_PORTS_SUITE "Photoshop ChannelPorts Suite for Plug-ins"
#define PA_CHANNEL_PORTS_SUITE_VERSION 2
typedef struct PAChannelPortsSuite {
    /* Copies rect of the channel at level (0: full size) into memory of the channel's depth. */
    PAError (*readPixels)(PAChannelReadPort port, int32_t level, const PARect* rect,
                          const PAPixelMemory* memory);
    /* Copies memory (of the channel's depth) into rect of the channel's full-size level. */
    PAError (*writeBasePixels)(PAChannelWritePort port, const PARect* rect,
                               const PAPixelMemory* memory);
    /* Scales source (channel pixels) onto destination (pixels of memory), converting the depth
     * to memory's. */
    PAError (*readScaledPixels)(PAChannelReadPort port, const PARect* source,
                                const PARect* destination, const PAPixelMemory* memory);
} PAChannelPortsSuite;

#define PA_COLOR_SPACE_SUITE "Photoshop ColorSpace Suite for Plug-ins"
#define PA_COLOR_SPACE_SUITE_VERSION 1
#define PA_COLOR_SPACE_RGB 0
typedef struct PAColorSpaceSuite {
    /* Converts count pixels in place from space to the monitor's RGB. Each pixel is four bytes:
     * an unused byte, red, green, blue. */
    PAError (*convertToMonitorRGB)(int32_t space, uint8_t* pixels, int32_t count);
} PAColorSpaceSuite;

typedef struct PADescriptorOpaque* PADescriptor;

#define PA_ACTION_DESCRIPTOR_SUITE "df135115-c769-11d0-8079-00c04fd7ec47"
#define PA_ACTION_DESCRIPTOR_SUITE_VERSION 2
typedef struct PAActionDescriptorSuite {
    PAError (*make)(PADescriptor* descriptor);
    PAError (*release)(PADescriptor descriptor);
    PAError (*erase)(PADescriptor descriptor, PAKey key); /* no error when key is absent */
    PAError (*putData)(PADescriptor descriptor, PAKey key, int64_t length, const void* data);
    PAError (*getDataLength)(PADescriptor descriptor, PAKey key, int64_t* length);
    /* Copies the data under key into data[0..capacity); PA_ERR_BAD_PARAMETER when it does not
     * fit. */
    PAError (*getData)(PADescriptor descriptor, PAKey key, void* data, int64_t capacity);
} PAActionDescriptorSuite;

#define PA_DESCRIPTOR_REGISTRY_SUITE "61e608b0-40fd-11d1-8da3-00c04fd5f7ee"
#define PA_DESCRIPTOR_REGISTRY_SUITE_VERSION 1
typedef struct PADescriptorRegistrySuite {
    /* Keeps a copy of descriptor under key; a persistent entry outlives the host's session. */
    PAError (*registerDescriptor)(const char* key, PADescriptor descriptor, int32_t persistent);
    PAError (*erase)(const char* key);
    /* A new copy of the entry (the caller releases it), or null when there is none. */
    PAError (*get)(const char* key, PADescriptor* descriptor);
} PADescriptorRegistrySuite;

#ifdef __cplusplus
} /* extern "C" */

/* 'parM' and friends as constants in C++. */
constexpr PAKey paKey(const char (&code)[5]) {
    return PA_FOURCC(code[0], code[1], code[2], code[3]);
}
#endif

#endif /* VORLIX_PLUGINAPI_H */
