#include "host/hostSuite.h"

HostSuite::HostSuite(const PABasicSuite* basic, const char* name, int32_t version)
    : basic_(basic), name_(name), version_(version) {
    if (!basic_) throw PAError(PA_ERR_NOT_IMPLEMENTED);
    const PAError error = basic_->acquireSuite(name_, version_, &suite_);
    if (error != PA_NO_ERROR) throw PAError(error);
    if (!suite_) {
        // Acquired without a table: give it back, as there is nothing to use.
        basic_->releaseSuite(name_, version_);
        throw PAError(PA_ERR_SUITE_NOT_FOUND);
    }
}

HostSuite::~HostSuite() {
    if (basic_) basic_->releaseSuite(name_, version_);
}
