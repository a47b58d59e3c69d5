#pragma once

// Pictures and helpers shared by the blur tests.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "fx/blurFilter.h"
#include "fx/blurKernels.h"
#include "fx/pixelBuffer.h"
#include "fx/threadPool.h"
#include "tests/fx/blurReference.h"
#include "tests/support/poolSize.h"

namespace vblur {

// Random samples over the whole range of the format (0..255, 0..32768, 0..1).
inline fx::PixelBufferPtr randomPicture(int w, int h, int channels, int bytes, uint32_t seed) {
    fx::PixelBufferPtr p(new fx::PixelBuffer(w, h, channels, bytes));
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p->scanLine(y);
        for (int i = 0; i < w * channels; ++i) {
            if (bytes == 1) {
                row[i] = uint8_t(rng() % 256);
            } else if (bytes == 2) {
                const uint16_t v = uint16_t(rng() % 32769);
                std::memcpy(row + 2 * i, &v, 2);
            } else {
                const float v = float(rng() % 100001) / 100000.0f;
                std::memcpy(row + 4 * i, &v, 4);
            }
        }
    }
    return p;
}

inline fx::PixelBufferPtr constantPicture(int w, int h, int channels, int bytes, double value) {
    fx::PixelBufferPtr p(new fx::PixelBuffer(w, h, channels, bytes));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * channels; ++i) {
            uint8_t* s = p->scanLine(y) + i * bytes;
            if (bytes == 1) *s = uint8_t(value);
            if (bytes == 2) {
                const uint16_t v = uint16_t(value);
                std::memcpy(s, &v, 2);
            }
            if (bytes == 4) {
                const float v = float(value);
                std::memcpy(s, &v, 4);
            }
        }
    return p;
}

// Bit for bit, floats included; an empty string when equal.
inline std::string difference(const fx::PixelBuffer& a, const fx::PixelBuffer& b) {
    if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel)
        return "formats differ";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.pixelAddress(x, y), b.pixelAddress(x, y), size_t(a.bytesPerPixel)) !=
                0)
                return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

// After a stopped pass every line (a row of a horizontal pass, a column of a vertical one) of
// `out` is that line as the pass found it (`before`) or as it leaves it (`after`): a stop ends
// each band at a line's end, and the bands that had not reached a line leave it as it was.
// An empty string when that holds.
inline std::string wholeLines(const fx::PixelBuffer& out, const fx::PixelBuffer& before,
                              const fx::PixelBuffer& after, bool vertical) {
    const int lines = vertical ? out.width : out.height;
    const int length = vertical ? out.height : out.width;
    auto same = [&](const fx::PixelBuffer& other, int line) {
        for (int i = 0; i < length; ++i) {
            const int x = vertical ? line : i, y = vertical ? i : line;
            if (std::memcmp(out.pixelAddress(x, y), other.pixelAddress(x, y),
                            size_t(out.bytesPerPixel)) != 0)
                return false;
        }
        return true;
    };
    for (int line = 0; line < lines; ++line)
        if (!same(before, line) && !same(after, line))
            return std::string(vertical ? "column " : "row ") + std::to_string(line) +
                   " is neither as before nor as after the pass";
    return "";
}

using vtest::PoolSize;

// Runs the portable inner loops for a scope.
class PortableKernels {
public:
    explicit PortableKernels(bool on) { fx::blurkernels::forcePortable(on); }
    ~PortableKernels() { fx::blurkernels::forcePortable(false); }
    PortableKernels(const PortableKernels&) = delete;
    PortableKernels& operator=(const PortableKernels&) = delete;
};

// A blur as users configure it: the given radius (tripled by the filter in Gaussian mode).
struct Setting {
    bool gaussian;
    float x, y;
    int iterations;

    void apply(fx::BlurFilter& f) const {
        f.setGaussian(gaussian ? 1 : 0);
        f.setIterations(iterations);
        f.setRadius(x, y);
    }
    vref::BlurSettings stored() const {
        const double k = gaussian ? 3.0 : 1.0;
        return vref::BlurSettings{gaussian, float(x * k), float(y * k), iterations};
    }
};

// Records the progress calls the caller's callbacks get and stops after the n-th.
class RecordingCallbacks : public fx::BlurFilter::Callbacks {
public:
    explicit RecordingCallbacks(int stopAfter = -1) : stopAfter_(stopAfter) {}
    bool progress(int done, int total) override {
        ++calls;
        if (std::this_thread::get_id() != owner) ++foreignCalls;
        if (done < 0 || done >= total || total != 100) ++badValues;
        if (done < lastDone) ++backwards;
        lastDone = done;
        return stopAfter_ >= 0 && calls >= stopAfter_;
    }
    int calls = 0;
    int foreignCalls = 0;
    int badValues = 0;
    int backwards = 0;
    int lastDone = 0;
    std::thread::id owner = std::this_thread::get_id();

private:
    int stopAfter_;
};

}  // namespace vblur
