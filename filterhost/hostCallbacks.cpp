/*
 * Serves every procedure and suite function the plug-in can call back, each reaching the host's
 * state through the session made active by setActiveSession. Each callback runs its body inside
 * withSession, which answers a fixed failure outside a call and turns exceptions into error
 * results. Descriptors and descriptor reads and writes are keyed in session maps by fresh opaque
 * ids, while ports, the host window and the plug-in reference are recognised by the address of a
 * session field. Pixel writes go to pending copies of the planes, so reads keep seeing the
 * document as it was before the call. The constant tables at the end bundle the functions into the
 * structs the accessors hand out, and suites are found by exact name and version and counted per
 * name while held.
 */
#include <atomic>
#include <cstring>
#include <ostream>
#include <string_view>

#include "filterhost/channelPorts.h"
#include "filterhost/hostError.h"
#include "filterhost/hostSession.h"
#include "filterhost/opaqueId.h"
#include "pluginapi/pluginProperties.h"

// The C side of the host: every procedure and suite function the plug-in may call. None of them
// lets an exception or a bad id through to the plug-in: unknown ids are counted as misuse and
// answered with an error.

namespace filterhost::callbacks {

namespace {

using Session = FilterHost::Session;

// The procedures are plain C function pointers with no context argument, so this pointer is how
// they find the session; it is null outside a call.
std::atomic<Session*> activeSession{nullptr};

Session* active() {
    return activeSession.load();
}

// Runs body for the active session; outside a call, or when body throws, answers `failed`.
template <class R, class F>
R withSession(R failed, F body) {
    Session* s = active();
    if (!s) return failed;
    try {
        return body(*s);
    } catch (...) {
        return failed;
    }
}

// Picked by calls that pass only a body; bad_alloc becomes out-of-memory, any other exception
// bad-parameter, and no active session PA_ERR_NOT_IN_CALL.
template <class F>
PAError withSession(F body) {
    Session* s = active();
    if (!s) return PA_ERR_NOT_IN_CALL;
    try {
        return body(*s);
    } catch (const std::bad_alloc&) {
        return PA_ERR_OUT_OF_MEMORY;
    } catch (...) {
        return PA_ERR_BAD_PARAMETER;
    }
}

// Callers whose result is not a PAError use it in a comma expression, counting the misuse and then
// answering their own failure value.
PAError misuse(Session& s) {
    ++s.misuses;
    return PA_ERR_BAD_PARAMETER;
}

// ---- Abort and progress ----

int32_t pollAbort() {
    return withSession<int32_t>(0, [](Session& s) {
        ++s.current.abortPolls;
        // Every poll is counted, the first included: with abortAfter 2, polls 1 and 2 answer 0 and
        // poll 3 onward answer 1; with abortAfter 0 the first poll already aborts.
        return s.settings.abortAfter >= 0 && s.current.abortPolls > s.settings.abortAfter ? 1 : 0;
    });
}

std::string_view progressLabel(const Session& s) {
    // The menu entry without the ellipsis that announces its dialog.
    std::string_view name = s.properties ? s.properties->name : "";
    // "Sharpen..." shows as "Sharpen"; a name without the ellipsis is kept whole.
    if (name.ends_with("...")) name.remove_suffix(3);
    return name;
}

void reportProgress(int32_t done, int32_t total) {
    // The report is recorded even when nothing is printed; std::endl flushes, so each line appears
    // as soon as it is reported.
    withSession<int>(0, [=](Session& s) {
        s.current.progress.emplace_back(done, total);
        if (s.settings.progressOutput)
            *s.settings.progressOutput << progressLabel(s) << ": " << done << "/" << total
                                       << std::endl;
        return 0;
    });
}

// ---- Buffers and handles ----

PAError allocateBuffer(int64_t size, PABufferID* buffer) {
    return withSession([=](Session& s) {
        // A size of 0 is passed to the pool; a null id from the pool means it refused, which the
        // plug-in sees as out-of-memory.
        if (!buffer || size < 0) return PA_ERR_BAD_PARAMETER;
        *buffer = static_cast<PABufferID>(s.buffers.allocate(size));
        return *buffer ? PA_NO_ERROR : PA_ERR_OUT_OF_MEMORY;
    });
}

void* lockBuffer(PABufferID buffer) {
    return withSession<void*>(nullptr, [=](Session& s) { return s.buffers.lock(buffer); });
}

void unlockBuffer(PABufferID buffer) {
    withSession<int>(0, [=](Session& s) { return s.buffers.unlock(buffer), 0; });
}

void releaseBuffer(PABufferID buffer) {
    // A null id returns before the session is consulted, so releasing null never reaches the pool.
    if (buffer) withSession<int>(0, [=](Session& s) { return s.buffers.release(buffer), 0; });
}

PAHandle newHandle(int64_t size) {
    return withSession<PAHandle>(
        nullptr, [=](Session& s) { return static_cast<PAHandle>(s.handles.allocate(size)); });
}

void disposeHandle(PAHandle handle) {
    if (handle) withSession<int>(0, [=](Session& s) { return s.handles.release(handle), 0; });
}

int64_t handleSize(PAHandle handle) {
    // Any negative answer from the pool reaches the plug-in as 0, the same as outside a call.
    return withSession<int64_t>(
        0, [=](Session& s) { return std::max<int64_t>(s.handles.size(handle), 0); });
}

void* lockHandle(PAHandle handle) {
    return withSession<void*>(nullptr, [=](Session& s) { return s.handles.lock(handle); });
}

void unlockHandle(PAHandle handle) {
    withSession<int>(0, [=](Session& s) { return s.handles.unlock(handle), 0; });
}

// A new handle holding bytes, or null when the pool refuses.
PAHandle handleOf(Session& s, const std::vector<uint8_t>& bytes) {
    // Each result is a new live handle in the pool and stays counted in handleStats until the
    // plug-in disposes of it.
    return static_cast<PAHandle>(s.handles.allocate(bytes));
}

// ---- Host window ----

void setWindowEnabled(PAHostWindow* window, int32_t enabled) {
    withSession<int>(0, [=](Session& s) {
        // Only the session's own hostWindow record is accepted; any other pointer counts as
        // misuse.
        if (window != &s.hostWindow) return misuse(s), 0;
        // Any nonzero value counts as an enable; the ternary picks which counter to increment.
        ++(enabled ? s.window.enables : s.window.disables);
        s.window.enabled = enabled != 0;
        return 0;
    });
}

void activateWindow(PAHostWindow* window) {
    withSession<int>(0, [=](Session& s) {
        if (window != &s.hostWindow) return misuse(s), 0;
        ++s.window.activations;
        return 0;
    });
}

// ---- SP Plug-ins Suite ----

PAError getFilePath(PAPluginRef plugin, char* path, int32_t capacity) {
    return withSession([=](Session& s) {
        // The only valid reference is the address of pluginTag.
        if (plugin != reinterpret_cast<PAPluginRef>(&s.pluginTag)) return misuse(s);
        // The capacity must leave room for the terminator: a 10-character path needs capacity 11,
        // and capacity 10 answers bad-parameter with nothing written.
        if (!path || capacity <= 0 || s.path.size() >= size_t(capacity))
            return PA_ERR_BAD_PARAMETER;
        std::memcpy(path, s.path.c_str(), s.path.size() + 1);
        return PA_NO_ERROR;
    });
}

// ---- Channel ports ----

PlaneView viewOf(Session& s, std::vector<uint16_t>& plane) {
    // The view wraps the vector's storage without copying, so it is valid only while that vector
    // is not resized.
    return PlaneView{plane.data(), s.document.width, s.document.height, s.document.depth};
}

PAError readPixels(PAChannelReadPort port, int32_t level, const PARect* rect,
                   const PAPixelMemory* memory) {
    return withSession([=](Session& s) {
        const int plane = s.planeOfReadPort(port);
        if (plane < 0) return misuse(s);
        // Only level 0 is served.
        if (level != 0 || !rect || !memory) return PA_ERR_BAD_PARAMETER;
        // Reads come from document.planes, never from pending, so a plug-in does not see its own
        // writes within the call.
        return readPlane(viewOf(s, s.document.planes[plane]), *rect, *memory);
    });
}

PAError readScaledPixels(PAChannelReadPort port, const PARect* source, const PARect* destination,
                         const PAPixelMemory* memory) {
    return withSession([=](Session& s) {
        const int plane = s.planeOfReadPort(port);
        if (plane < 0) return misuse(s);
        if (!source || !destination || !memory) return PA_ERR_BAD_PARAMETER;
        return readPlaneScaled(viewOf(s, s.document.planes[plane]), *source, *destination, *memory);
    });
}

PAError writeBasePixels(PAChannelWritePort port, const PARect* rect, const PAPixelMemory* memory) {
    return withSession([=](Session& s) {
        const int plane = s.planeOfWritePort(port);
        if (plane < 0) return misuse(s);
        if (!rect || !memory) return PA_ERR_BAD_PARAMETER;
        std::vector<uint16_t>& pending = s.pending[plane];
        // The first write to a plane copies the whole current plane, so areas the plug-in never
        // writes keep their values when pending is committed; later writes reuse that copy.
        if (pending.empty()) pending = s.document.planes[plane];
        // Samples written above full scale are added to the session's overFullScale counter.
        return writePlane(viewOf(s, pending), *rect, *memory, &s.overFullScale);
    });
}

// ---- Colour space ----

// The stand-in's monitor shows RGB as it is.
PAError convertToMonitorRGB(int32_t space, uint8_t* pixels, int32_t count) {
    return withSession([=](Session& s) {
        // Only RGB is accepted and the pixels are left unchanged; a count of 0 with null pixels is
        // allowed, and each successful call counts once whatever the count.
        if (space != PA_COLOR_SPACE_RGB || count < 0 || (count > 0 && !pixels))
            return PA_ERR_BAD_PARAMETER;
        ++s.colourConversions;
        return PA_NO_ERROR;
    });
}

// ---- Action descriptors ----

Descriptor* descriptorOf(Session& s, PADescriptor d) {
    auto it = s.descriptors.find(d);
    return it == s.descriptors.end() ? nullptr : it->second.get();
}

PADescriptor keep(Session& s, Descriptor d) {
    // The session owns the descriptor until releaseDescriptor erases it; until then it counts in
    // liveDescriptors.
    auto id = static_cast<PADescriptor>(newOpaqueId());
    s.descriptors.emplace(id, std::make_unique<Descriptor>(std::move(d)));
    return id;
}

PAError makeDescriptor(PADescriptor* descriptor) {
    return withSession([=](Session& s) {
        if (!descriptor) return PA_ERR_BAD_PARAMETER;
        *descriptor = nullptr;
        *descriptor = keep(s, Descriptor());
        return PA_NO_ERROR;
    });
}

PAError releaseDescriptor(PADescriptor descriptor) {
    return withSession([=](Session& s) {
        if (!descriptorOf(s, descriptor)) return misuse(s);
        // Erasing destroys the descriptor, so a second release of the same id counts as misuse.
        s.descriptors.erase(descriptor);
        return PA_NO_ERROR;
    });
}

PAError eraseKey(PADescriptor descriptor, PAKey key) {
    return withSession([=](Session& s) {
        Descriptor* d = descriptorOf(s, descriptor);
        if (!d) return misuse(s);
        d->erase(key);
        return PA_NO_ERROR;
    });
}

PAError putData(PADescriptor descriptor, PAKey key, int64_t length, const void* data) {
    return withSession([=](Session& s) {
        Descriptor* d = descriptorOf(s, descriptor);
        if (!d) return misuse(s);
        if (length < 0 || (length > 0 && !data)) return PA_ERR_BAD_PARAMETER;
        // Lengths above the pool's largest block are refused as out-of-memory before any copy is
        // attempted.
        if (length > BlockPool::kMaxBlock) return PA_ERR_OUT_OF_MEMORY;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied, so the caller's buffer may be reused once the call returns.
        d->put(key, PA_TYPE_RAW_DATA, std::vector<uint8_t>(bytes, bytes + length));
        return PA_NO_ERROR;
    });
}

// The raw data under key, or the error that says why there is none.
PAError rawData(Session& s, PADescriptor descriptor, PAKey key, const Descriptor::Value** value) {
    // Errors are checked in order: unknown descriptor is misuse, a missing key is key-not-found,
    // any other type is wrong-type.
    Descriptor* d = descriptorOf(s, descriptor);
    if (!d) return misuse(s);
    *value = d->find(key);
    if (!*value) return PA_ERR_KEY_NOT_FOUND;
    return (*value)->type == PA_TYPE_RAW_DATA ? PA_NO_ERROR : PA_ERR_WRONG_TYPE;
}

PAError getDataLength(PADescriptor descriptor, PAKey key, int64_t* length) {
    return withSession([=](Session& s) {
        if (!length) return PA_ERR_BAD_PARAMETER;
        *length = 0;
        const Descriptor::Value* value = nullptr;
        PAError e = rawData(s, descriptor, key, &value);
        if (e == PA_NO_ERROR) *length = int64_t(value->bytes.size());
        return e;
    });
}

PAError getData(PADescriptor descriptor, PAKey key, void* data, int64_t capacity) {
    return withSession([=](Session& s) {
        const Descriptor::Value* value = nullptr;
        PAError e = rawData(s, descriptor, key, &value);
        if (e != PA_NO_ERROR) return e;
        // A 12-byte value with capacity 8 answers bad-parameter and copies nothing; an empty value
        // may be read with null data.
        if (capacity < int64_t(value->bytes.size()) || (!data && !value->bytes.empty()))
            return PA_ERR_BAD_PARAMETER;
        if (!value->bytes.empty()) std::memcpy(data, value->bytes.data(), value->bytes.size());
        return PA_NO_ERROR;
    });
}

// ---- Descriptor registry ----

PAError registerDescriptor(const char* key, PADescriptor descriptor, int32_t persistent) {
    return withSession([=](Session& s) {
        Descriptor* d = descriptorOf(s, descriptor);
        if (!d) return misuse(s);
        // The descriptor is checked first, so a bad id counts as misuse even when the key is also
        // bad; registering does not release the descriptor.
        if (!key || !*key) return PA_ERR_BAD_PARAMETER;
        s.registry.put(key, *d, persistent != 0);
        return PA_NO_ERROR;
    });
}

PAError eraseRegistered(const char* key) {
    return withSession([=](Session& s) {
        if (!key) return PA_ERR_BAD_PARAMETER;
        s.registry.erase(key);
        return PA_NO_ERROR;
    });
}

PAError getRegistered(const char* key, PADescriptor* descriptor) {
    return withSession([=](Session& s) {
        if (!key || !descriptor) return PA_ERR_BAD_PARAMETER;
        *descriptor = nullptr;
        // A missing key is not an error: the answer is PA_NO_ERROR with a null descriptor.
        if (const Registry::Entry* entry = s.registry.find(key))
            *descriptor = keep(s, entry->descriptor);
        return PA_NO_ERROR;
    });
}

// ---- Descriptor reads and writes ----

Session::ReadToken* readTokenOf(Session& s, PAReadToken token) {
    auto it = s.readTokens.find(token);
    return it == s.readTokens.end() ? nullptr : it->second.get();
}

Descriptor* writeTokenOf(Session& s, PAWriteToken token) {
    auto it = s.writeTokens.find(token);
    return it == s.writeTokens.end() ? nullptr : it->second.get();
}

// The key list is ignored; the handle must come from the handle pool, otherwise the call counts as
// misuse.
PAReadToken openRead(PAHandle descriptor, const PAKey*) {
    return withSession<PAReadToken>(nullptr, [=](Session& s) -> PAReadToken {
        if (!s.handles.contains(descriptor)) return misuse(s), nullptr;
        auto token = std::make_unique<Session::ReadToken>();
        try {
            token->descriptor = Descriptor::parse(s.handles.bytes(descriptor));
        } catch (const HostError&) {
            // Bytes that fail to parse answer null without counting as misuse.
            return nullptr;
        }
        auto id = static_cast<PAReadToken>(newOpaqueId());
        s.readTokens.emplace(id, std::move(token));
        return id;
    });
}

PAError closeRead(PAReadToken token) {
    return withSession([=](Session& s) {
        if (!readTokenOf(s, token)) return misuse(s);
        s.readTokens.erase(token);
        return PA_NO_ERROR;
    });
}

int32_t nextKey(PAReadToken token, PAKey* key, PAKey* type) {
    return withSession<int32_t>(0, [=](Session& s) {
        Session::ReadToken* t = readTokenOf(s, token);
        if (!t) return misuse(s), 0;
        const auto& entries = t->descriptor.entries();
        if (t->position >= int64_t(entries.size())) return 0;
        // Position starts at -1, so with two entries the calls answer entry 0, then entry 1, then
        // 0 (position reaching 2), and every later call answers 0 without moving; an empty
        // descriptor answers 0 at once.
        if (++t->position == int64_t(entries.size())) return 0;
        if (key) *key = entries[size_t(t->position)].first;
        if (type) *type = entries[size_t(t->position)].second.type;
        return 1;
    });
}

PAError getText(PAReadToken token, PAHandle* text) {
    return withSession([=](Session& s) {
        Session::ReadToken* t = readTokenOf(s, token);
        if (!t) return misuse(s);
        if (!text) return PA_ERR_BAD_PARAMETER;
        *text = nullptr;
        const auto& entries = t->descriptor.entries();
        // getText reads the entry nextKey last moved to; before the first nextKey, or past the
        // end, there is none.
        if (t->position < 0 || t->position >= int64_t(entries.size())) return PA_ERR_KEY_NOT_FOUND;
        const Descriptor::Value& value = entries[size_t(t->position)].second;
        if (value.type != PA_TYPE_TEXT) return PA_ERR_WRONG_TYPE;
        *text = handleOf(s, value.bytes);
        return *text ? PA_NO_ERROR : PA_ERR_OUT_OF_MEMORY;
    });
}

PAWriteToken openWrite() {
    return withSession<PAWriteToken>(nullptr, [](Session& s) {
        auto id = static_cast<PAWriteToken>(newOpaqueId());
        s.writeTokens.emplace(id, std::make_unique<Descriptor>());
        return id;
    });
}

PAError putText(PAWriteToken token, PAKey key, PAHandle text) {
    return withSession([=](Session& s) {
        Descriptor* d = writeTokenOf(s, token);
        // An unknown token and a handle not from the pool are both misuse; the text is copied, so
        // the handle may be disposed of afterwards.
        if (!d || !s.handles.contains(text)) return misuse(s);
        d->put(key, PA_TYPE_TEXT, s.handles.bytes(text));
        return PA_NO_ERROR;
    });
}

PAError closeWrite(PAWriteToken token, PAHandle* descriptor) {
    return withSession([=](Session& s) {
        Descriptor* d = writeTokenOf(s, token);
        if (!d) return misuse(s);
        PAError e = PA_NO_ERROR;
        // With a null out pointer the written descriptor is simply discarded.
        if (descriptor) {
            *descriptor = handleOf(s, d->serialize());
            if (!*descriptor) e = PA_ERR_OUT_OF_MEMORY;
        }
        // The token is ended even when the handle could not be made, so any later use of it counts
        // as misuse.
        s.writeTokens.erase(token);
        return e;
    });
}

// ---- Basic suite ----

const PAPluginsSuite kPluginsSuite = {getFilePath};
// Aggregate initialisation is positional: the order here must follow the struct's field order, not
// the order the functions are defined in.
const PAChannelPortsSuite kChannelPortsSuite = {readPixels, writeBasePixels, readScaledPixels};
const PAColorSpaceSuite kColorSpaceSuite = {convertToMonitorRGB};
const PAActionDescriptorSuite kActionDescriptorSuite = {makeDescriptor, releaseDescriptor, eraseKey,
                                                        putData,        getDataLength,     getData};
const PADescriptorRegistrySuite kRegistrySuite = {registerDescriptor, eraseRegistered,
                                                  getRegistered};

struct SuiteEntry {
    const char* name;
    int32_t version;
    const void* suite;
};

const SuiteEntry kSuites[] = {
    {PA_PLUGINS_SUITE, PA_PLUGINS_SUITE_VERSION, &kPluginsSuite},
    {PA_CHANNEL_PORTS_SUITE, PA_CHANNEL_PORTS_SUITE_VERSION, &kChannelPortsSuite},
    {PA_COLOR_SPACE_SUITE, PA_COLOR_SPACE_SUITE_VERSION, &kColorSpaceSuite},
    {PA_ACTION_DESCRIPTOR_SUITE, PA_ACTION_DESCRIPTOR_SUITE_VERSION, &kActionDescriptorSuite},
    {PA_DESCRIPTOR_REGISTRY_SUITE, PA_DESCRIPTOR_REGISTRY_SUITE_VERSION, &kRegistrySuite},
};

// Name and version must both match exactly; a known suite at another version is not found.
const SuiteEntry* findSuite(const char* name, int32_t version) {
    for (const SuiteEntry& e : kSuites)
        if (std::strcmp(e.name, name) == 0 && e.version == version) return &e;
    return nullptr;
}

PAError acquireSuite(const char* name, int32_t version, const void** suite) {
    return withSession([=](Session& s) {
        if (!name || !suite) return PA_ERR_BAD_PARAMETER;
        *suite = nullptr;
        const SuiteEntry* entry = findSuite(name, version);
        // A withheld suite answers as if the host had no such suite.
        if (!entry || s.settings.withheldSuites.count(name)) return PA_ERR_SUITE_NOT_FOUND;
        *suite = entry->suite;
        ++s.heldSuites[name];
        return PA_NO_ERROR;
    });
}

PAError releaseSuite(const char* name, int32_t version) {
    return withSession([=](Session& s) {
        if (!name || !findSuite(name, version)) return PA_ERR_SUITE_NOT_FOUND;
        auto it = s.heldSuites.find(name);
        // Releasing an unknown suite answers not-found; releasing a known one more often than
        // acquired counts as misuse and leaves the count at 0.
        if (it == s.heldSuites.end() || it->second == 0) return misuse(s);
        --it->second;
        return PA_NO_ERROR;
    });
}

const PABufferProcs kBufferProcs = {allocateBuffer, lockBuffer, unlockBuffer, releaseBuffer};
const PAHandleProcs kHandleProcs = {newHandle, disposeHandle, handleSize, lockHandle, unlockHandle};
const PABasicSuite kBasicSuite = {acquireSuite, releaseSuite};
const PAReadDescriptorProcs kReadProcs = {openRead, closeRead, nextKey, getText};
const PAWriteDescriptorProcs kWriteProcs = {openWrite, closeWrite, putText};

}  // namespace

// Every procedure acts on this session until it is set again; passing null makes them all answer
// as outside a call.
void setActiveSession(Session* session) {
    activeSession.store(session);
}

// The accessors return functions and tables with static storage, valid for the whole run.
PAAbortProc abortProc() {
    return pollAbort;
}
PAProgressProc progressProc() {
    return reportProgress;
}
const PABufferProcs* bufferProcs() {
    return &kBufferProcs;
}
const PAHandleProcs* handleProcs() {
    return &kHandleProcs;
}
const PABasicSuite* basicSuite() {
    return &kBasicSuite;
}
const PAReadDescriptorProcs* readDescriptorProcs() {
    return &kReadProcs;
}
const PAWriteDescriptorProcs* writeDescriptorProcs() {
    return &kWriteProcs;
}

// The callbacks accept only the session's own hostWindow, so installing them on any other record
// makes every window call count as misuse.
void installWindowCallbacks(PAHostWindow* window) {
    window->setEnabled = setWindowEnabled;
    window->activate = activateWindow;
}

}  // namespace filterhost::callbacks
