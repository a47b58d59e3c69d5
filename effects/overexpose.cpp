// The flare of a film camera starting or stopping: a blurred copy of the picture is added onto it
// with an intensity, and the result is washed towards white by an amount that grows along a
// quarter sine wave, reaching pure white at the full amount.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effectkit/blurFilter.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "effects/softRecords.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kAmount = 2,
    kIntensity = 3,
    kBlurX = 4,  // blurX, blurY and gang form a ganged pair
    kBlurY = 5,
    kGang = 6,
    kRecordCount = 7,
};
constexpr GangedBlur kBlur{kBlurX};
constexpr int kViewOriginal = 1;
constexpr uint32_t kModuleMark = 0x4000;
// A quarter turn as the wash has always used it: slightly below pi / 2.
constexpr double kQuarter = 1.57079632675;

const char* const kViewItems[] = {"Output", "Original"};

class Overexpose : public fx::Plugin {
public:
    Overexpose() : fx::Plugin(&overexposeDescriptor) {
        addFlags(0x8);
        define();
    }
    // A clone has the module's defaults.
    Overexpose(const Overexpose& source) : fx::Plugin(source) { define(); }

    bool isActive() const {
        return fx::listIndex(*this, kView) != kViewOriginal && fx::rangeValue(*this, kAmount) > 0;
    }
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index) { return kBlur.parameterChanged(*this, index); }
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        kBlur.reach(*this, request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
};

void Overexpose::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 2, 0);
    records[kAmount].initRange("amount", "Amount", 0, 100, 0, 1);
    records[kAmount].addFlags(kModuleMark);
    records[kIntensity].initRange("intensity", "Intensity", 0, 1000, 1000, 1);
    records[kIntensity].addFlags(kModuleMark);
    records[kBlurX].initRange("blurX", "Horizontal Blur", 0, 300, 100, 1);
    records[kBlurX].addFlags(fx::ParamNotify);
    records[kBlurY].initRange("blurY", "Veritcal Blur", 0, 300, 100, 1);
    records[kBlurY].setEnabled(false);  // the gang starts on
    records[kGang].initToggle("gang", "Gang Blur", true);
    records[kGang].addFlags(fx::ParamNotify);
    setParams(records, kRecordCount);
}

// Every colour channel of rect: v = min(full, int(gain x glow + v)), then washed towards white
// by the weight w (0..full): (w full + v (full - w)) / full. The fourth channel stays.
// False when the render was stopped.
template <class T, int Full>
bool expose(fx::Plugin::RenderInfo& request, fx::PixelBuffer& dst, const fx::PixelBuffer& glow,
            const fx::Rect& rect, double gain, int64_t w) {
    return renderRows(request, rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * rect.left;
            const T* g = reinterpret_cast<const T*>(glow.scanLine(y)) + 4 * rect.left;
            for (int x = rect.left; x < rect.right; ++x, d += 4, g += 4)
                for (int c = 0; c < 3; ++c) {
                    int64_t v = std::min<int64_t>(Full, fx::saturateInt(gain * g[c] + d[c]));
                    if (w != 0) v = (w * Full + v * (Full - w)) / Full;
                    d[c] = T(v);
                }
        }
    });
}

void Overexpose::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBufferPtr& src = in.source;
    const fx::Rect r = in.rect;
    const int bytes = dst.bytesPerChannel;
    if (!copyRows(request, dst, *src, r)) return;
    if (fx::listIndex(*this, kView) == kViewOriginal || (bytes != 1 && bytes != 2)) return;

    // Held to 0..1: a stored amount above 100 must not wrap the integer weight of the wash.
    const double a = fx::clampUnit(fx::rangeValue(*this, kAmount) / 100.0);
    const double gain = fx::rangeValue(*this, kIntensity) / 100.0 * a;
    const double white = std::sin(a * kQuarter - kQuarter) + 1.0;
    float x, y;
    kBlur.radii(*this, request, x, y);

    fx::PixelBufferPtr glow = src;
    if (x > 0 || y > 0) {
        BlurFilter blur(&request);
        blur.setIterations(request.intParam0);
        blur.setRadius(x, y);
        if (bytes == 1) {
            // An 8-bit picture's flare is blurred at 16-bit precision and rounded to 8 bits once:
            // the intensity multiplies whatever the truncated 8-bit passes would lose.
            glow = new fx::PixelBuffer(src->width, src->height, 4, 1);
            blur.blurWide(glow->bounds, src.get(), nullptr, glow.get());
            if (blur.cancelled()) return;
        } else {
            glow = cloneRows(request, *src);
            if (!glow) return;
            blur.blur(*glow, glow->bounds);
            if (blur.cancelled()) return;
        }
    }
    if (request.isCanceled()) return;  // the destination keeps the copy of the input
    const int full = bytes == 1 ? 255 : 32768;
    const int64_t w = std::clamp<int64_t>(fx::saturateInt(white * full), 0, full);
    if (bytes == 1)
        expose<uint8_t, 255>(request, dst, *glow, r, gain, w);
    else
        expose<uint16_t, 32768>(request, dst, *glow, r, gain, w);
}

const char* name() {
    return "Vexo Overexpose";
}
const char* category() {
    return "Carrowin Vexo v1 Film Lab";
}
const char* description() {
    return "Simulates the overexposure that occurs when a film camera starts or stops.";
}

}  // namespace

const fx::PluginDescriptor overexposeDescriptor =
    fx::module::describe<Overexpose>(name, category, description);
