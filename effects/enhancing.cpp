// Enhancing: raises the saturation of one family of colours. The pixels whose hue lies near a
// chosen colour's hue (a hue selection of the selection matte) get their saturation boosted;
// the colour is picked freely or from three presets.

#include <algorithm>
#include <cstring>

#include "effectkit/hsv.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kEnhancing = 2,
    kMatteGroup = 3,
    kPreset = 4,
    kHue = 5,
    kMatteRange = 6,
    kMatteBlur = 7,
    kMatteEnd = 8,
    kRecordCount = 9,
};
enum View { kViewOutput = 0, kViewSelection = 1, kViewOriginal = 2 };

const char* const kViewItems[] = {"Output", "Selection", "Original"};
const char* const kPresetItems[] = {"Custom", "Red", "Green", "Blue"};
// The colours of the presets "Red", "Green" and "Blue"; "Custom" has none.
constexpr double kPresetColours[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

template <class T, int Full>
void boost(fx::PixelBuffer& image, const fx::PixelBuffer& matte, const fx::Rect& r, float e,
           fx::Plugin::RenderInfo& request) {
    const float unit = Full == 255 ? 1.0f / 255.0f : 1.0f / 32768.0f;
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* p = reinterpret_cast<T*>(image.scanLine(y));
            const T* m = reinterpret_cast<const T*>(matte.scanLine(y));
            for (int x = r.left; x < r.right; ++x) {
                // The matte selects or not; its strength is not used.
                if (m[x] == 0) continue;
                T* q = p + 4 * x;
                float h, s, v;
                const float red = float(std::min<int>(q[2], Full)) * unit;
                const float green = float(std::min<int>(q[1], Full)) * unit;
                const float blue = float(std::min<int>(q[0], Full)) * unit;
                rgbToHsv(red, green, blue, &h, &s, &v);
                if (h == -1.0f) continue;
                s = std::min((e + 1.0f) * s, 1.0f);
                float R, G, B;
                hsvToRgb(h, s, v, &R, &G, &B);
                q[0] = T(unitToLevel(B, Full));
                q[1] = T(unitToLevel(G, Full));
                q[2] = T(unitToLevel(R, Full));
            }
        }
    });
}

class Enhancing : public fx::Plugin {
public:
    Enhancing() : fx::Plugin(&enhancingDescriptor) {
        addFlags(8);
        define();
    }
    // A clone carries the module's defaults.
    Enhancing(const Enhancing& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, kView) != kViewOriginal; }
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index);
    // The matte's blur with its passes: a band must see the matte as the whole picture does,
    // since a one-level difference switches the whole boost.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        Matte matte;
        configure(matte, 0.0);
        fx::Reach().matte(matte, request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void configure(Matte& matte, double hue) const;
    // The chosen colour's hue in degrees; false for a colour without one (grey, black).
    bool chosenHue(double& hue) const;
};

void Enhancing::define() {
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 3, kViewOutput);
    records[kEnhancing].initRange("enhancing", "Enhancing", 0, 100, 50, 1);
    records[kMatteGroup].initGroup("matte", "Selection", true);
    // "Red", the preset of the default hue: a new instance's list and hue agree.
    records[kPreset].initList("preset", "Presets", kPresetItems, 4, 1);
    records[kPreset].addFlags(fx::ParamNotify);
    records[kHue].initColor("hue", "Hue", 1, 0, 0);
    records[kHue].addFlags(fx::ParamNotify);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 30, 1);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    records[kMatteEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

int Enhancing::parameterChanged(int index) {
    const bool hosted = (flags & fx::PluginHosted) != 0;
    if (index == kPreset) {
        const int k = fx::listIndex(*this, kPreset);
        if (!hosted) {
            records[kHue].setEnabled(k == 0);
            return 0;
        }
        if (k == 0) return 0;
        std::memcpy(records[kHue].v.color.value, kPresetColours[k], sizeof(kPresetColours[k]));
        records[kHue].setChangedByEffect(true);
        return 1;
    }
    if (index == kHue) {
        // Compared bit for bit: exactly pure red selects "Red", anything else "Custom".
        int k = 0;
        for (int i = 1; i < 4 && k == 0; ++i)
            if (std::memcmp(records[kHue].v.color.value, kPresetColours[i],
                            sizeof(kPresetColours[i])) == 0)
                k = i;
        if (k == records[kPreset].v.list.value) return 0;
        records[kPreset].v.list.value = k;
        records[kPreset].setChangedByEffect(true);
        return 1;
    }
    return 0;
}

bool Enhancing::chosenHue(double& hue) const {
    double c[3];
    const int k = fx::listIndex(*this, kPreset);
    if (k != 0)
        std::copy(kPresetColours[k], kPresetColours[k] + 3, c);
    else
        fx::unitColor(*this, kHue, c);
    double s, v;
    rgbToHsvDouble(c[0], c[1], c[2], &hue, &s, &v);
    return hue != -1.0;
}

void Enhancing::configure(Matte& matte, double hue) const {
    matte.setChannel(ExtractHue);
    matte.setPosition(float(hue / 360.0));
    matte.setRange(fx::rangeValueF(*this, kMatteRange) / 50.0f);
    matte.setBlur(fx::rangeValueF(*this, kMatteBlur));
    matte.updateCurve();
}

void Enhancing::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int view = fx::listIndex(*this, kView);
    double hue;
    if (view == kViewOriginal || !chosenHue(hue)) {
        // Nothing new: the destination holds the source.
        copyRows(request, dst, src, r);
        return;
    }
    Matte matte;
    configure(matte, hue);
    const fx::PixelBufferPtr m = matte.render(src, r, &request);
    if (request.canceled) return;
    if (view == kViewSelection) {
        dst.copyRect(src, r);
        fx::showGreyView(*m, dst, r);
        return;
    }
    if (!copyRows(request, dst, src, r)) return;
    const float e = fx::rangeValueF(*this, kEnhancing) / 100.0f;
    if (!(e > 0)) return;
    if (dst.bytesPerChannel == 1)
        boost<uint8_t, 255>(dst, *m, r, e, request);
    else if (dst.bytesPerChannel == 2)
        boost<uint16_t, 32768>(dst, *m, r, e, request);
}

const char* name() {
    return "Vexo Enhancing";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Selectively adjust color.";
}

}  // namespace

const fx::PluginDescriptor enhancingDescriptor =
    fx::module::describe<Enhancing>(name, category, description);
