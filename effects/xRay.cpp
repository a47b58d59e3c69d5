// Radiographic film: one of six channel mixes inverted into grey, corrected in brightness,
// contrast and gamma, and toned with a colour by an overlay blend at an opacity.

#include <algorithm>

#include "effectkit/bwFilter.h"
#include "effectkit/colorCorrector.h"
#include "effectkit/module.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

// Inverts each pixel of the input into grey, optionally corrects that grey with a ColorCorrector,
// and tones it with a colour by an overlay blend. The records table holds the controls in enum
// order; define fills it and hands it to setParams, so enum values and table positions must stay
// aligned. prepare sets the corrector's depth and master values before render runs. render then
// works in place on the destination in three passes over the rectangle: invert, correct when the
// corrector is active, tone. The 8- and 16-bit paths share templates, with 255 and 32768 as full
// scale.
enum Record {
    kInput = 0,
    kView = 1,
    kBw = 2,
    kFilter = 3,
    kBrightness = 4,
    kContrast = 5,
    kGamma = 6,
    kBwEnd = 7,
    kColorGroup = 8,
    kOpacity = 9,
    kColor = 10,
    kColorEnd = 11,
    kRecordCount = 12,
};
constexpr int kViewOutput = 0;

const char* const kViewItems[] = {"Output", "Original"};

class XRay : public fx::Plugin {
public:
    XRay() : fx::Plugin(&xRayDescriptor) { define(); }
    // A clone has the defaults and a corrector of its own; the framework applies the values.
    XRay(const XRay& source) : fx::Plugin(source) { define(); }

    // The effect only works in the Output view; in the Original view render copies the input
    // through unchanged.
    bool isActive() const { return fx::listIndex(*this, kView) == kViewOutput; }
    void prepare(const fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    // Runs in both constructors, so each instance fills its own records table; the defaults here
    // (the BwNormal filter, zero corrections, full opacity) are what a fresh instance starts from.
    void define() {
        addFlags(0xa);
        records[kInput].initInput("input", "Input");
        records[kView].initList("view", "View", kViewItems, 2, kViewOutput);
        records[kBw].initGroup("bw", "Black and White", true);
        records[kFilter].initList("filter", "Filter", kBwFilterItems, BwFilterCount, BwNormal);
        records[kBrightness].initRange("brightness", "Brightness", -100, 100, 0, 1);
        records[kContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
        records[kGamma].initRange("gamma", "Gamma", -100, 100, 0, 1);
        records[kBwEnd].initGroupEnd();
        records[kColorGroup].initGroup("colorCorrect", "Color", true);
        records[kOpacity].initRange("opacity", "Opacity", 0, 100, 100, 1);
        records[kColor].initColor("color", "Color", 21 / 255.0, 106 / 255.0, 172 / 255.0);
        records[kColorEnd].initGroupEnd();
        setParams(records, kRecordCount);
    }

    ColorCorrector corrector_;
};

void XRay::prepare(const fx::Plugin::RenderInfo& request) {
    corrector_.setDepth(request.bytesPerChannel);
    // Each slider runs from -100 to 100, so dividing by 100 gives the corrector a value from -1 to
    // 1; the other five arguments stay zero.
    corrector_.setMaster(0, 0, fx::rangeValueF(*this, kBrightness) / 100,
                         fx::rangeValueF(*this, kContrast) / 100,
                         fx::rangeValueF(*this, kGamma) / 100, 0, 0, 0);
}

// The inverted grey of one pixel (levels above full scale count as full).
template <int Full>
int invertedGrey(int type, int red, int green, int blue) {
    // Clamping first keeps the inversion from going negative: a level above full scale would
    // otherwise give a value below zero.
    red = std::min(red, Full), green = std::min(green, Full), blue = std::min(blue, Full);
    if constexpr (Full == 255) {
        switch (type) {
            case BwRed:
                return 255 - red;
            case BwGreen:
                return 255 - green;
            case BwBlue:
                return 255 - blue;
            case BwYellow:
            case BwOrange:
                return 255 - bwLevel8(type, red, green, blue);
            default:
                // The weights sum to 255, so white (255, 255, 255) gives 255 and inverts to 0,
                // while mid grey 128 gives 128 and inverts to 127.
                return 255 - (green * 150 + red * 76 + blue * 29) / 255;
        }
    } else {
        switch (type) {
            case BwRed:
                return 32768 - red;
            case BwGreen:
                return 32768 - green;
            case BwBlue:
                return 32768 - blue;
            case BwYellow:
            case BwOrange:
                return 32768 - bwLevel16(type, red, green, blue);
            default:
                // These weights sum to 32768, and the shift by 15 divides by 32768, so white still
                // maps to 32768 before inversion.
                return 32768 - ((green * 19235 + red * 9798 + blue * 3735) >> 15);
        }
    }
}

// False when the render was stopped.
template <class T, int Full>
bool invert(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& src, fx::PixelBuffer& dst,
            const fx::Rect& r, int type) {
    return renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* s = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * r.left;
            T* d = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * r.left;
            for (int x = r.left; x < r.right; ++x, s += 4, d += 4) {
                // Pixels are stored blue, green, red, alpha, so the source channels are passed in
                // reverse to give red, green, blue.
                const T v = T(invertedGrey<Full>(type, s[2], s[1], s[0]));
                d[0] = d[1] = d[2] = v;
                d[3] = s[3];
            }
        }
    });
}

// The overlay of the colour on each pixel, mixed in by weight a; the pixel's alpha (the host's
// layer mask) stays. False when the render was stopped.
template <class T, int Full>
bool tone(fx::Plugin::RenderInfo& request, fx::PixelBuffer& image, const fx::Rect& r,
          const T colour[4], int a) {
    return renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * r.left;
            for (int x = r.left; x < r.right; ++x, p += 4) {
                for (int k = 0; k < 3; ++k) {
                    // Only the three colour channels are blended, each clamped to full scale
                    // first; alpha at index 3 is never touched.
                    const int base = std::min<int>(p[k], Full);
                    const int o = Full == 255 ? overlayChannel8(base, colour[k])
                                              : overlayChannel16(base, colour[k]);
                    // The sum is formed in 64 bits because at 16 bits the two products together
                    // can pass int's range (32768 x 32768 is already 2^30). At 8 bits with a =
                    // 127, overlay 200 and base 100: (200*127 + 100*128)/255 = 149.
                    p[k] = T((int64_t(o) * a + int64_t(base) * (Full - a)) / Full);
                }
            }
        }
    });
}

void XRay::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    if (fx::listIndex(*this, kView) != kViewOutput) {
        copyRows(request, *dst, *src, r);
        return;
    }
    const bool eight = dst->bytesPerChannel == 1;
    // Only one or two bytes per channel are handled; any other depth leaves the destination as it
    // is.
    if (!eight && dst->bytesPerChannel != 2) return;
    const int type = fx::listIndex(*this, kFilter);
    if (!(eight ? invert<uint8_t, 255>(request, *src, *dst, r, type)
                : invert<uint16_t, 32768>(request, *src, *dst, r, type)))
        return;
    // The corrector runs on the already inverted grey, and a cancel during it skips toning.
    if (corrector_.active) {
        BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
        corrector_.apply(*dst, r, &callbacks);
        if (request.canceled) return;
    }
    const double a = fx::rangeValue(*this, kOpacity) / 100.0;
    // Zero opacity would leave every pixel as it is, so the toning pass is skipped.
    if (a == 0) return;
    if (eight) {
        uint8_t colour[4];
        colorPixel8(kColor, colour);
        // The weight truncates: opacity 50 gives 0.5 x 255 = 127.5, passed as 127.
        tone<uint8_t, 255>(request, *dst, r, colour, int(a * 255));
    } else {
        fx::Pixel16 c;
        colorPixel16(kColor, c);
        // Ordered blue, green, red like the pixels; tone reads only the first three entries.
        const uint16_t colour[4] = {c.blue, c.green, c.red, 32768};
        tone<uint16_t, 32768>(request, *dst, r, colour, int(a * 32768));
    }
}

const char* name() {
    return "Vexo X-Ray";
}
const char* category() {
    return "Carrowin Vexo v1 Effects";
}
const char* description() {
    return "";
}

}  // namespace

// Built from the three name functions above; its address is what the default constructor hands to
// the base class.
const fx::PluginDescriptor xRayDescriptor = fx::module::describe<XRay>(name, category, description);
