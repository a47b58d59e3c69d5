// Takes the green cast of fluorescent light out: a fixed quantity moves from green to blue,
// then all three channels rise by the same proportion.

#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

// Indices into records; kRecordCount also sizes the array and is the count handed to setParams.
enum Record {
    kInput = 0,
    kView = 1,
    kTemperature = 2,
    kRecordCount = 3,
};
constexpr int kViewOutput = 0;

const char* const kViewItems[] = {"Output", "Original"};

class Fluorescent : public fx::Plugin {
public:
    Fluorescent() : fx::Plugin(&fluorescentDescriptor) { define(); }
    Fluorescent(const Fluorescent& source) : fx::Plugin(source) { define(); }

    // The Original view only copies rows in render, so the module counts as active only in the
    // Output view with a non-zero temperature.
    bool isActive() const { return fx::listIndex(*this, kView) == kViewOutput && amount() != 0.0; }
    // The temperature slider runs 0..20, so the amount is a fraction from 0 to 0.2.
    double amount() const { return fx::rangeValue(*this, kTemperature) / 100.0; }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define() {
        addFlags(0xa);
        records[kInput].initInput("background", "Background");
        records[kView].initList("view", "View", kViewItems, 2, kViewOutput);
        records[kTemperature].initRange("temperature", "Temperature", 0, 20, 0, 1);
        records[kTemperature].addFlags(0x10000);
        setParams(records, kRecordCount);
    }
};

template <class T, int Full>
void correct(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src, fx::PixelBuffer& dst,
             const fx::Rect& r, double x) {
    const float xf = float(x);
    const int a = int(x * Full);
    // Only the top is clamped. Green is floored at zero and x is never negative, so no sum can go
    // below zero.
    const auto limit = [](int v) { return T(v > Full ? Full : v); };
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
            T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
            for (int i = r.left; i < r.right; ++i, s += 4, d += 4) {
                // Green stops at zero, but channel 0 still gains the whole a.
                int g = s[1] - a;
                if (g < 0) g = 0;
                const int b = s[0] + a, red = s[2];
                d[0] = limit(b + int(xf * float(b)));
                d[1] = limit(g + int(xf * float(g)));
                d[2] = limit(red + int(xf * float(red)));
                d[3] = s[3];
            }
        }
    });
}

void Fluorescent::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    // If no source is ready, nothing is written.
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    if (fx::listIndex(*this, kView) != kViewOutput) {
        copyRows(request, *dst, *src, r);
        return;
    }
    // 8-bit buffers use 255 as full scale and 16-bit buffers use 32768.
    if (dst->bytesPerChannel == 1)
        correct<uint8_t, 255>(request, *src, *dst, r, amount());
    else if (dst->bytesPerChannel == 2)
        correct<uint16_t, 32768>(request, *src, *dst, r, amount());
}

const char* name() {
    return "Vexo Fluorescent";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Removes greenish tone caused by photographing under fluorescent lights.";
}

}  // namespace

const fx::PluginDescriptor fluorescentDescriptor =
    fx::module::describe<Fluorescent>(name, category, description);
