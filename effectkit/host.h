#pragma once

// What an effect module may ask of the program around it.

#include <cstddef>

namespace fx {

class Host {
public:
    // Size of the buffer that imagePath writes, terminator included.
    static constexpr size_t kPathCapacity = 1024;

    // The process-wide host, or null when none exists (a module's own tests, say).
    static Host* instance();

    // The path of an image file an effect reads. `library` names the effect's category,
    // `folder` a folder of the shipped images; with both null, `file` is a path of the user's
    // and comes back unchanged. Any of the three may be null. `out` receives at most
    // kPathCapacity - 1 bytes of UTF-8 and is always terminated.
    virtual void imagePath(const char* library, const char* folder, const char* file,
                           char* out) = 0;

protected:
    // The newest host becomes the instance.
    Host();
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

}  // namespace fx
