// Two tints along a linear grad: tint 1 on the start side of the frame, tint 2 on the far side,
// each with its own opacity, tint mode and highlight protection, mixed by the grad.

#include "effectkit/gradTools.h"
#include "effectkit/gradientRamp.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

// Record indices. Each tint takes six records in a row: group, opacity, colour, mode, highlights
// and group end. Tint 2's records are tint 1's moved on by kSecond (6). kGradEnd leaves 18 to 20
// unnamed here, between kUpperLeft and the grad group's end.
enum Record {
    kInput = 0,
    kView = 1,
    kTint1Group = 2,
    kOpacity1 = 3,
    kTint1 = 4,
    kTint1Mode = 5,
    kHighlights1 = 6,
    kTint1End = 7,
    kTint2Group = 8,
    kOpacity2 = 9,
    kTint2 = 10,
    kTint2Mode = 11,
    kHighlights2 = 12,
    kTint2End = 13,
    kGrad = 14,
    kDirection = 15,
    kGradSize = 16,
    kUpperLeft = 17,
    kGradEnd = 21,
    kRecordCount = 22,
};
enum View { kViewOutput = 0, kViewGrad = 1, kViewOriginal = 2 };
// Set on both the start and the end record of every group defined here.
constexpr uint32_t kGroupFlag = 0x200;
// From the first tint's records to the second's.
constexpr int kSecond = kOpacity2 - kOpacity1;

class DualTint : public fx::Plugin {
public:
    DualTint() : fx::Plugin(&dualTintDescriptor) { define(); }
    // A clone has the defaults; the framework applies the values.
    DualTint(const DualTint& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, kView) != kViewOriginal; }
    // Changing either tint mode enables the highlights record right after it (index + 1) only when
    // the mode is HLS. Returns 1 when it handled the change and 0 for any other record.
    int parameterChanged(int index) {
        if (index != kTint1Mode && index != kTint2Mode) return 0;
        records[index + 1].setEnabled(fx::listIndex(*this, index) == TintHls);
        return 1;
    }
    void render(fx::Plugin::RenderInfo& request);

    // The parameter table for both tints and the grad; define fills it and hands it to setParams.
    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // keys: opacity, colour, mode and highlights.
    void defineTint(int first, const char* group, const char* label, const char* const keys[4],
                    double red, double green, double blue);
    // Tints rect of image with tint 1 (offset 0) or tint 2 (kSecond), through mask when given.
    void tint(fx::PixelBuffer& image, const fx::PixelBuffer* mask, const fx::Rect& r, int offset,
              fx::BlurFilter::Callbacks* callbacks) const;

    // tinter_ is shared by both tints. scratch_ holds the grad mask, and tinted_ holds the copy
    // tinted with tint 1 when both tints are on.
    Tinter tinter_;
    ScratchImage scratch_;
    ScratchImage tinted_;
};

// Writes the six records from first onward in the order of the Record enum. The mode starts at
// HLS, so the highlights record right after it starts enabled.
void DualTint::defineTint(int first, const char* group, const char* label, const char* const k[4],
                          double red, double green, double blue) {
    records[first].initGroup(group, label, true);
    records[first].addFlags(kGroupFlag);
    records[first + 1].initRange(k[0], "Opacity", 0, 100, 100, 1);
    records[first + 2].initColor(k[1], "Color", red, green, blue);
    Tinter::defineModeParameter(records[first + 3], k[2], "Tint Mode", 3);
    Tinter::setMode(records[first + 3], TintHls);
    records[first + 4].initRange(k[3], "Preserve Highlights", 0, 100, 50, 1);
    records[first + 5].initGroupEnd();
    records[first + 5].addFlags(kGroupFlag);
}

void DualTint::define() {
    addFlags(0xa);
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kGradViewItems, 3, kViewOutput);
    // Key order matches defineTint's k[0] to k[3]: opacity, colour, mode, highlights.
    static const char* const first[4] = {"opacity1", "tint1", "tint1mode", "highlights1"};
    static const char* const second[4] = {"opacity2", "tint2", "tint2mode", "highlights2"};
    defineTint(kTint1Group, "Tint1", "Tint 1", first, 0, 0, 1);
    defineTint(kTint2Group, "Tint2", "Tint 2", second, 1, 0.6, 0.39);
    records[kGrad].initGroup("Grad", "Grad", true);
    records[kGrad].addFlags(kGroupFlag);
    defineGradPlacement(&records[kDirection]);
    records[kGradEnd].initGroupEnd();
    records[kGradEnd].addFlags(kGroupFlag);
    setParams(records, kRecordCount);
}

// Opacity and highlights are read from 0–100 and scaled to 0–1, so 50 gives 0.5. The colour and
// mode records are picked by the same offset.
void DualTint::tint(fx::PixelBuffer& image, const fx::PixelBuffer* mask, const fx::Rect& r,
                    int offset, fx::BlurFilter::Callbacks* callbacks) const {
    const double opacity = fx::rangeValue(*this, kOpacity1 + offset) / 100.0;
    const double highlights = fx::rangeValue(*this, kHighlights1 + offset) / 100.0;
    const int mode = fx::listIndex(*this, kTint1Mode + offset);
    tintWithRecord(tinter_, *this, kTint1 + offset, image, mask, r, opacity, mode, highlights,
                   callbacks);
}

// d = d where m is full, t where m is 0, else (d m + t (full - m)) / full per colour channel;
// alpha is d's.
template <class T, int Full>
void mixTints(fx::PixelBuffer& d, const fx::PixelBuffer& t, const fx::PixelBuffer& m,
              const fx::Rect& r, fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* pd = reinterpret_cast<T*>(d.scanLine(y)) + 4 * r.left;
                const T* pt = reinterpret_cast<const T*>(t.scanLine(y)) + 4 * r.left;
                const T* pm = reinterpret_cast<const T*>(m.scanLine(y)) + r.left;
                for (int x = r.left; x < r.right; ++x, pd += 4, pt += 4, ++pm) {
                    // The mask has one sample per pixel (pm steps by 1). Values above Full are
                    // clamped, and fully masked pixels are left as they are. With Full 255, w 51,
                    // d 200 and t 100, the result is (200×51 + 100×204) / 255 = 120. The int64
                    // products cannot overflow at 16 bits.
                    const int64_t w = *pm > Full ? Full : *pm;
                    if (w == Full) continue;
                    for (int c = 0; c < 3; ++c)
                        pd[c] = T((int64_t(pd[c]) * w + int64_t(pt[c]) * (Full - w)) / Full);
                }
            }
        },
        callbacks);
}

void DualTint::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    // The destination starts as a copy of the source, and every later step tints it in place. A
    // failed copy ends the render.
    if (!copyRows(request, dst, src, r)) return;
    const int v = fx::listIndex(*this, kView);
    if (v == kViewOriginal) return;
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    // The mask follows the grad frame from the corner and size records and the chosen direction.
    // It covers r only.
    const GradFrame frame = gradFrame(*this, kUpperLeft, kGradSize, request);
    const fx::PixelBufferPtr mask =
        renderGradMaskFor(scratch_, src, frame, r, fx::listIndex(*this, kDirection), &callbacks);
    if (request.isCanceled()) return;
    // The grad view shows the mask as grey and applies no tint.
    if (v == kViewGrad) {
        fx::showGreyView(*mask, dst, r);
        return;
    }
    // A tint at opacity 0 is skipped entirely. With both at 0, the output is the plain copy.
    const bool first = fx::rangeValue(*this, kOpacity1) > 0;
    const bool second = fx::rangeValue(*this, kOpacity2) > 0;
    // Each step covers the whole rectangle: a stop is looked for between them.
    if (first && second) {
        // Both tints on: tinted gets tint 1 over the whole rect and dst gets tint 2, both
        // unmasked. The inverted mask then mixes them. Where the original mask is full, the
        // inverted one is 0 and tint 1 is taken; where it was 0, tint 2 stays.
        const fx::PixelBufferPtr tinted = tinted_.get(src, 4, r, 0, &callbacks);
        if (!copyRows(request, *tinted, src, r)) return;
        tint(*tinted, nullptr, r, 0, &callbacks);
        if (request.isCanceled()) return;
        invertMask(*mask, r, &callbacks);
        if (request.isCanceled()) return;
        tint(dst, nullptr, r, kSecond, &callbacks);
        if (request.isCanceled()) return;
        // 8-bit pixels use 255 as full. Any other depth is mixed as 16-bit with 0x8000 as full.
        if (dst.bytesPerChannel == 1)
            mixTints<uint8_t, 255>(dst, *tinted, *mask, r, &callbacks);
        else
            mixTints<uint16_t, 0x8000>(dst, *tinted, *mask, r, &callbacks);
    } else if (first) {
        tint(dst, mask.get(), r, 0, &callbacks);
    } else if (second) {
        // With only tint 2, the mask is inverted first so that tint 2 falls where the grad mask is
        // low.
        invertMask(*mask, r, &callbacks);
        if (request.isCanceled()) return;
        tint(dst, mask.get(), r, kSecond, &callbacks);
    }
}

const char* name() {
    return "Vexo Dual Tint";
}
const char* category() {
    return "Carrowin Vexo v1";
}
const char* description() {
    return "Tint a gradiated portion of the image.";
}

}  // namespace

const fx::PluginDescriptor dualTintDescriptor =
    fx::module::describe<DualTint>(name, category, description);
