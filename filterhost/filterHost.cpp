/*
 * Loads a filter plug-in from a shared library and calls its entry point one selector at a time,
 * against a Session that holds the document, settings, memory and handle tables, registry and the
 * records given to the plug-in. call builds the records, marks the session active for the
 * callbacks, and calls the plug-in. finishCall then takes back any recorded descriptor and commits
 * or drops the plug-in's pending writes. runFilter chains prepare, start and finish, and the
 * counters and problems() report what the plug-in left unbalanced.
 */
#include "filterhost/filterHost.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "filterhost/hostError.h"
#include "filterhost/hostSession.h"
#include "filterhost/pluginProperties.h"

namespace filterhost {

namespace {

using Session = FilterHost::Session;

// The order is top, left, bottom, right, as in the PARect initializers below.
std::string rectText(const PARect& r) {
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) +
           "," + std::to_string(r.right);
}

std::string counted(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Adds one line for each kind of imbalance; balanced statistics add nothing.
void describeImbalance(std::vector<std::string>& out, const MemoryStats& m, const char* one,
                       const char* many) {
    if (m.liveBlocks)
        out.push_back(counted(m.liveBlocks, one, many) + " (" + std::to_string(m.liveBytes) +
                      " bytes) left allocated");
    if (m.locks != m.unlocks)
        out.push_back(std::string(many) + " locked " + std::to_string(m.locks) +
                      " times but unlocked " + std::to_string(m.unlocks) + " times");
    if (m.unlocksWithoutLock)
        out.push_back(counted(m.unlocksWithoutLock, "unlock", "unlocks") + " of " + one +
                      "s that were not locked");
    if (m.releasedLocked)
        out.push_back(counted(m.releasedLocked, one, many) + " given back while locked");
    if (m.unknownIds)
        out.push_back(counted(m.unknownIds, "call", "calls") + " with an unknown " + one + " id");
}

// Indexed by port, which is also the PlaneIndex: red, green, blue, then the layer mask.
constexpr const char* kChannelNames[Session::kPorts] = {"Red", "Green", "Blue", "Layer Mask"};
constexpr int32_t kChannelTypes[Session::kPorts] = {PA_CHANNEL_RED, PA_CHANNEL_GREEN,
                                                    PA_CHANNEL_BLUE, PA_CHANNEL_LAYER_MASK};

}  // namespace

// ---- Session ----

int Session::planeOfReadPort(const void* port) const {
    // A pointer from the plug-in is matched against the addresses of the session's own ports. -1
    // means it is none of them or names a missing plane, such as the mask port when there is no
    // mask.
    for (int i = 0; i < kPorts; ++i)
        if (port == &readPorts[size_t(i)] && document.has(PlaneIndex(i))) return i;
    return -1;
}

int Session::planeOfWritePort(const void* port) const {
    for (int i = 0; i < kPorts; ++i)
        if (port == &writePorts[size_t(i)] && document.has(PlaneIndex(i))) return i;
    return -1;
}

PARect Session::filterRectangle() const {
    const PARect whole{0, 0, document.height, document.width};
    if (!settings.filterRect) return whole;
    const PARect& r = *settings.filterRect;
    // Bottom and right are exclusive: on a 100 x 50 picture, 0,0,50,100 covers the whole picture,
    // while 10,20,10,30 has no rows and throws.
    if (r.top < 0 || r.left < 0 || r.bottom > document.height || r.right > document.width ||
        r.bottom <= r.top || r.right <= r.left)
        throw HostError(
            "the filter rectangle " + rectText(r) + " is empty or not inside the picture (0,0," +
            std::to_string(document.height) + "," + std::to_string(document.width) + ")");
    return r;
}

void Session::buildDocumentInfo() {
    const bool hasMask = document.has(kMask);
    const PARect bounds{0, 0, document.height, document.width};
    for (int i = 0; i < kPorts; ++i) {
        PAChannel& c = channels[size_t(i)];
        const bool isMask = i == kMask;
        // Red links to green and green to blue; blue and the mask end their lists, so the mask is
        // reached only through the separate mask pointer.
        c.next = i < kBlue ? &channels[size_t(i + 1)] : nullptr;
        c.readPort = reinterpret_cast<PAChannelReadPort>(&readPorts[size_t(i)]);
        c.writePort = reinterpret_cast<PAChannelWritePort>(&writePorts[size_t(i)]);
        c.bounds = bounds;
        c.depth = document.depth;
        // The colour channels are targets exactly when the mask is not.
        c.target = isMask == settings.maskTargeted ? 1 : 0;
        c.channelType = kChannelTypes[i];
        c.name = kChannelNames[i];
    }
    // Every port is filled in, but the mask channel is handed over only when the document has a
    // mask plane.
    const PAChannel* mask = hasMask ? &channels[kMask] : nullptr;
    layer = PALayer{nullptr, &channels[0], nullptr, mask, "Layer 1"};
    documentInfo = PADocument{document.depth, bounds, &channels[0], mask, &layer};
}

void Session::buildDescriptorBlock() {
    // givenDescriptor remembers the host's own handle, so finishCall can tell it apart from one
    // the plug-in leaves in its place.
    givenDescriptor = nullptr;
    if (settings.parameters) {
        Descriptor d;
        d.put(PA_KEY_PARAMETERS, PA_TYPE_TEXT,
              std::vector<uint8_t>(settings.parameters->begin(), settings.parameters->end()));
        givenDescriptor = static_cast<PAHandle>(handles.allocate(d.serialize()));
        // The parameters travel as text under PA_KEY_PARAMETERS in a serialized descriptor inside
        // a handle; a null handle means the allocation failed.
        if (!givenDescriptor) throw HostError("out of memory for the recorded parameters");
    }
    descriptorBlock =
        PADescriptorParameters{settings.playInfo, PA_RECORD_DIALOG_OPTIONAL, givenDescriptor,
                               settings.writeProcs ? callbacks::writeDescriptorProcs() : nullptr,
                               settings.readProcs ? callbacks::readDescriptorProcs() : nullptr};
}

void Session::buildFilterRecord() {
    platformData.hostWindow = settings.hostWindow ? &hostWindow : nullptr;
    // filterRectangle() runs while this record is built, so a bad rectangle throws before the
    // plug-in is called.
    filterRecord = PAFilterRecord{
        callbacks::abortProc(),
        callbacks::progressProc(),
        document.depth == 16 ? PA_IMAGE_MODE_RGB48 : PA_IMAGE_MODE_RGB,
        document.depth,
        document.width,
        document.height,
        filterRectangle(),
        settings.tileWidth,
        settings.tileHeight,
        callbacks::bufferProcs(),
        callbacks::handleProcs(),
        settings.descriptorBlock ? &descriptorBlock : nullptr,
        &documentInfo,
        reinterpret_cast<PAPluginRef>(&pluginTag),
        &platformData,
        settings.basicSuite ? callbacks::basicSuite() : nullptr,
    };
}

void Session::buildAboutRecord() {
    platformData.hostWindow = settings.hostWindow ? &hostWindow : nullptr;
    aboutRecord =
        PAAboutRecord{&platformData, settings.basicSuite ? callbacks::basicSuite() : nullptr,
                      reinterpret_cast<PAPluginRef>(&pluginTag)};
}

void Session::finishCall(bool commit) {
    // The host owns whatever descriptor the block holds after the call. One the plug-in put
    // there carries what it recorded.
    const PAHandle left = descriptorBlock.descriptor;
    // A handle missing from the host's table is left alone. A known handle other than the given
    // one came from the plug-in: its parameter text is recorded, and bytes that fail to parse
    // count as a misuse instead of failing the call.
    if (left && handles.contains(left)) {
        if (left != givenDescriptor) {
            current.descriptorReturned = true;
            try {
                current.recordedText =
                    Descriptor::parse(handles.bytes(left)).text(PA_KEY_PARAMETERS);
            } catch (const HostError&) {
                ++misuses;
            }
        }
        handles.release(left);
    }
    current.recordInfo = descriptorBlock.recordInfo;
    descriptorBlock = PADescriptorParameters{};
    givenDescriptor = nullptr;

    // Pending writes replace the planes only on commit. Either way the pending buffers are emptied
    // and their memory freed, and after a swap that memory is the replaced plane.
    for (int p = 0; p < kPlaneCount; ++p) {
        if (commit && !pending[size_t(p)].empty())
            document.planes[size_t(p)].swap(pending[size_t(p)]);
        pending[size_t(p)].clear();
        pending[size_t(p)].shrink_to_fit();
    }
    current.committed = commit;
}

// ---- FilterHost ----

FilterHost::FilterHost() : session_(std::make_unique<Session>()) {
    // The session sits behind a unique_ptr, so the addresses passed here and into the plug-in's
    // records stay fixed while the host lives.
    callbacks::installWindowCallbacks(&session_->hostWindow);
}

FilterHost::~FilterHost() {
    unload();
}

void FilterHost::load(const std::string& pluginPath) {
    unload();
    char resolved[PATH_MAX];
    if (!::realpath(pluginPath.c_str(), resolved))
        throw HostError("cannot find the plug-in " + pluginPath);
    // RTLD_NOW resolves every symbol now, so a missing one fails here instead of during a call;
    // RTLD_LOCAL keeps the plug-in's symbols from other libraries.
    void* library = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        throw HostError("cannot load the plug-in " + pluginPath + ": " + (why ? why : "unknown"));
    }
    const PAPluginProperties* properties = nullptr;
    PAPluginEntry entry = nullptr;
    // If the properties are rejected or the entry point is missing, the library is closed before
    // the error goes on.
    try {
        properties = &checkedProperties(static_cast<const PAPluginProperties*>(
                                            ::dlsym(library, PA_PLUGIN_PROPERTIES_SYMBOL)),
                                        pluginPath);
        entry = reinterpret_cast<PAPluginEntry>(::dlsym(library, properties->entryPoint));
        if (!entry)
            throw HostError("the plug-in " + pluginPath + " has no entry point " +
                            properties->entryPoint);
    } catch (...) {
        ::dlclose(library);
        throw;
    }
    session_->library = library;
    session_->entry = entry;
    session_->properties = properties;
    session_->path = resolved;
    // data is passed by address to every entry call; a newly loaded plug-in starts from 0.
    session_->data = 0;
}

void FilterHost::unload() {
    if (session_->library) ::dlclose(session_->library);
    session_->library = nullptr;
    session_->entry = nullptr;
    session_->properties = nullptr;
}

bool FilterHost::isLoaded() const {
    return session_->library != nullptr;
}
const std::string& FilterHost::pluginPath() const {
    return session_->path;
}
const PAPluginProperties* FilterHost::properties() const {
    return session_->properties;
}
HostSettings& FilterHost::settings() {
    return session_->settings;
}
Document& FilterHost::document() {
    return session_->document;
}
Registry& FilterHost::registry() {
    return session_->registry;
}

CallRecord FilterHost::about() {
    return call(PA_SELECTOR_ABOUT);
}

CallRecord FilterHost::runFilter() {
    if (!session_->properties) throw HostError("no plug-in is loaded");
    const Document& d = session_->document;
    const int32_t mode = d.depth == 16 ? PA_IMAGE_MODE_RGB48 : PA_IMAGE_MODE_RGB;
    // The plug-in's enabledModes must include the document's mode, RGB or RGB48 by depth.
    if (!(session_->properties->enabledModes & PA_ENABLED_MODE(mode)))
        throw HostError("the plug-in does not take RGB documents of " + std::to_string(d.depth) +
                        " bits per channel");
    CallRecord prepare = call(PA_SELECTOR_PREPARE);
    // A failed prepare ends the run with its own record. Finish follows start whatever start
    // returned, and start's record is returned because only a start that returns 0 commits.
    if (prepare.result != 0) return prepare;
    CallRecord start = call(PA_SELECTOR_START);
    call(PA_SELECTOR_FINISH);
    return start;
}

CallRecord FilterHost::call(int16_t selector, int16_t presetResult) {
    Session& s = *session_;
    if (!s.entry) throw HostError("no plug-in is loaded");
    // The buffer limit and the call record are reset on every call, so each CallRecord describes
    // one call.
    s.buffers.setLimit(s.settings.bufferLimit);
    s.current = CallRecord{};
    s.current.selector = selector;
    void* record = nullptr;
    if (selector == PA_SELECTOR_ABOUT) {
        s.buildAboutRecord();
        record = &s.aboutRecord;
    } else {
        s.buildDocumentInfo();
        s.buildFilterRecord();
        s.buildDescriptorBlock();
        record = &s.filterRecord;
    }

    // presetResult is what the caller gets if the plug-in leaves the result untouched.
    int16_t result = presetResult;
    callbacks::setActiveSession(&s);
    bool escaped = false;
    try {
        // Any exception is caught so the active session is cleared and the call is finished,
        // uncommitted, before it is reported as a HostError.
        s.entry(selector, record, &s.data, &result);
    } catch (...) {
        escaped = true;
    }
    callbacks::setActiveSession(nullptr);
    s.current.result = result;
    s.finishCall(!escaped && selector == PA_SELECTOR_START && result == 0);
    if (escaped) throw HostError("the plug-in let an exception escape its entry point");
    return s.current;
}

MemoryStats FilterHost::bufferStats() const {
    return session_->buffers.stats();
}
MemoryStats FilterHost::handleStats() const {
    return session_->handles.stats();
}
int64_t FilterHost::liveDescriptors() const {
    return int64_t(session_->descriptors.size());
}
int64_t FilterHost::openTokens() const {
    return int64_t(session_->readTokens.size() + session_->writeTokens.size());
}
int64_t FilterHost::heldSuites() const {
    int64_t n = 0;
    for (const auto& [name, count] : session_->heldSuites) n += count;
    return n;
}
int64_t FilterHost::misuses() const {
    return session_->misuses;
}
const WindowLog& FilterHost::window() const {
    return session_->window;
}
int64_t FilterHost::colourConversions() const {
    return session_->colourConversions;
}
int64_t FilterHost::samplesOverFullScale() const {
    return session_->overFullScale;
}

std::vector<std::string> FilterHost::problems() const {
    // An empty result means none of the counters below found anything.
    std::vector<std::string> out;
    describeImbalance(out, bufferStats(), "buffer", "buffers");
    describeImbalance(out, handleStats(), "handle", "handles");
    if (liveDescriptors())
        out.push_back(counted(liveDescriptors(), "descriptor", "descriptors") + " not released");
    if (openTokens())
        out.push_back(
            counted(openTokens(), "descriptor read or write", "descriptor reads or writes") +
            " not closed");
    for (const auto& [name, count] : session_->heldSuites)
        if (count)
            out.push_back("the suite \"" + name + "\" acquired " + std::to_string(count) +
                          " more times than released");
    if (session_->misuses)
        out.push_back(counted(session_->misuses, "call", "calls") +
                      " with an id the host never gave or a suite not held");
    if (session_->window.disables != session_->window.enables)
        out.push_back("the host window disabled " + std::to_string(session_->window.disables) +
                      " times but enabled " + std::to_string(session_->window.enables) + " times");
    if (session_->overFullScale)
        out.push_back(counted(session_->overFullScale, "sample", "samples") +
                      " written beyond full scale");
    return out;
}

}  // namespace filterhost
