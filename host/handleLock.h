/*
 * Locks a host handle for a scope and unlocks it at the end. data() is null for a null handle or a
 * failed lock, and then nothing is unlocked. Copying is deleted so the unlock happens once.
 */
#pragma once

#include "pluginapi/pluginapi.h"

// Locks a host handle for the length of a scope.
class HandleLock {
public:
    HandleLock(const PAHandleProcs* handles, PAHandle handle)
        : handles_(handles), handle_(handle), data_(handle ? handles->lock(handle) : nullptr) {}
    ~HandleLock() {
        if (data_) handles_->unlock(handle_);
    }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;
    void* data() const { return data_; }

private:
    const PAHandleProcs* handles_;
    PAHandle handle_;
    void* data_;
};
