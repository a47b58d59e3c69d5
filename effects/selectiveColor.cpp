// Colour correction of only the part of the picture a selection matte picks: the whole matte
// group (channel, position, range, clips, shrink/grow, blur, invert) decides where, the hue,
// saturation, tone, gain and warm/cool set decides what. The corrected picture is mixed into the
// original by the matte.

#include <vector>

#include "effectkit/hsvCorrection.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/clipRect.h"
#include "effectkit/renderSource.h"
#include "effectkit/rowBlend.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

enum Record {
    kBackground = 0,
    kView = 1,
    kCorrectionGroup = 2,
    kCorrection = 3,  // the nine records of the correction set
    kCorrectionEnd = kCorrection + HsvCorrection::kRecordCount,
    kMatteGroup,
    kMatte,  // the ten records of the matte group
    kMatteEnd = kMatte + Matte::kRecordCount,
    kRecordCount,
};
static_assert(kCorrectionEnd == 12 && kMatteGroup == 13 && kMatte == 14 && kMatteEnd == 24);

enum View { kOutput = 0, kSelection = 1, kOriginal = 2 };
const char* const kViewItems[] = {"Output", "Selection", "Original"};

class SelectiveColor : public fx::Plugin {
public:
    SelectiveColor() : fx::Plugin(&selectiveColorDescriptor) { define(); }
    // A clone has the defaults, a matte and tables of its own; the framework applies the values.
    SelectiveColor(const SelectiveColor& source) : fx::Plugin(source) { define(); }

    bool isActive() const {
        switch (fx::listIndex(*this, kView)) {
            case kSelection:
                return true;
            case kOriginal:
                return false;
            default:
                return HsvCorrection::active(&records[kCorrection]);
        }
    }
    void prepare(const fx::Plugin::RenderInfo& request) {
        matte.readParameters(&records[kMatte], Matte::kRecordCount, &request);
        correction.prepare(&records[kCorrection], request.bytesPerChannel);
    }
    int parameterChanged(int index) {
        if (index < kMatte || index >= kMatteEnd) return 0;
        Matte::parameterChanged(&records[kMatte], index - kMatte);
        return index == kMatte + 8 ? 1 : 0;  // the gang toggle enables the vertical blur
    }
    // The margins come from the records as they stand, through a matte read from them: the
    // framework asks for them before it prepares.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        fx::Reach().matte(&records[kMatte], Matte::kRecordCount, request).expand(rect);
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    Matte matte;
    HsvCorrection correction;

private:
    void define() {
        addFlags(0x8);
        records[kBackground].initInput("background", "Background");
        records[kView].initList("view", "View", kViewItems, 3, kOutput);
        records[kCorrectionGroup].initGroup("cc", "Color Correct", true);
        HsvCorrection::defineParameters(&records[kCorrection], 0);
        records[kCorrectionEnd].initGroupEnd();
        records[kMatteGroup].initGroup("matte", "Selection", true);
        // The group's defaults: a wide luminance band centred on white.
        matte.setPosition(1.0f);
        matte.setRange(1.6f);
        matte.defineParameters(&records[kMatte], Matte::kRecordCount);
        records[kMatteEnd].initGroupEnd();
        setParams(records, kRecordCount);
    }
};

template <class T>
T* pixels(const fx::PixelBuffer& b, int y, int x) {
    return reinterpret_cast<T*>(b.scanLine(y)) + 4 * x;
}
template <class T>
const T* matteRow(const fx::PixelBuffer& m, int y, int x) {
    return reinterpret_cast<const T*>(m.scanLine(y)) + x;
}

void SelectiveColor::render(fx::Plugin::RenderInfo& request) {
    fx::PixelBuffer* target = request.image;
    if (!target || !target->data || target->channels != 4) return;
    fx::PixelBuffer& dst = *target;
    // Every pass reads a row of the source before it writes that row of the destination, so
    // without an input of its own the destination is rendered in place, with no copy of it.
    const fx::PixelBufferPtr input = inputImage(kBackground);
    if (input && !input->sameFormat(dst)) return;
    const fx::PixelBuffer& src = input ? *input : dst;
    const fx::Rect r = clipRect(clipRect(request.bufferRect, dst.bounds), src.bounds);
    if (r.isEmpty()) return;
    auto copySource = [&] {
        if (&src != &dst) dst.copyRect(src, r);
    };
    const int bytes = dst.bytesPerChannel;
    const int view = fx::listIndex(*this, kView);
    if (view == kOriginal || (bytes != 1 && bytes != 2) ||
        (view == kOutput && !HsvCorrection::active(&records[kCorrection]))) {
        copySource();
        return;
    }
    // A render at a depth the last prepare did not see reads the records again.
    if (correction.preparedDepth() != bytes) prepare(request);
    const fx::PixelBufferPtr m = matte.render(src, r, &request, &records[kBackground]);
    if (!m || request.isCanceled()) return;
    if (view == kSelection) {
        copySource();
        fx::showGreyView(*m, dst, r);
        return;
    }
    const int count = r.width();
    renderRows(request, r, [&](int top, int bottom) {
        // The corrected copy, one row at a time.
        std::vector<uint8_t> corrected(size_t(count) * 4 * size_t(bytes));
        for (int y = top; y < bottom; ++y) {
            if (bytes == 1) {
                uint8_t* c = corrected.data();
                correction.correctRow8(pixels<uint8_t>(src, y, r.left), c, count);
                mixRowByMask8(pixels<uint8_t>(src, y, r.left), c, matteRow<uint8_t>(*m, y, r.left),
                              pixels<uint8_t>(dst, y, r.left), count, 1.0f);
            } else {
                uint16_t* c = reinterpret_cast<uint16_t*>(corrected.data());
                correction.correctRow16(pixels<uint16_t>(src, y, r.left), c, count);
                mixRowByMask16(pixels<uint16_t>(src, y, r.left), c,
                               matteRow<uint16_t>(*m, y, r.left), pixels<uint16_t>(dst, y, r.left),
                               count, 1.0f);
            }
        }
    });
}

const char* name() {
    return "Vexo Selective Color Correct";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Selectively adjust color.";
}

}  // namespace

const fx::PluginDescriptor selectiveColorDescriptor =
    fx::module::describe<SelectiveColor>(name, category, description);
