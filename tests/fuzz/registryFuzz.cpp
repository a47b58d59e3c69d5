// filterhost's registry file (the last-used settings): parsed, written, and what was written
// parses to the same bytes again.

#include <cstdlib>
#include <vector>

#include "filterhost/descriptor.h"
#include "filterhost/hostError.h"

namespace fh = filterhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fh::Registry registry;
    try {
        registry = fh::Registry::parse(std::vector<uint8_t>(data, data + size), "registry");
    } catch (const fh::HostError&) {
        return 0;
    }
    const std::vector<uint8_t> written = registry.serialize();
    if (fh::Registry::parse(written, "written").serialize() != written) std::abort();
    return 0;
}
