#pragma once

namespace fx {

// Whether this processor runs the AVX2 builds of the inner loops; found once.
inline bool cpuHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool available = [] {
        __builtin_cpu_init();  // may be asked before static constructors ran
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

}  // namespace fx
