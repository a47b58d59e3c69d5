#pragma once

// Everything the host bridge knows about the host for the length of one call of the entry
// point. Built fresh on the entry's stack for every About and Start call.

#include <cstdint>
#include <string>
#include <vector>

#include "fx/rect.h"
#include "pluginapi/pluginapi.h"

struct ProductInfo;

// A copy of the host's description of one layer.
struct LayerRecord {
    const PAChannel* compositeChannels = nullptr;
    const PAChannel* transparency = nullptr;
    const PAChannel* layerMask = nullptr;
    std::string name;
};

struct PluginContext;
using ReadPixelsProc = void (*)(const PluginContext& context, const LayerRecord* layer,
                                const fx::Rect& rect, int rows, int columns, void* data,
                                int64_t rowBytes, int bytesPerChannel);
using WritePixelsProc = void (*)(const PluginContext& context, const LayerRecord* layer,
                                 const fx::Rect& rect, const void* data, int64_t rowBytes,
                                 int bytesPerChannel);

struct PluginContext {
    const ProductInfo* product = nullptr;
    PAHostWindow* hostWindow = nullptr;
    int16_t result = 0;
    int16_t showDialog = 0;
    std::string pluginPath;
    const LayerRecord* targetLayer = nullptr;
    const LayerRecord* secondLayer = nullptr;
    const PAChannel* layerMaskChannel = nullptr;
    const LayerRecord* currentLayer = nullptr;
    int bytesPerChannel = 1;
    PAHandle parameterText = nullptr;
    // The registry's last-used text when the action descriptor's replaced it; owned like the
    // parameter text.
    PAHandle lastUsedText = nullptr;
    int imageHeight = 0;
    int imageWidth = 0;
    int tileHeight = 0;
    fx::Rect filterRect;
    ReadPixelsProc readPixels = nullptr;
    WritePixelsProc writePixels = nullptr;
    const PABufferProcs* bufferProcs = nullptr;
    const PAHandleProcs* handleProcs = nullptr;
    PAAbortProc abortProc = nullptr;
    PAProgressProc progressProc = nullptr;
    const PAColorSpaceSuite* colorSpace = nullptr;

    // The layers of this call; the records above point into it.
    std::vector<LayerRecord> layers;

    // True when the host asks the plug-in to stop.
    bool hostAborted() const { return abortProc && abortProc() != 0; }
};
