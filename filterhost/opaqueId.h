#pragma once

#include <atomic>
#include <cstdint>

namespace filterhost {

// A fresh id for something the host hands out (a buffer, a handle, a descriptor, a token). Ids
// are never reused, so a caller holding one that was given back is caught instead of reaching
// whatever was made next; and they are not addresses of anything.
inline void* newOpaqueId() {
    static std::atomic<uintptr_t> last{0};
    return reinterpret_cast<void*>(uintptr_t(0x10000) + 16 * ++last);
}

}  // namespace filterhost
