// A low-contrast lens filter: light from the highlights spreads into the darker areas around
// them, and the shadows are lifted. A luminance matte picks the highlights; the matte is blurred
// (the spread), and the ring where the blurred and the sharp matte differ carries a blurred copy
// of the picture that is screened back onto it. A fixed tone curve lifts the shadows.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "effectkit/blurFilter.h"
#include "effectkit/colorKernels.h"
#include "effectkit/lights.h"
#include "effectkit/lut.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/toneCurve.h"
#include "effects/modules.h"
#include "effects/softRecords.h"
#include "fx/levelTables.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kContrastGroup = 2,
    kLightBrightness = 3,
    kLightSpread = 4,
    kShadowBrightness = 5,
    kContrastEnd = 6,
    kMatteGroup = 7,
    kMattePosition = 8,
    kMatteRange = 9,
    kMatteBlur = 10,
    kMatteEnd = 11,
    kRecordCount = 12,
};
enum View { kViewOutput = 0, kViewSelection = 1, kViewSpread = 2, kViewOriginal = 3 };
constexpr TonalMatte kMatte{kMattePosition};
constexpr uint32_t kGroupMark = 0x200;
constexpr uint32_t kModuleMark = 0x4000;

const char* const kViewItems[] = {"Output", "Selection", "Spread", "Original"};

// The shadow-lift curve's tables, built once per process.
const Lut8& liftBase8() {
    static const Lut8 table = [] {
        Lut8 t;
        t.fromCurve(lowContrastCurve());
        return t;
    }();
    return table;
}
const Lut16& liftBase16() {
    static const std::unique_ptr<Lut16> table = [] {
        auto t = std::make_unique<Lut16>();
        t->fromCurve(lowContrastCurve());
        return t;
    }();
    return *table;
}

class LowContrast : public fx::Plugin {
public:
    LowContrast() : fx::Plugin(&lowContrastDescriptor) { define(); }
    // A clone has the module's defaults.
    LowContrast(const LowContrast& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return true; }
    void render(fx::Plugin::RenderInfo& request);
    // The matte, then the spread blur of the matte, then the same blur of the ringed picture.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        const fx::Reach spread = spreadReach(request);
        kMatte.reach(*this, request).then(spread).then(spread).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void spreadRadii(const fx::Plugin::RenderInfo& request, float& x, float& y) const {
        const double s = fx::rangeValue(*this, kLightSpread);
        x = request.scaleX(s);
        y = request.scaleY(s);
    }
    fx::Reach spreadReach(const fx::Plugin::RenderInfo& request) const {
        float x, y;
        spreadRadii(request, x, y);
        return fx::Reach().blur(x, y, false, request.intParam0);
    }
};

void LowContrast::define() {
    addFlags(0x8);
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 4, kViewOutput);
    records[kContrastGroup].initGroup("contrast", "Contrast", true);
    records[kContrastGroup].addFlags(kGroupMark);
    records[kLightBrightness].initRange("lightBrightness", "Light Brightness", 0, 800, 100, 1);
    records[kLightSpread].initRange("lightSpread", "Light Spread", 0, 300, 200, 1);
    records[kShadowBrightness].initRange("shadowBrightness", "Shadow Brightness", 0, 30, 5, 1);
    records[kContrastEnd].initGroupEnd();
    records[kContrastEnd].addFlags(kGroupMark);
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMatteGroup].addFlags(kGroupMark);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, 100, 1);
    records[kMattePosition].addFlags(kModuleMark);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 80, 1);
    records[kMatteRange].addFlags(kModuleMark);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    records[kMatteEnd].initGroupEnd();
    records[kMatteEnd].addFlags(kGroupMark);
    setParams(records, kRecordCount);
}

// table[i] = min(full, i + k base[i] / full), k = trunc(s full), on the colour channels.
// False when the render was stopped.
template <class Lut, int Full>
bool liftShadows(fx::Plugin::RenderInfo& request, fx::PixelBuffer& image, const fx::Rect& rect,
                 const Lut& base, double s) {
    const int64_t k = fx::saturateInt(s * Full);
    using Entry = std::remove_reference_t<decltype(base.entries[0])>;
    auto table = std::make_unique<Lut>();
    for (int i = 0; i <= Full; ++i)
        table->entries[i] = Entry(std::min<int64_t>(Full, i + k * base.entries[i] / Full));
    return renderRows(request, rect, [&](int top, int bottom) {
        const fx::Rect rows{top, rect.left, bottom, rect.right};
        if constexpr (Full == 255)
            applyLut8(image, *table, rows);
        else
            applyLut16(image, *table, rows);
    });
}

// Where the blurred matte b and the sharp matte m differ: m + b - 2 m b / full.
template <int Full>
int64_t ring(int64_t m, int64_t b) {
    m = std::min<int64_t>(m, Full), b = std::min<int64_t>(b, Full);
    if constexpr (Full == 255)
        return std::clamp<int64_t>(b + m - 2 * m * b / 255, 0, 255);
    else
        return std::clamp<int64_t>(b + m - (m * b / 32768) * 2, 0, 32768);
}

// The Spread view: the matte becomes the ring.
template <class T, int Full>
void spreadRing(fx::PixelBuffer& matte, const fx::PixelBuffer& blurred, const fx::Rect& rect) {
    fx::forEachRowBand(rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* m = reinterpret_cast<T*>(matte.scanLine(y));
            const T* b = reinterpret_cast<const T*>(blurred.scanLine(y));
            for (int x = rect.left; x < rect.right; ++x) m[x] = T(ring<Full>(m[x], b[x]));
        }
    });
}

// The picture's colours weighted by the ring (channel x d / full) over rect, into `image`, a
// buffer of the picture's format that gets the picture's own pixels everywhere else: one pass
// where a copy and a pass over it would take two.
template <class T, int Full>
bool maskBySpread(fx::Plugin::RenderInfo& request, fx::PixelBuffer& image,
                  const fx::PixelBuffer& picture, const fx::PixelBuffer& matte,
                  const fx::PixelBuffer& blurred, const fx::Rect& rect) {
    const size_t bytes = picture.pixelRowBytes();
    return renderRows(request, image.bounds, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            std::memcpy(image.scanLine(y), picture.scanLine(y), bytes);
            if (y < rect.top || y >= rect.bottom) continue;
            T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * rect.left;
            const T* m = reinterpret_cast<const T*>(matte.scanLine(y));
            const T* b = reinterpret_cast<const T*>(blurred.scanLine(y));
            for (int x = rect.left; x < rect.right; ++x, p += 4) {
                const int64_t d = ring<Full>(m[x], b[x]);
                for (int c = 0; c < 3; ++c) p[c] = T(std::min<int64_t>(p[c], Full) * d / Full);
            }
        }
    });
}

// maskBySpread for an 8-bit picture and matte taken to the 16-bit scale, rounded: the weighted
// colours and the widened fourth channel, made row by row as the light's blur reads them,
// without widened copies.
class RingedRows final : public fx::BlurFilter::RowSource {
public:
    RingedRows(const fx::PixelBuffer& image, const fx::PixelBuffer& matte,
               const fx::PixelBuffer& blurred)
        : image_(image), matte_(matte), blurred_(blurred) {}

    void row(int y, int x, int n, uint16_t* o) const override {
        const uint16_t* wide = fx::widenedLevels();
        const uint8_t* p = image_.pixelAddress(x, y);
        const uint8_t* m = matte_.scanLine(y) + x;
        const uint16_t* b = reinterpret_cast<const uint16_t*>(blurred_.scanLine(y)) + x;
        for (int i = 0; i < n; ++i, p += 4, o += 4) {
            const int64_t d = ring<32768>(wide[m[i]], b[i]);
            for (int c = 0; c < 3; ++c)
                o[c] = uint16_t(std::min<int64_t>(wide[p[c]], 32768) * d / 32768);
            o[3] = wide[p[3]];
        }
    }

private:
    const fx::PixelBuffer& image_;
    const fx::PixelBuffer& matte_;
    const fx::PixelBuffer& blurred_;
};

// The light screened onto the picture at a brightness (1.0 = one screen pass).
template <class T, class Screen>
void screenLightImage(fx::Plugin::RenderInfo& request, fx::PixelBuffer& image,
                      const fx::PixelBuffer& light, const fx::Rect& rect, float brightness) {
    static const double white[3] = {1.0, 1.0, 1.0};
    const Screen screen(white, brightness);
    renderRows(request, rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * rect.left;
            const T* l = reinterpret_cast<const T*>(light.scanLine(y)) + 4 * rect.left;
            for (int x = rect.left; x < rect.right; ++x, p += 4, l += 4)
                screen.apply(p, p, l, nullptr);
        }
    });
}

void LowContrast::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int bytes = dst.bytesPerChannel;
    const int view = fx::listIndex(*this, kView);
    if (view == kViewOriginal || (bytes != 1 && bytes != 2)) {
        dst.copyRect(src, r);
        return;
    }
    const bool eight = bytes == 1;

    const fx::PixelBufferPtr m = kMatte.render(*this, src, r, request);
    if (view == kViewSelection) {
        fx::showGreyView(*m, dst, r);
        return;
    }

    if (view != kViewSpread) {
        if (!copyRows(request, dst, src, r)) return;
        const double s = fx::rangeValue(*this, kShadowBrightness) / 100.0;
        if (s > 0) {
            const bool done = eight ? liftShadows<Lut8, 255>(request, dst, r, liftBase8(), s)
                                    : liftShadows<Lut16, 32768>(request, dst, r, liftBase16(), s);
            if (!done) return;
        }
    }

    const float light = fx::rangeValueF(*this, kLightBrightness) / 100.0f;
    if (!(light > 0) && view != kViewSpread) return;
    float x, y;
    spreadRadii(request, x, y);
    BlurFilter blur(&request);
    blur.setIterations(request.intParam0);
    blur.setRadius(x, y);
    // The blurred matte at the picture's depth: what the Spread view shows and what a 16-bit
    // picture's ring is made of (an 8-bit picture's light has a 16-bit one of its own).
    fx::PixelBufferPtr b;
    if (view == kViewSpread || !eight) {
        b = cloneRows(request, *m);
        if (!b) return;
        blur.blur(*b, r);
        if (blur.cancelled()) return;
    }

    if (view == kViewSpread) {
        if (eight)
            spreadRing<uint8_t, 255>(*m, *b, r);
        else
            spreadRing<uint16_t, 32768>(*m, *b, r);
        fx::showGreyView(*m, dst, r);
        return;
    }

    if (!eight) {
        const fx::PixelBufferPtr c(
            new fx::PixelBuffer(dst.width, dst.height, 4, 2, dst.stride, nullptr));
        if (!maskBySpread<uint16_t, 32768>(request, *c, dst, *m, *b, r)) return;
        blur.blur(*c, r);
        if (blur.cancelled()) return;
        screenLightImage<uint16_t, ScreenLight16>(request, dst, *c, r, light);
        return;
    }
    // An 8-bit picture's light is made at 16-bit precision and reduced to 8 bits once: the two
    // blurs' truncated passes, weighted by the ring and screened at up to several times, would
    // leave it visibly darker than a 16-bit picture's.
    const fx::PixelBufferPtr b16(new fx::PixelBuffer(m->width, m->height, 1, 2));
    blur.blurWide(r, m.get(), b16.get(), nullptr);
    if (blur.cancelled()) return;
    const fx::PixelBufferPtr c(new fx::PixelBuffer(dst.width, dst.height, 4, 1));
    blur.blurWide(r, RingedRows(dst, *m, *b16), dst, nullptr, c.get());
    if (blur.cancelled()) return;
    screenLightImage<uint8_t, ScreenLight8>(request, dst, *c, r, light);
}

const char* name() {
    return "Vexo Low Contrast";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
           "highlights.";
}

}  // namespace

const fx::PluginDescriptor lowContrastDescriptor =
    fx::module::describe<LowContrast>(name, category, description);
