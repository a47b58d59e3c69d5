#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "filterhost/blockPool.h"
#include "filterhost/descriptor.h"
#include "filterhost/document.h"
#include "pluginapi/pluginapi.h"

struct PAPluginProperties;

namespace filterhost {

// How the host plays its part in the next calls.
struct HostSettings {
    // The host's output tile, which the plug-in may use to size its bands.
    int32_t tileWidth = 256;
    int32_t tileHeight = 256;
    // The area to filter; the whole document when not set.
    std::optional<PARect> filterRect;
    // Polls of the abort procedure answered "go on" before every further poll answers "abort";
    // -1: never abort.
    int64_t abortAfter = -1;
    // Live bytes of buffer memory beyond which allocations are refused; -1: no limit.
    int64_t bufferLimit = -1;
    // Where progress is shown (one line per report); null: nowhere.
    std::ostream* progressOutput = nullptr;

    // The descriptor-parameters block: whether there is one, with which procedures, what it
    // asks of the plug-in, and the text (preset XML) its descriptor holds under 'parM'.
    bool descriptorBlock = true;
    bool readProcs = true;
    bool writeProcs = true;
    int16_t playInfo = PA_PLAY_SILENT;
    std::optional<std::string> parameters;

    // A host that lacks something, for tests: no basic suite, no host window, suites it refuses
    // by name, the user having targeted the layer mask instead of the colour channels.
    bool basicSuite = true;
    bool hostWindow = true;
    std::set<std::string> withheldSuites;
    bool maskTargeted = false;
};

// What one call of the plug-in's entry point did, as the host saw it.
struct CallRecord {
    int16_t selector = 0;
    int16_t result = 0;
    // Start only: the written pixels became the document's (the plug-in reported 0).
    bool committed = false;
    std::vector<std::pair<int32_t, int32_t>> progress;
    int64_t abortPolls = 0;
    // The descriptor the plug-in left in the descriptor-parameters block, when it put a new one
    // there, and the text under 'parM' in it.
    bool descriptorReturned = false;
    std::optional<std::string> recordedText;
    int16_t recordInfo = 0;
};

// Calls the host window received, and its state.
struct WindowLog {
    int64_t disables = 0;
    int64_t enables = 0;
    int64_t activations = 0;
    bool enabled = true;
};

// The stand-in host: loads a filter plug-in and calls it as a host image editor would, serving
// the document, memory, settings and recorded parameters through the plug-in interface. One
// host calls its plug-in at a time, on the thread that calls its methods.
class FilterHost {
public:
    FilterHost();
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    // Loads the plug-in, checks the property list it exports and finds the entry point the list
    // names. Throws HostError (and keeps nothing loaded) for a library without a property list
    // this host can use, or without that entry point.
    void load(const std::string& pluginPath);
    void unload();
    bool isLoaded() const;
    // The loaded plug-in's full path.
    const std::string& pluginPath() const;
    // The loaded plug-in's property list, read from the library; null when none is loaded.
    const PAPluginProperties* properties() const;

    HostSettings& settings();
    Document& document();
    Registry& registry();

    // The About selector.
    CallRecord about();
    // A filter command: Prepare, Start and Finish; answers Start's record. Throws HostError when
    // the plug-in does not take the document's mode or the filter rectangle is bad.
    CallRecord runFilter();
    // One call with the filter record (or the About record for selector 0); the result word is
    // preset to presetResult. After Start the written pixels are committed when the result is 0
    // and dropped otherwise; after any other selector they are dropped.
    CallRecord call(int16_t selector, int16_t presetResult = 0);

    MemoryStats bufferStats() const;
    MemoryStats handleStats() const;
    // Descriptors made through the suites and not yet released, descriptor reads and writes
    // opened and not yet closed, suites acquired and not yet released.
    int64_t liveDescriptors() const;
    int64_t openTokens() const;
    int64_t heldSuites() const;
    // Calls with an id or token the host never gave, or with a suite released more often than
    // acquired.
    int64_t misuses() const;
    const WindowLog& window() const;
    int64_t colourConversions() const;
    int64_t samplesOverFullScale() const;
    // One line per imbalance the plug-in left (buffers, handles, locks, descriptors, suites,
    // misuse); empty when everything is balanced.
    std::vector<std::string> problems() const;

    struct Session;

private:
    std::unique_ptr<Session> session_;
};

}  // namespace filterhost
