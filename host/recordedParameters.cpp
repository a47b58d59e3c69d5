/*
 * Reads and records the settings text in two host places: the registry entry under the product
 * identifier and the filter record's action descriptor. Reading takes the registry first and lets
 * text from the action descriptor replace it. Writing updates the registry first and then rebuilds
 * the action descriptor. Both directions need the registry and action-descriptor suites, and they
 * stop without an error when either is missing.
 */
#include "host/recordedParameters.h"

#include "host/handleLock.h"
#include "host/hostSuite.h"
#include "host/pluginContext.h"
#include "host/productInfo.h"

namespace {

struct DescriptorSuites {
    HostSuite registry;
    HostSuite actions;
    explicit DescriptorSuites(const PABasicSuite* basic)
        : registry(basic, PA_DESCRIPTOR_REGISTRY_SUITE, PA_DESCRIPTOR_REGISTRY_SUITE_VERSION),
          actions(basic, PA_ACTION_DESCRIPTOR_SUITE, PA_ACTION_DESCRIPTOR_SUITE_VERSION) {}
    const PADescriptorRegistrySuite* reg() const {
        return registry.get<PADescriptorRegistrySuite>();
    }
    const PAActionDescriptorSuite* act() const { return actions.get<PAActionDescriptorSuite>(); }
};

// The registry's last-used text, or null.
PAHandle readRegistryText(const PAHandleProcs* handles, const DescriptorSuites& suites) {
    PADescriptor descriptor = nullptr;
    // A failed lookup or an absent entry means there is no last-used text.
    if (suites.reg()->get(productInfo().productId, &descriptor) != PA_NO_ERROR || !descriptor)
        return nullptr;
    PAHandle text = nullptr;
    int64_t length = 0;
    // An absent or empty key gives null without allocating a handle.
    if (suites.act()->getDataLength(descriptor, PA_KEY_PARAMETERS, &length) == PA_NO_ERROR &&
        length > 0) {
        text = handles->newHandle(length);
        bool read = false;
        if (text) {
            HandleLock lock(handles, text);
            read = lock.data() && suites.act()->getData(descriptor, PA_KEY_PARAMETERS, lock.data(),
                                                        length) == PA_NO_ERROR;
        }
        // Half-read bytes are no text: the place simply gives none.
        if (text && !read) {
            handles->dispose(text);
            text = nullptr;
        }
    }
    // The descriptor fetched from the registry is released on every path that obtained one.
    suites.act()->release(descriptor);
    return text;
}

void writeRegistryText(const PAHandleProcs* handles, const DescriptorSuites& suites,
                       PAHandle text) {
    PADescriptor descriptor = nullptr;
    // A null text still registers a descriptor, one with the key erased.
    if (suites.act()->make(&descriptor) != PA_NO_ERROR || !descriptor) return;
    if (text) {
        const int64_t size = handles->size(text);
        HandleLock lock(handles, text);
        if (lock.data()) suites.act()->putData(descriptor, PA_KEY_PARAMETERS, size, lock.data());
    } else {
        suites.act()->erase(descriptor, PA_KEY_PARAMETERS);
    }
    suites.reg()->registerDescriptor(productInfo().productId, descriptor, 1);
    suites.act()->release(descriptor);
}

}  // namespace

PAHandle readParameters(const PAHandleProcs* handles, PAFilterRecord* record, bool& showDialog,
                        PAHandle* lastUsed) {
    // Cleared first, so that it holds a handle only when this call hands one over.
    if (lastUsed) *lastUsed = nullptr;
    if (!handles || !record) return nullptr;
    PAHandle text = nullptr;
    try {
        DescriptorSuites suites(record->basicSuite);
        text = readRegistryText(handles, suites);
    } catch (const PAError&) {
        // When the suites are missing, the action descriptor is skipped as well, and showDialog
        // keeps its value.
        return nullptr;
    }

    PADescriptorParameters* block = record->descriptorParameters;
    if (block && block->readProcs && block->descriptor) {
        const PAKey keys[] = {PA_KEY_PARAMETERS, 0};
        if (PAReadToken token = block->readProcs->open(block->descriptor, keys)) {
            PAKey key = 0;
            PAKey type = 0;
            while (block->readProcs->nextKey(token, &key, &type)) {
                if (key != PA_KEY_PARAMETERS) continue;
                PAHandle found = nullptr;
                if (block->readProcs->getText(token, &found) != PA_NO_ERROR || !found) continue;
                // The first text that a later one replaces goes to lastUsed when the caller asks
                // for it. Every other replaced text is disposed of, so only the last text found is
                // returned.
                if (text && lastUsed && !*lastUsed)
                    *lastUsed = text;
                else if (text)
                    handles->dispose(text);
                text = found;
            }
            block->readProcs->close(token);
            // The descriptor is consumed: its handle is disposed of and cleared, so nothing reads
            // it again.
            handles->dispose(block->descriptor);
            block->descriptor = nullptr;
        }
        // This assigns rather than only clears, so a request for the dialog sets showDialog back
        // to true.
        showDialog = block->playInfo == PA_PLAY_DISPLAY_DIALOG;
    }
    return text;
}

void writeParameters(const PAHandleProcs* handles, PAFilterRecord* record, PAHandle text) {
    if (!handles || !record) return;
    try {
        DescriptorSuites suites(record->basicSuite);
        writeRegistryText(handles, suites, text);
    } catch (const PAError&) {
        return;
    }

    PADescriptorParameters* block = record->descriptorParameters;
    // The registry is written even when the record carries no write procedures.
    if (!block || !block->writeProcs) return;
    PAWriteToken token = block->writeProcs->open();
    if (!token) return;
    if (text) block->writeProcs->putText(token, PA_KEY_PARAMETERS, text);
    // The old descriptor handle is disposed of before the newly written one takes its place.
    if (block->descriptor) {
        handles->dispose(block->descriptor);
        block->descriptor = nullptr;
    }
    PAHandle written = nullptr;
    block->writeProcs->close(token, &written);
    block->descriptor = written;
    block->recordInfo = PA_RECORD_DIALOG_OPTIONAL;
}

namespace {

QByteArray handleBytes(const PAHandleProcs* handles, PAHandle text) {
    if (!text || !handles) return QByteArray();
    const int64_t size = handles->size(text);
    HandleLock lock(handles, text);
    // The size is taken before locking; a size of zero or less, or a failed lock, gives empty
    // bytes.
    if (size <= 0 || !lock.data()) return QByteArray();
    // The bytes are copied, so the result stays valid after the lock ends and after the handle is
    // disposed of.
    return QByteArray(static_cast<const char*>(lock.data()), qsizetype(size));
}

}  // namespace

QByteArray parameterBytes(const PluginContext& context) {
    return handleBytes(context.handleProcs, context.parameterText);
}

QByteArray lastUsedBytes(const PluginContext& context) {
    return handleBytes(context.handleProcs, context.lastUsedText);
}
