#pragma once

// One host suite, acquired by name and version through the basic suite for the holder's life.

#include <cstdint>

#include "pluginapi/pluginapi.h"

class HostSuite {
public:
    // Throws PAError: PA_ERR_NOT_IMPLEMENTED without a basic suite, else the host's error.
    HostSuite(const PABasicSuite* basic, const char* name, int32_t version);
    ~HostSuite();
    HostSuite(const HostSuite&) = delete;
    HostSuite& operator=(const HostSuite&) = delete;

    template <class T>
    const T* get() const {
        return static_cast<const T*>(suite_);
    }

private:
    const PABasicSuite* basic_;
    const char* name_;
    int32_t version_;
    const void* suite_ = nullptr;
};
