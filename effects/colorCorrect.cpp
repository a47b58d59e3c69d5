// The general colour correction: the whole colour corrector (master tone, hue, saturation,
// gains and flash, and the shadows, midtones and highlights zones), with views that show the
// weight of one tonal zone.

#include "effectkit/colorCorrector.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kCorrector = 2,
    kRecordCount = 2 + ColorCorrector::kAllRecords,
};
enum View { kOutput = 0, kShadows = 1, kMidtones = 2, kHighlights = 3, kOriginal = 4 };

const char* const kViewItems[] = {"Output", "Shadows", "Midtones", "Highlights", "Original"};

class ColorCorrect : public fx::Plugin {
public:
    ColorCorrect() : fx::Plugin(&colorCorrectDescriptor) {
        addFlags(0xa);
        define();
    }
    // A clone has the defaults and a corrector of its own; the framework applies the values.
    ColorCorrect(const ColorCorrect& source) : fx::Plugin(source) { define(); }

    void prepare(const fx::Plugin::RenderInfo& request) {
        corrector.setDepth(request.bytesPerChannel);
        corrector.readParams(&records[kCorrector], ColorCorrector::kAllRecords);
        // A view outside the list (a hand-edited preset) is "Output", as for every list.
        view = fx::listIndex(*this, kView);
    }
    bool isActive() const {
        if (view == kOriginal) return false;
        if (view == kOutput) return corrector.active;
        return true;
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    ColorCorrector corrector;
    int view = 0;

private:
    void define() {
        records[kInput].initInput("input", "Input");
        records[kView].initList("view", "View", kViewItems, 5, kOutput);
        corrector.defineParams(&records[kCorrector], ColorCorrector::kAllRecords);
        setParams(records, kRecordCount);
    }
};

template <class T>
T* rowAt(const fx::PixelBuffer& b, int y, int x) {
    return reinterpret_cast<T*>(b.scanLine(y)) + 4 * x;
}

void ColorCorrect::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::PixelBuffer* src = in.source.get();
    const fx::Rect r = in.rect;
    if (view == kOriginal) {
        dst->copyRect(*src, r);
        return;
    }
    if (view != kOutput) {
        corrector.zoneMatte(*src, *dst, r, view - kShadows);
        return;
    }
    const int count = r.width();
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            if (dst->bytesPerChannel == 1)
                corrector.applyRow8(rowAt<uint8_t>(*src, y, r.left), rowAt<uint8_t>(*dst, y, r.left),
                                    count);
            else if (dst->bytesPerChannel == 2)
                corrector.applyRow16(rowAt<uint16_t>(*src, y, r.left),
                                     rowAt<uint16_t>(*dst, y, r.left), count);
        }
    });
}

const char* name() {
    return "Vexo Color Correct";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Color correction";
}

}  // namespace

const fx::PluginDescriptor colorCorrectDescriptor =
    fx::module::describe<ColorCorrect>(name, category, description);
