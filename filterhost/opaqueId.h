#pragma once

#include <atomic>
#include <cstdint>

namespace filterhost {

// A fresh id for something the host hands out (a buffer, a handle, a descriptor, a token). Ids
// are never reused, so a caller holding one that was given back is caught instead of reaching
// whatever was made next; and they are not addresses of anything. They are as wide as a pointer
// and set bits far above the low 32 (outside any address the processor can reach), so a caller
// that keeps an id in 32 bits gets an unknown id back instead of a working one.
inline void* newOpaqueId() {
    static_assert(sizeof(uintptr_t) >= 8, "ids use the high half of a 64-bit pointer");
    constexpr uintptr_t kHighBits = uintptr_t(0x5A17) << 48;
    static std::atomic<uintptr_t> last{0};
    return reinterpret_cast<void*>(kHighBits + uintptr_t(0x10000) + 16 * ++last);
}

}  // namespace filterhost
