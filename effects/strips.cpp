// The two- and three-strip colour processes: the picture is split into three dye records
// ("strips") for red, green and blue, each record softened by its own blur, the picture printed
// back through the records, mixed with the original by an opacity and finished with a master
// colour correction. Two Strip prints green and blue from one record pair, so its green and
// blue come out equal.

#include <algorithm>
#include <cstdint>

#include "effectkit/blurFilter.h"
#include "effectkit/colorCorrector.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

// Each strip s has two adjacent records: intensity at 4 + 2s and smooth at 5 + 2s. That puts red
// at 4/5, green at 6/7 and blue at 8/9, which is why kStripsEnd is 10.
enum Record {
    kInput = 0,
    kView = 1,
    kOpacity = 2,
    kStripsGroup = 3,
    kRedIntensity = 4,  // intensity and smooth of red, green, blue in turn
    kRedSmooth = 5,
    kStripsEnd = 10,
    kCorrectGroup = 11,
    kHue = 12,
    kSaturation = 13,
    kBrightness = 14,
    kContrast = 15,
    kGamma = 16,
    kRed = 17,
    kGreen = 18,
    kBlue = 19,
    kCorrectEnd = 20,
    kRecordCount = 21,
};
// The Red, Green and Blue views are 1 to 3, so view - kViewRed picks the strip index in render.
enum View { kViewOutput = 0, kViewRed = 1, kViewGreen = 2, kViewBlue = 3, kViewOriginal = 4 };
constexpr uint32_t kChannelColour[3] = {0x100, 0x200, 0x400};
constexpr uint32_t kHueSlider = 0x8000;

const char* const kViewItems[] = {"Output", "Red", "Green", "Blue", "Original"};

// For example, strip 2 (blue) gives 4 + 4 = 8, and smoothRecord(2) gives 9.
int intensityRecord(int strip) {
    return kRedIntensity + 2 * strip;
}
int smoothRecord(int strip) {
    return kRedSmooth + 2 * strip;
}

// One strip level from the excess e of its colour over the other two: the inverted excess,
// darkened and stretched by the intensity level c (below full scale).
template <int64_t Full>
inline int64_t stripLevel(int64_t e, int64_t c) {
    // Any excess at or above Full - c is black. Otherwise Full - e - c is non-negative and Full -
    // c is positive, since c stays below Full. Example at 8 bits with c = 51: e = 0 gives 204 *
    // 255 / 204 = 255, and e = 102 gives 102 * 255 / 204 = 127.
    if (Full - e < c) return 0;
    if constexpr (Full == 255)
        return (255 - e - c) * 255 / (255 - c);
    else
        return ((Full - e - c) << 15) / (Full - c);
}

// Pixels are read in B, G, R, A order. Each strip stores, per pixel, the inverted excess of its
// colour over the mean of the other two, clamped to [0, Full]. Example at 8 bits with c = 0: pure
// red (255, 0, 0) gives a red excess of 255, so the red strip is 0, while green and blue have
// negative excess, so their strips are 255.
template <class T, int64_t Full>
void separate(const fx::PixelBuffer& src, fx::PixelBuffer* const strips[3], const fx::Rect& r,
              const int64_t c[3], fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* p = reinterpret_cast<const T*>(src.scanLine(y));
                T* out[3];
                for (int s = 0; s < 3; ++s) out[s] = reinterpret_cast<T*>(strips[s]->scanLine(y));
                for (int x = r.left; x < r.right; ++x) {
                    // Channels are clamped to Full first, so 16-bit values above 32768 cannot push
                    // the excess past the scale the strips use.
                    const int64_t B = std::min<int64_t>(p[4 * x], Full),
                                  G = std::min<int64_t>(p[4 * x + 1], Full),
                                  R = std::min<int64_t>(p[4 * x + 2], Full);
                    const int64_t excess[3] = {R - ((G + B) >> 1), G - ((B + R) >> 1),
                                               B - ((G + R) >> 1)};
                    for (int s = 0; s < 3; ++s)
                        out[s][x] =
                            T(stripLevel<Full>(std::clamp<int64_t>(excess[s], 0, Full), c[s]));
                }
            }
        },
        callbacks);
}

// Each output channel is the source channel scaled by the two strips of the other colours. Red
// goes through the green and blue strips, and so on. Alpha is copied unchanged from the source.
template <class T, int64_t Full>
void recombine(const fx::PixelBuffer& src, fx::PixelBuffer& dst,
               const fx::PixelBuffer* const strips[3], const fx::Rect& r, bool twoStrip,
               fx::BlurFilter::Callbacks* callbacks) {
    // At 8 bits, v = 200 through a = 255 and b = 128 gives 200 * 128 / 255 = 100. At 16 bits, each
    // factor is in 1/32768 units and removed by a shift of 15.
    const auto print = [](int64_t v, int64_t a, int64_t b) {
        if constexpr (Full == 255)
            return (v * a / 255) * b / 255;
        else
            return b * ((a * v) >> 15) >> 15;
    };
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* p = reinterpret_cast<const T*>(src.scanLine(y));
                T* q = reinterpret_cast<T*>(dst.scanLine(y));
                const T* sr = reinterpret_cast<const T*>(strips[0]->scanLine(y));
                const T* sg = reinterpret_cast<const T*>(strips[1]->scanLine(y));
                const T* sb = reinterpret_cast<const T*>(strips[2]->scanLine(y));
                for (int x = r.left; x < r.right; ++x) {
                    const int64_t B = std::min<int64_t>(p[4 * x], Full),
                                  G = std::min<int64_t>(p[4 * x + 1], Full),
                                  R = std::min<int64_t>(p[4 * x + 2], Full);
                    const int64_t red = print(R, sg[x], sb[x]);
                    const int64_t green = print(G, sr[x], sb[x]);
                    // Two Strip copies the green result into blue instead of printing blue through
                    // the red and green strips.
                    const int64_t blue = twoStrip ? green : print(B, sr[x], sg[x]);
                    q[4 * x] = T(blue), q[4 * x + 1] = T(green), q[4 * x + 2] = T(red);
                    q[4 * x + 3] = p[4 * x + 3];
                }
            }
        },
        callbacks);
}

class Strips : public fx::Plugin {
public:
    Strips(const fx::PluginDescriptor* descriptor, bool twoStrip)
        : fx::Plugin(descriptor), twoStrip_(twoStrip) {
        addFlags(8);
        define();
    }
    // A clone carries the module's defaults, a fresh blur and a fresh corrector.
    Strips(const Strips& source) : fx::Plugin(source), twoStrip_(source.twoStrip_) { define(); }

    // Original is inactive, and Output is active only with opacity above 0. The strip views are
    // always active.
    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kViewOriginal) return false;
        return view != kViewOutput || fx::rangeValue(*this, kOpacity) > 0;
    }
    // prepare configures the corrector early. render configures it again.
    void prepare(fx::Plugin::RenderInfo& request) { configure(request); }
    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void configure(const fx::Plugin::RenderInfo& request);
    // The largest of the three strips' blurs; they run side by side, not one after another.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const;
    // Blurs each strip by its smooth value; false when the blur was cancelled.
    bool smooth(fx::Plugin::RenderInfo& request, fx::PixelBuffer* const strips[3],
                const fx::Rect& r);
    void correct(fx::PixelBuffer& image, const fx::Rect& r,
                 fx::BlurFilter::Callbacks* callbacks) const;

    // Set by the subclass. It makes blue equal green in recombine and changes the Blue correction
    // default to -10.
    bool twoStrip_;
    // One filter serves all three strips. smooth resets its radius before each blur.
    BlurFilter blur_;
    ColorCorrector corrector_;
};

void Strips::define() {
    static const char* const intensityKeys[3] = {"redI", "grnI", "bluI"};
    static const char* const intensityLabels[3] = {"Red Intensity", "Green Intensity",
                                                   "Blue Intensity"};
    static const char* const smoothKeys[3] = {"redS", "grnS", "bluS"};
    static const char* const smoothLabels[3] = {"Red Smooth", "Green Smooth", "Blue Smooth"};
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 5, kViewOutput);
    records[kOpacity].initRange("opacity", "Opacity", 0, 100, 100, 1);
    records[kStripsGroup].initGroup("strips", "Strips", true);
    for (int s = 0; s < 3; ++s) {
        fx::ParamRecord& intensity = records[intensityRecord(s)];
        intensity.initRange(intensityKeys[s], intensityLabels[s], 0, 90, 0, 1);
        intensity.addFlags(kChannelColour[s]);
        fx::ParamRecord& smooth = records[smoothRecord(s)];
        smooth.initRange(smoothKeys[s], smoothLabels[s], 0, 50, 3, 1);
        smooth.addFlags(kChannelColour[s]);
    }
    records[kStripsEnd].initGroupEnd();
    records[kCorrectGroup].initGroup("colorCorrect", "Color Correct", true);
    records[kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    records[kHue].addFlags(kHueSlider);
    records[kSaturation].initRange("sat", "Saturation", -100, 100, 0, 1);
    records[kBrightness].initRange("bri", "Brightness", -100, 100, 0, 1);
    records[kContrast].initRange("con", "Contrast", -100, 100, 0, 1);
    records[kGamma].initRange("gam", "Gamma", -100, 100, 0, 1);
    records[kRed].initRange("red", "Red", -100, 100, 0, 1);
    records[kRed].addFlags(kChannelColour[0]);
    records[kGreen].initRange("grn", "Green", -100, 100, 0, 1);
    records[kGreen].addFlags(kChannelColour[1]);
    records[kBlue].initRange("blu", "Blue", -100, 100, twoStrip_ ? -10 : 0, 1);
    records[kBlue].addFlags(kChannelColour[2]);
    records[kCorrectEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

void Strips::configure(const fx::Plugin::RenderInfo& request) {
    // Depth comes from the request. Hue and saturation are passed in their record units, and every
    // other value is divided by 100.
    corrector_.setDepth(request.bytesPerChannel);
    corrector_.setMaster(
        fx::rangeValueF(*this, kHue), fx::rangeValueF(*this, kSaturation),
        fx::rangeValueF(*this, kBrightness) / 100.0f, fx::rangeValueF(*this, kContrast) / 100.0f,
        fx::rangeValueF(*this, kGamma) / 100.0f, fx::rangeValueF(*this, kRed) / 100.0f,
        fx::rangeValueF(*this, kGreen) / 100.0f, fx::rangeValueF(*this, kBlue) / 100.0f);
}

fx::Reach Strips::reach(const fx::Plugin::RenderInfo& request) const {
    int x = 0, y = 0;
    // The strips are blurred independently of each other, so only the widest blur on each axis
    // matters for the reach.
    for (int s = 0; s < 3; ++s) {
        const double v = fx::rangeValue(*this, smoothRecord(s));
        const fx::Reach one =
            fx::Reach().blur(request.scaleX(v), request.scaleY(v), false, blur_.iterations());
        x = std::max(x, one.x());
        y = std::max(y, one.y());
    }
    return fx::Reach(x, y);
}

bool Strips::smooth(fx::Plugin::RenderInfo& request, fx::PixelBuffer* const strips[3],
                    const fx::Rect& r) {
    // The filter must not keep a request that ends with this render, also when the blur throws.
    struct Forget {
        BlurFilter& blur;
        ~Forget() { blur.setRenderInfo(nullptr); }
    } forget{blur_};
    blur_.setRenderInfo(&request);
    for (int s = 0; s < 3; ++s) {
        const double v = fx::rangeValue(*this, smoothRecord(s));
        // A smooth value of 0 leaves that strip unblurred.
        if (v == 0) continue;
        blur_.setRadius(request.scaleX(v), request.scaleY(v));
        blur_.blur(*strips[s], r);
        if (blur_.cancelled()) return false;
    }
    return true;
}

void Strips::correct(fx::PixelBuffer& image, const fx::Rect& r,
                     fx::BlurFilter::Callbacks* callbacks) const {
    if (!corrector_.active) return;
    corrector_.apply(image, r, callbacks);
}

void Strips::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int bytes = dst.bytesPerChannel;
    if (bytes != 1 && bytes != 2) return;
    // The corrector follows the values as they are now, also when prepare was not called.
    configure(request);
    const int view = fx::listIndex(*this, kView);
    const double opacity = fx::rangeValue(*this, kOpacity) / 100.0;
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    // Original copies the source without correction.
    if (view == kViewOriginal) {
        copyRows(request, dst, src, r);
        return;
    }
    // At zero opacity, the copied source still gets the master colour correction.
    if (view == kViewOutput && !(opacity > 0)) {
        if (copyRows(request, dst, src, r)) correct(dst, r, &callbacks);
        return;
    }
    fx::PixelBufferPtr owned[3];
    fx::PixelBuffer* strips[3];
    // At 16 bits the scale tops out at 32768, matching the shift of 15 in stripLevel and
    // recombine.
    const int64_t full = bytes == 1 ? 255 : 32768;
    int64_t c[3];
    for (int s = 0; s < 3; ++s) {
        // Each strip is one channel of the source's full size, so strip coordinates equal source
        // coordinates.
        owned[s] = fx::PixelBufferPtr(new fx::PixelBuffer(src.width, src.height, 1, bytes));
        strips[s] = owned[s].get();
        strips[s]->clearOutside(r);  // the blurs may read around the rectangle
        if (request.isCanceled()) return;
        // Held to the record's range (at most 90 %), so the level stays below full scale.
        c[s] = fx::saturateInt(fx::rangeValue(*this, intensityRecord(s)) / 100.0 * double(full));
    }
    if (bytes == 1)
        separate<uint8_t, 255>(src, strips, r, c, &callbacks);
    else
        separate<uint16_t, 32768>(src, strips, r, c, &callbacks);
    if (request.isCanceled() || !smooth(request, strips, r)) return;
    // The channel views show the source with the chosen strip drawn over it as grey. The strips
    // are shown after smoothing and without any correction.
    if (view != kViewOutput) {
        dst.copyRect(src, r);
        fx::showGreyView(*strips[view - kViewRed], dst, r);
        return;
    }
    if (bytes == 1)
        recombine<uint8_t, 255>(src, dst, strips, r, twoStrip_, &callbacks);
    else
        recombine<uint16_t, 32768>(src, dst, strips, r, twoStrip_, &callbacks);
    if (request.isCanceled()) return;
    // Example: opacity 75 % gives w = 0.25 for the original. At full opacity, w is 0 and the mix
    // is skipped.
    const float w = float(1.0 - opacity);  // the weight of the original
    if (w > 0) {
        bytes == 1 ? mixImages8(dst, src, r, w, &callbacks)
                   : mixImages16(dst, src, r, w, &callbacks);
        if (request.isCanceled()) return;
    }
    // Correction runs last, so it applies to the printed image after the opacity mix.
    correct(dst, r, &callbacks);
}

// The subclasses differ only in their descriptor and in the twoStrip flag passed to Strips.
class ThreeStrip : public Strips {
public:
    ThreeStrip() : Strips(&threeStripDescriptor, false) {}
};

class TwoStrip : public Strips {
public:
    TwoStrip() : Strips(&twoStripDescriptor, true) {}
};

const char* threeStripName() {
    return "Vexo Three Strip";
}
const char* twoStripName() {
    return "Vexo Two Strip";
}
const char* category() {
    return "Carrowin Vexo v1 Film Lab";
}

}  // namespace

const fx::PluginDescriptor threeStripDescriptor =
    fx::module::describe<ThreeStrip>(threeStripName, category);
const fx::PluginDescriptor twoStripDescriptor =
    fx::module::describe<TwoStrip>(twoStripName, category);
