// The door through which the host enters: the one exported function. It answers About and Start,
// builds the call's context, holds the host's suites for the call, reads the recorded settings
// before the run and records them after it. Nothing, not even an exception, leaves it for the
// host.

#include <memory>
#include <new>

#include "effects/registrations.h"
#include "host/filterRun.h"
#include "host/hostSuite.h"
#include "host/layerPixels.h"
#include "host/pluginContext.h"
#include "host/productInfo.h"
#include "host/recordedParameters.h"
#include "pellux/pelluxHost.h"
#include "pluginapi/pluginapi.h"
#include "ui/nimbraUI.h"

namespace {

// The effect modules and the framework's effect host exist from the moment the plug-in loads.
const struct LoadTimeSetUp {
    LoadTimeSetUp() {
        fx::registerEffectModules();
        // The one effect with a panel of its own, known before any window is made.
        registerNimbraUI();
        PelluxHost::object();
    }
} loadTimeSetUp;

constexpr int kMaxPathBytes = 300;

// Disables the host window for the call; enables and activates it again however the call ends.
class HostWindowScope {
public:
    explicit HostWindowScope(void* platformData)
        : window_(platformData ? static_cast<PAPlatformData*>(platformData)->hostWindow : nullptr) {
        if (window_ && window_->setEnabled) window_->setEnabled(window_, 0);
    }
    ~HostWindowScope() {
        if (!window_) return;
        if (window_->setEnabled) window_->setEnabled(window_, 1);
        if (window_->activate) window_->activate(window_);
    }
    HostWindowScope(const HostWindowScope&) = delete;
    HostWindowScope& operator=(const HostWindowScope&) = delete;
    PAHostWindow* window() const { return window_; }

private:
    PAHostWindow* window_;
};

// Holds the channel-ports suite where the pixel callbacks find it, for the Start call.
class ChannelPortsScope {
public:
    explicit ChannelPortsScope(const PAChannelPortsSuite* suite) { setChannelPorts(suite); }
    ~ChannelPortsScope() { setChannelPorts(nullptr); }
    ChannelPortsScope(const ChannelPortsScope&) = delete;
    ChannelPortsScope& operator=(const ChannelPortsScope&) = delete;
};

// Disposes of the context's parameter texts however the call ends.
class ParameterTextScope {
public:
    explicit ParameterTextScope(PluginContext& context) : context_(context) {}
    ~ParameterTextScope() {
        for (PAHandle* text : {&context_.parameterText, &context_.lastUsedText}) {
            if (*text && context_.handleProcs) context_.handleProcs->dispose(*text);
            *text = nullptr;
        }
    }
    ParameterTextScope(const ParameterTextScope&) = delete;
    ParameterTextScope& operator=(const ParameterTextScope&) = delete;

private:
    PluginContext& context_;
};

std::string pluginPath(const PABasicSuite* basic, PAPluginRef plugin) {
    try {
        HostSuite suite(basic, PA_PLUGINS_SUITE, PA_PLUGINS_SUITE_VERSION);
        char path[kMaxPathBytes + 1] = {};
        if (suite.get<PAPluginsSuite>()->getFilePath(plugin, path, kMaxPathBytes) != PA_NO_ERROR)
            return std::string();
        path[kMaxPathBytes] = 0;
        return path;
    } catch (const PAError&) {
        return std::string();
    }
}

bool isColourLayer(const LayerRecord& layer) {
    int count = 0;
    bool red = false, green = false, blue = false;
    for (const PAChannel* c = layer.compositeChannels; c; c = c->next) {
        ++count;
        red |= c->channelType == PA_CHANNEL_RED;
        green |= c->channelType == PA_CHANNEL_GREEN;
        blue |= c->channelType == PA_CHANNEL_BLUE;
    }
    return count >= 3 && red && green && blue;
}

bool isTargeted(const LayerRecord& layer) {
    for (const PAChannel* c = layer.compositeChannels; c; c = c->next)
        if (c->target) return true;
    return false;
}

void chooseLayers(PluginContext& context) {
    for (const LayerRecord& layer : context.layers) {
        if (!context.targetLayer) {
            if (isTargeted(layer) && isColourLayer(layer)) context.targetLayer = &layer;
        } else if (isColourLayer(layer)) {
            context.secondLayer = &layer;
            break;
        }
    }
}

void fillFromFilterRecord(PluginContext& context, const PAFilterRecord& record) {
    context.imageHeight = record.imageHeight;
    context.imageWidth = record.imageWidth;
    context.tileHeight = record.outputTileHeight;
    context.filterRect = fx::Rect{record.filterRect.top, record.filterRect.left,
                                  record.filterRect.bottom, record.filterRect.right};
    context.bufferProcs = record.bufferProcs;
    context.handleProcs = record.handleProcs;
    context.abortProc = record.abortProc;
    context.progressProc = record.progressProc;
    context.readPixels = readLayerPixels;
    context.writePixels = writeLayerPixels;
    context.bytesPerChannel = record.depth / 8;

    const PADocument* document = record.document;
    LayerRecord current;
    current.compositeChannels = document ? document->targetCompositeChannels : nullptr;
    current.layerMask = document ? document->targetLayerMask : nullptr;
    current.name = "Current Layer";
    context.layers.push_back(current);
    context.currentLayer = &context.layers.front();
    context.layerMaskChannel = current.layerMask;
}

// What every answered call knows first: the product, the host window, the host's result word and
// the plug-in's path.
void beginContext(PluginContext& context, const HostWindowScope& window, const PABasicSuite* basic,
                  PAPluginRef plugin, int16_t result) {
    context.product = &productInfo();
    context.hostWindow = window.window();
    context.result = result;
    context.pluginPath = pluginPath(basic, plugin);
}

void about(PAAboutRecord& record, int16_t* result) {
    HostWindowScope window(record.platformData);
    PluginContext context;
    beginContext(context, window, record.basicSuite, record.plugin, *result);
    runFilter(context);
    // About answers nothing: the host's result word stays as it was.
}

void start(PAFilterRecord& record, int16_t* result) {
    HostWindowScope window(record.platformData);
    PluginContext context;
    beginContext(context, window, record.basicSuite, record.plugin, *result);

    const PADescriptorParameters* block = record.descriptorParameters;
    context.showDialog =
        !block || block->playInfo == PA_PLAY_DISPLAY_DIALOG || !block->readProcs ? 1 : 0;

    std::unique_ptr<HostSuite> ports;
    try {
        ports = std::make_unique<HostSuite>(record.basicSuite, PA_CHANNEL_PORTS_SUITE,
                                            PA_CHANNEL_PORTS_SUITE_VERSION);
    } catch (const PAError&) {
        // Without it no pixel can be read or written: an error, not a silent success.
        *result = PA_ERR_SUITE_NOT_FOUND;
        return;
    }
    ChannelPortsScope portsScope(ports->get<PAChannelPortsSuite>());
    std::unique_ptr<HostSuite> colourSpace;
    try {
        colourSpace = std::make_unique<HostSuite>(record.basicSuite, PA_COLOR_SPACE_SUITE,
                                                  PA_COLOR_SPACE_SUITE_VERSION);
        context.colorSpace = colourSpace->get<PAColorSpaceSuite>();
    } catch (const PAError&) {
        context.colorSpace = nullptr;
    }

    fillFromFilterRecord(context, record);
    chooseLayers(context);

    ParameterTextScope textScope(context);
    bool play = true;
    context.parameterText =
        readParameters(context.handleProcs, &record, play, &context.lastUsedText);
    if (!play) context.showDialog = 0;

    runFilter(context);
    writeParameters(context.handleProcs, &record, context.parameterText);
    *result = context.result;
}

}  // namespace

extern "C" PA_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data,
                                     int16_t* result) {
    (void)data;
    if (selector != PA_SELECTOR_ABOUT && selector != PA_SELECTOR_START) return;
    if (!record || !result) return;
    try {
        if (selector == PA_SELECTOR_ABOUT)
            about(*static_cast<PAAboutRecord*>(record), result);
        else
            start(*static_cast<PAFilterRecord*>(record), result);
    } catch (const std::bad_alloc&) {
        // Whatever was set up has been torn down on the way out; the host learns why.
        if (selector == PA_SELECTOR_START) *result = PA_ERR_OUT_OF_MEMORY;
    } catch (...) {
        // Whatever was set up has been torn down on the way out; the host sees a cancel.
        if (selector == PA_SELECTOR_START) *result = PA_ERR_USER_CANCELED;
    }
}
