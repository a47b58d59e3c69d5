/*
 * Implements a filter plug-in that exercises the host protocol and records what it sees in one
 * static TestPluginObservations, which tests fetch through testPluginObservations. PluginMain
 * resets that record on each About or Start call and reads the plug-in path. For Start it hands
 * over to start, which probes suite acquisition, reads the parameter text, runs its commands and
 * writes the text back. Suites are held through the scoped Suite wrapper, so each successful
 * acquire through it is paired with one release. The command passes run over the filter rectangle
 * in bands, packing the colour channels and the mask into one interleaved host buffer.
 */
#include "tests/filterhost/testPlugin.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "pluginapi/pluginProperties.h"

extern "C" const char* testPluginMenuName(void);
extern "C" PAKey testPluginParametersKey(void);

namespace {

// Shared by every call and read by the tests after the host returns; PluginMain clears it at the
// start of each About or Start call, except for the call count.
TestPluginObservations observations;

// Returns the suite only when the host reports PA_NO_ERROR; with no basic suite the error is
// PA_ERR_NOT_IMPLEMENTED. The error goes to *error when a pointer is given, so probes can record
// failures. A suite obtained here must be released by the caller, which Suite does.
const void* acquire(const PABasicSuite* basic, const char* name, int32_t version, PAError* error) {
    const void* suite = nullptr;
    PAError e = basic ? basic->acquireSuite(name, version, &suite) : PA_ERR_NOT_IMPLEMENTED;
    if (error) *error = e;
    return e == PA_NO_ERROR ? suite : nullptr;
}

// platformData is taken to point at a PAPlatformData; null gives no window.
PAHostWindow* hostWindowOf(void* platformData) {
    return platformData ? static_cast<PAPlatformData*>(platformData)->hostWindow : nullptr;
}

// A suite held for the length of a scope.
template <class T>
class Suite {
public:
    // Acquires in the constructor and keeps the error; get returns null when acquisition failed.
    Suite(const PABasicSuite* basic, const char* name, int32_t version)
        : basic_(basic), name_(name), version_(version) {
        suite_ = static_cast<const T*>(acquire(basic, name, version, &error_));
    }
    // Releases only a suite actually acquired, with the same name and version, so a failed acquire
    // is never answered by a release.
    ~Suite() {
        if (suite_) basic_->releaseSuite(name_, version_);
    }
    // Copying is deleted so that two owners cannot release one acquisition twice.
    Suite(const Suite&) = delete;
    Suite& operator=(const Suite&) = delete;

    const T* get() const { return suite_; }
    const T* operator->() const { return suite_; }
    PAError error() const { return error_; }

private:
    const PABasicSuite* basic_;
    const char* name_;
    int32_t version_;
    const T* suite_ = nullptr;
    PAError error_ = 0;
};

// Both suites are needed together: held is false if either failed, and each one that did succeed
// is still released on destruction.
struct RegistrySuites {
    explicit RegistrySuites(const PABasicSuite* basic)
        : registry(basic, PA_DESCRIPTOR_REGISTRY_SUITE, PA_DESCRIPTOR_REGISTRY_SUITE_VERSION),
          descriptors(basic, PA_ACTION_DESCRIPTOR_SUITE, PA_ACTION_DESCRIPTOR_SUITE_VERSION) {}
    bool held() const { return registry.get() && descriptors.get(); }
    Suite<PADescriptorRegistrySuite> registry;
    Suite<PAActionDescriptorSuite> descriptors;
};

// Gives an empty string when the plug-ins suite is missing. The host's status from getFilePath is
// kept in pathError, and the buffer starts empty so a failed call still yields a terminated
// string.
std::string readPath(const PABasicSuite* basic, PAPluginRef plugin) {
    Suite<PAPluginsSuite> suite(basic, PA_PLUGINS_SUITE, PA_PLUGINS_SUITE_VERSION);
    if (!suite.get()) return {};
    char path[4096] = "";
    observations.pathError = suite->getFilePath(plugin, path, sizeof path);
    return path;
}

// Copies exactly size bytes between lock and unlock, so the text may hold zero bytes and needs no
// terminator.
std::string handleText(const PAHandleProcs* procs, PAHandle h) {
    int64_t size = procs->size(h);
    auto* p = static_cast<const char*>(procs->lock(h));
    std::string text(p, p + size);
    procs->unlock(h);
    return text;
}

// Returns null when the host refuses the allocation; otherwise the handle holds the text's bytes
// without a terminator and belongs to the caller.
PAHandle textHandle(const PAHandleProcs* procs, const std::string& text) {
    PAHandle h = procs->newHandle(int64_t(text.size()));
    if (!h) return nullptr;
    std::memcpy(procs->lock(h), text.data(), text.size());
    procs->unlock(h);
    return h;
}

// The last-used text from the registry, then the action's text, which wins.
std::optional<std::string> readParameters(PAFilterRecord* r) {
    // The registry descriptor is read first. getDataLength sizes the string before getData fills
    // it, and the descriptor from get is released whether or not reading succeeded.
    RegistrySuites suites(r->basicSuite);
    PADescriptor d = nullptr;
    if (suites.held() && suites.registry->get(PA_VORLIX_PRODUCT_ID, &d) == PA_NO_ERROR && d) {
        int64_t length = 0;
        if (suites.descriptors->getDataLength(d, PA_KEY_PARAMETERS, &length) == PA_NO_ERROR) {
            std::string text(size_t(length), '\0');
            if (suites.descriptors->getData(d, PA_KEY_PARAMETERS, text.data(), length) ==
                PA_NO_ERROR)
                observations.registryText = text;
        }
        suites.descriptors->release(d);
    }

    // The action descriptor is read through a token over a key list ended by 0. Each
    // PA_KEY_PARAMETERS text handle is copied and disposed, so the last one seen wins.
    PADescriptorParameters* block = r->descriptorParameters;
    if (block && block->readProcs && block->descriptor) {
        const PAKey keys[] = {testPluginParametersKey(), 0};
        if (PAReadToken token = block->readProcs->open(block->descriptor, keys)) {
            PAKey key = 0, type = 0;
            while (block->readProcs->nextKey(token, &key, &type)) {
                PAHandle text = nullptr;
                if (key == PA_KEY_PARAMETERS && block->readProcs->getText(token, &text) == 0) {
                    observations.descriptorText = handleText(r->handleProcs, text);
                    r->handleProcs->dispose(text);
                }
            }
            block->readProcs->close(token);
        }
        // The incoming descriptor handle is disposed and the pointer cleared, so writeParameters,
        // which runs afterwards, does not dispose it a second time before storing its own.
        r->handleProcs->dispose(block->descriptor);
        block->descriptor = nullptr;
    }
    // Example: registry text "copy" and descriptor text "invert" give "invert". Neither present
    // gives an empty optional, which makes start skip the commands.
    return observations.descriptorText ? observations.descriptorText : observations.registryText;
}

void writeParameters(PAFilterRecord* r, const std::optional<std::string>& text) {
    // A fresh descriptor replaces the registry entry. With text it holds PA_KEY_PARAMETERS;
    // without text the key is erased, so the stored entry matches what was read.
    RegistrySuites suites(r->basicSuite);
    PADescriptor d = nullptr;
    if (suites.held() && suites.descriptors->make(&d) == PA_NO_ERROR) {
        if (text)
            suites.descriptors->putData(d, PA_KEY_PARAMETERS, int64_t(text->size()), text->data());
        else
            suites.descriptors->erase(d, PA_KEY_PARAMETERS);
        suites.registry->registerDescriptor(PA_VORLIX_PRODUCT_ID, d, 1);
        suites.descriptors->release(d);
    }

    PADescriptorParameters* block = r->descriptorParameters;
    if (block && block->writeProcs) {
        // Writes a new action descriptor; with no text the token is closed with nothing put. The
        // old descriptor is disposed before close stores the new one in block->descriptor.
        if (PAWriteToken token = block->writeProcs->open()) {
            if (text) {
                PAHandle h = textHandle(r->handleProcs, *text);
                block->writeProcs->putText(token, PA_KEY_PARAMETERS, h);
                r->handleProcs->dispose(h);
            }
            if (block->descriptor) r->handleProcs->dispose(block->descriptor);
            block->writeProcs->close(token, &block->descriptor);
            // Marks the recorded step so that its dialog is optional on playback.
            block->recordInfo = PA_RECORD_DIALOG_OPTIONAL;
        }
    }
}

// One channel of an interleaved BGRM band at `offset` channels into each pixel.
PAPixelMemory memoryOf(uint8_t* band, int64_t rowBytes, int bytes, int offset) {
    // Pixels are four channels of 8*bytes bits, so the pixel step is 32*bytes and the row step is
    // rowBytes*8, both counted in bits. Example: at 16 bits with offset 1 the memory starts at
    // band+2, with a pixel step of 64 and depth 16.
    return PAPixelMemory{band + offset * bytes, rowBytes * 8, 32 * int64_t(bytes), 0, 8 * bytes};
}

// value is used only by Mask, as the sample written into the mask channel.
struct Pass {
    enum Kind { Invert, Copy, Mask } kind;
    int value = 0;
};

// Null when there is no document or the target layer has no mask.
const PAChannel* findMask(const PADocument* doc) {
    return doc ? doc->targetLayerMask : nullptr;
}

// Reads each band of the filter rectangle into one host buffer, changes it, writes it back.
// Returns the result of the pass.
int16_t runPass(PAFilterRecord* r, const PAChannelPortsSuite* ports, Pass pass) {
    // Reached only from runCommands after findTarget succeeded, so the composite channel list is
    // non-empty.
    const PARect f = r->filterRect;
    const int bytes = r->depth / 8;
    const int64_t width = f.right - f.left;
    // Bands follow the host's output tile height, at least one row. Example: a 100-row rectangle
    // with tile height 64 gives (100+63)/64 = 2 bands, of 64 and 36 rows.
    const int64_t bandHeight = std::max(1, r->outputTileHeight);
    const int64_t rowBytes = width * 4 * bytes;
    const int64_t bands = (f.bottom - f.top + bandHeight - 1) / bandHeight;
    observations.bands = bands;
    PABufferID buffer = nullptr;
    // One buffer is sized for a full band; a refusal ends the pass as a cancel and is noted in
    // refused.
    if (r->bufferProcs->allocate(rowBytes * bandHeight, &buffer) != PA_NO_ERROR) {
        observations.refused = true;
        return PA_ERR_USER_CANCELED;
    }
    auto* band = static_cast<uint8_t*>(r->bufferProcs->lock(buffer));
    const PAChannel* mask = findMask(r->document);
    // Full opacity and the inversion base share one value: 255 at 8 bits and 32768 at 16 bits.
    // Inverting 200 at 8 bits gives 55.
    const uint16_t opaque = bytes == 2 ? 32768 : 255;
    const uint16_t full = opaque;
    int16_t result = 0;
    for (int64_t i = 0; i < bands; ++i) {
        // Progress is reported and abort polled before each band, so an abort stops before that
        // band is read and bandsWritten counts only finished bands.
        r->progressProc(int32_t(i), int32_t(bands));
        if (r->abortProc()) {
            observations.aborted = true;
            result = PA_ERR_USER_CANCELED;
            break;
        }
        // The last band is clipped to the rectangle's bottom.
        PARect rect{int32_t(f.top + i * bandHeight), f.left,
                    int32_t(std::min<int64_t>(f.top + (i + 1) * bandHeight, f.bottom)), f.right};
        const int64_t rows = rect.bottom - rect.top;
        // Colour channels in list order red, green, blue land at offsets 2, 1, 0.
        int offset = 2;
        for (const PAChannel* c = r->document->targetCompositeChannels; c && offset >= 0;
             c = c->next, --offset) {
            PAPixelMemory m = memoryOf(band, rowBytes, bytes, offset);
            ports->readPixels(c->readPort, 0, &rect, &m);
        }
        PAPixelMemory maskMemory = memoryOf(band, rowBytes, bytes, 3);
        // Without a mask, slot 3 keeps whatever the buffer held and is overwritten with opaque in
        // the loop below.
        if (mask) ports->readPixels(mask->readPort, 0, &rect, &maskMemory);
        for (int64_t p = 0; p < rows * width; ++p)
            for (int c = 0; c < 4; ++c) {
                uint8_t* s = band + (p * 4 + c) * bytes;
                // 16-bit samples are assembled low byte first.
                uint16_t v = bytes == 2 ? uint16_t(s[0] | s[1] << 8) : s[0];
                if (!mask && c == 3) v = opaque;
                if (pass.kind == Pass::Invert && c < 3) v = uint16_t(full - v);
                if (pass.kind == Pass::Mask && c == 3) v = uint16_t(pass.value);
                if (bytes == 2)
                    std::memcpy(s, &v, 2);
                else
                    *s = uint8_t(v);
            }
        // Mask passes write only the mask, and only when there is one. Other passes write only the
        // colour channels, so the mask read into slot 3 is never written back by them.
        offset = 2;
        if (pass.kind != Pass::Mask)
            for (const PAChannel* c = r->document->targetCompositeChannels; c && offset >= 0;
                 c = c->next, --offset) {
                PAPixelMemory m = memoryOf(band, rowBytes, bytes, offset);
                ports->writeBasePixels(c->writePort, &rect, &m);
            }
        if (mask && pass.kind == Pass::Mask)
            ports->writeBasePixels(mask->writePort, &rect, &maskMemory);
        ++observations.bandsWritten;
    }
    r->bufferProcs->unlock(buffer);
    r->bufferProcs->release(buffer);
    return result;
}

// Reads the whole image scaled to w x h into a three-channel buffer with a pixel step of 24*bytes
// bits. Channels land at offsets 0, 1 and 2 in list order, unlike runPass. The result is flattened
// into scaled, one sample per entry.
void readScaled(PAFilterRecord* r, const PAChannelPortsSuite* ports, int w, int h, int depth) {
    const int bytes = depth / 8;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3 * size_t(bytes));
    const PARect source{0, 0, r->imageHeight, r->imageWidth};
    const PARect destination{0, 0, h, w};
    int offset = 0;
    for (const PAChannel* c = r->document->targetCompositeChannels; c && offset < 3;
         c = c->next, ++offset) {
        PAPixelMemory m{pixels.data() + offset * bytes, int64_t(w) * 3 * bytes * 8,
                        24 * int64_t(bytes), 0, depth};
        ports->readScaledPixels(c->readPort, &source, &destination, &m);
    }
    observations.scaled.clear();
    for (size_t i = 0; i < pixels.size(); i += size_t(bytes))
        observations.scaled.push_back(bytes == 2 ? uint16_t(pixels[i] | pixels[i + 1] << 8)
                                                 : pixels[i]);
}

void callWithBadIds(PAFilterRecord* r, const PAChannelPortsSuite* ports) {
    // The same arbitrary value is passed as every kind of id, and each result is appended. Lock
    // results become 0 when a pointer came back and -1 otherwise.
    auto bogus = reinterpret_cast<void*>(uintptr_t(0xdeadbeef));
    std::vector<PAError>& e = observations.badIdErrors;
    PARect rect{0, 0, 1, 1};
    uint8_t byte = 0;
    PAPixelMemory m{&byte, 8, 8, 0, 8};
    e.push_back(ports->readPixels(static_cast<PAChannelReadPort>(bogus), 0, &rect, &m));
    e.push_back(ports->writeBasePixels(static_cast<PAChannelWritePort>(bogus), &rect, &m));
    e.push_back(r->bufferProcs->lock(static_cast<PABufferID>(bogus)) ? 0 : -1);
    r->bufferProcs->release(static_cast<PABufferID>(bogus));
    e.push_back(r->handleProcs->lock(static_cast<PAHandle>(bogus)) ? 0 : -1);
    r->handleProcs->dispose(static_cast<PAHandle>(bogus));
    // A rectangle outside the picture is refused, not served.
    PARect outside{0, 0, r->imageHeight + 1, 1};
    e.push_back(ports->readPixels(r->document->targetCompositeChannels->readPort, 0, &outside, &m));
}

// Commands are whitespace-separated words. Unknown words are ignored, and the first non-zero
// result ends the list. A missing or non-numeric argument sets failbit, so that command runs with
// 0 or its default and the loop ends after it.
int16_t runCommands(PAFilterRecord* r, const PAChannelPortsSuite* ports, const std::string& text) {
    std::istringstream in(text);
    std::string command;
    int16_t result = 0;
    while (in >> command) {
        if (command == "invert" || command == "copy") {
            result = runPass(r, ports, {command == "invert" ? Pass::Invert : Pass::Copy});
        } else if (command == "mask") {
            int v = 0;
            in >> v;
            result = runPass(r, ports, {Pass::Mask, v});
        } else if (command == "scaled") {
            int w = 0, h = 0, d = 8;
            in >> w >> h >> d;
            readScaled(r, ports, w, h, d);
        } else if (command == "colour") {
            Suite<PAColorSpaceSuite> colour(r->basicSuite, PA_COLOR_SPACE_SUITE,
                                            PA_COLOR_SPACE_SUITE_VERSION);
            // Four bytes of a 16-byte row are converted in place, and the status is not checked.
            uint8_t row[16] = {0, 1, 2, 3};
            if (colour.get()) colour->convertToMonitorRGB(PA_COLOR_SPACE_RGB, row, 4);
        } else if (command == "result") {
            int n = 0;
            in >> n;
            result = int16_t(n);
        } else if (command == "big") {
            int64_t n = 0;
            in >> n;
            PABufferID b = nullptr;
            if (r->bufferProcs->allocate(n, &b) != PA_NO_ERROR) {
                observations.refused = true;
                result = PA_ERR_USER_CANCELED;
            } else {
                r->bufferProcs->release(b);
            }
        } else if (command == "leak-buffer") {
            // Allocates without releasing, leaving one buffer outstanding for the host.
            PABufferID b = nullptr;
            r->bufferProcs->allocate(100, &b);
        } else if (command == "leak-handle") {
            // The new handle is dropped without being disposed.
            r->handleProcs->newHandle(10);
        } else if (command == "lock-and-dispose") {
            // Disposes a handle while it is still locked.
            PAHandle h = r->handleProcs->newHandle(10);
            r->handleProcs->lock(h);
            r->handleProcs->dispose(h);
        } else if (command == "leak-descriptor") {
            Suite<PAActionDescriptorSuite> d(r->basicSuite, PA_ACTION_DESCRIPTOR_SUITE,
                                             PA_ACTION_DESCRIPTOR_SUITE_VERSION);
            PADescriptor leaked = nullptr;
            // The descriptor is made and never released, while the suite itself is released by
            // Suite.
            d->make(&leaked);
        } else if (command == "keep-suite") {
            // Acquires with no matching release.
            acquire(r->basicSuite, PA_COLOR_SPACE_SUITE, PA_COLOR_SPACE_SUITE_VERSION, nullptr);
        } else if (command == "bad-ids") {
            callWithBadIds(r, ports);
        } else if (command == "throw") {
            // Propagates out through PluginMain, which has no handler.
            throw std::runtime_error("escaped");
        }
        if (result != 0) break;
    }
    return result;
}

// True only when at least one channel is targeted and exactly three channels have a type from
// PA_CHANNEL_RED through PA_CHANNEL_BLUE.
bool findTarget(const PADocument* doc) {
    int colours = 0;
    bool targeted = false;
    for (const PAChannel* c = doc ? doc->targetCompositeChannels : nullptr; c; c = c->next) {
        targeted |= c->target != 0;
        colours += c->channelType >= PA_CHANNEL_RED && c->channelType <= PA_CHANNEL_BLUE;
    }
    return targeted && colours == 3;
}

void start(PAFilterRecord* r, int16_t* result) {
    // Records the record's inputs before anything can fail, so tests see them even when the
    // channel-ports suite is missing.
    observations.imageWidth = r->imageWidth;
    observations.imageHeight = r->imageHeight;
    observations.depth = r->depth;
    observations.tileHeight = r->outputTileHeight;
    observations.filterRect = r->filterRect;
    observations.targetFound = findTarget(r->document);
    observations.maskFound = findMask(r->document) != nullptr;
    PADescriptorParameters* block = r->descriptorParameters;
    observations.hadDescriptorBlock = block != nullptr;
    if (block) {
        observations.hadReadProcs = block->readProcs != nullptr;
        observations.hadWriteProcs = block->writeProcs != nullptr;
        observations.hadDescriptor = block->descriptor != nullptr;
        observations.playInfo = block->playInfo;
    }
    // Probes an unknown name and version 1 of the channel-ports suite, keeping only the host's
    // error codes.
    acquire(r->basicSuite, "No Such Suite", 1, &observations.unknownSuiteError);
    acquire(r->basicSuite, PA_CHANNEL_PORTS_SUITE, 1, &observations.wrongVersionError);

    Suite<PAChannelPortsSuite> ports(r->basicSuite, PA_CHANNEL_PORTS_SUITE,
                                     PA_CHANNEL_PORTS_SUITE_VERSION);
    observations.channelPortsError = ports.error();
    // Example: an error of 70000 lies outside int16_t and is reported as -1.
    if (!ports.get()) {
        // Report the failure; an error code that does not fit the result word becomes -1.
        const PAError e = ports.error();
        *result = e >= INT16_MIN && e <= INT16_MAX ? int16_t(e) : int16_t(-1);
        return;
    }
    // readParameters must precede writeParameters, which replaces the descriptor the read
    // disposed. With no text or no valid target the result is a cancel, yet the text, or its
    // absence, is still written back.
    const std::optional<std::string> text = readParameters(r);
    int16_t outcome = PA_ERR_USER_CANCELED;
    if (text && observations.targetFound) outcome = runCommands(r, ports.get(), *text);
    writeParameters(r, text);
    *result = outcome;
}

}  // namespace

// Exported so that tests loading this library can read the record after the host has called it.
extern "C" PA_EXPORT TestPluginObservations* testPluginObservations() {
    return &observations;
}

extern "C" PA_EXPORT void PluginMain(int16_t selector, void* record, intptr_t*, int16_t* result) {
    // Other selectors return at once, leaving result and the record untouched.
    if (selector != PA_SELECTOR_ABOUT && selector != PA_SELECTOR_START) return;
    // Only the call count survives the reset.
    const int64_t calls = observations.calls;
    observations = TestPluginObservations();
    observations.calls = calls + 1;
    observations.selector = selector;
    observations.menuNameFromC = testPluginMenuName();

    // About and filter records are told apart only by selector, and both supply the same three
    // fields.
    void* platformData = selector == PA_SELECTOR_ABOUT
                             ? static_cast<PAAboutRecord*>(record)->platformData
                             : static_cast<PAFilterRecord*>(record)->platformData;
    const PABasicSuite* basic = selector == PA_SELECTOR_ABOUT
                                    ? static_cast<PAAboutRecord*>(record)->basicSuite
                                    : static_cast<PAFilterRecord*>(record)->basicSuite;
    PAPluginRef plugin = selector == PA_SELECTOR_ABOUT
                             ? static_cast<PAAboutRecord*>(record)->plugin
                             : static_cast<PAFilterRecord*>(record)->plugin;
    observations.hadBasicSuite = basic != nullptr;
    PAHostWindow* window = hostWindowOf(platformData);
    observations.hadHostWindow = window != nullptr;
    // The host window is disabled for the length of the call, then enabled and activated again
    // afterwards.
    if (window) window->setEnabled(window, 0);
    // The path is read for both About and Start.
    observations.path = readPath(basic, plugin);
    if (selector == PA_SELECTOR_START) start(static_cast<PAFilterRecord*>(record), result);
    if (window) {
        window->setEnabled(window, 1);
        window->activate(window);
    }
}
