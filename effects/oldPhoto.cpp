// Historic photographic processes (cyanotype, platinum, sepia and others): the picture in
// black and white through a coloured filter, tone-corrected, tinted with the process's colour
// and finally colour-corrected. A table holds each process's tint and correction.

#include "effectkit/bwFilter.h"
#include "effectkit/colorCorrector.h"
#include "effectkit/gradTools.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"

namespace {

// Imitates old photographic processes: the picture is copied, turned grey with a filter and tone,
// tinted, and colour-corrected. render copies the source first, so the Original view is that copy
// alone. On the Output view it runs greyWithTone, then tints with the process colour or the Tint
// record, then applies the corrector that prepare has set. standIn picks the source of the tint
// and of three corrections. Before the framework hosts the instance, a non-Custom preset row
// supplies them. Once hosted, parameterChanged writes the chosen row into the records. The preset
// list index is used to index kProcesses directly.
enum Record {
    kInput = 0,
    kView = 1,
    kPreset = 2,
    kFilterGroup = 3,
    kFilter = 4,
    kBwBrightness = 5,
    kBwContrast = 6,
    kBwGamma = 7,
    kFilterEnd = 8,
    kTintGroup = 9,
    kOpacity = 10,
    kTint = 11,
    kTintMode = 12,
    kHighlights = 13,
    kTintEnd = 14,
    kCorrectGroup = 15,
    kHue = 16,
    kSaturation = 17,
    kBrightness = 18,
    kContrast = 19,
    kGamma = 20,
    kCorrectEnd = 21,
    kRecordCount = 22,
};
constexpr int kViewOutput = 0;

const char* const kViewItems[] = {"Output", "Original"};

// Colours are divided by 255 and the percentages by 100 where they are used.
struct Process {
    const char* name;
    float red, green, blue;               // 0..255
    float saturation, brightness, gamma;  // percent
};
// Row 0 is Custom, for which standIn returns null. Its colour equals the Tint record's default,
// 136, 122, 114.
const Process kProcesses[] = {
    {"Custom", 136, 122, 114, 0, 0, 0},         {"Cyanotype", 27, 136, 218, 25, 15, 35},
    {"Kallitype", 136, 122, 114, 0, 0, 5},      {"Light Cyan", 107, 157, 208, 25, 15, 35},
    {"Palladium", 140, 121, 104, 15, 3, 8},     {"Platinum", 136, 132, 120, 15, 3, 3},
    {"Sepia", 145, 120, 115, 15, 8, 8},         {"Silver", 122, 132, 133, 0, 0, 3},
    {"Silver Gelatin", 143, 118, 88, 15, 5, 8}, {"Van Dyck", 137, 112, 92, 0, 5, 0},
};
constexpr int kProcessCount = int(std::size(kProcesses));

// Builds the preset list labels in table order, once at namespace scope, so each list index
// matches its row.
struct ProcessNames {
    const char* items[kProcessCount];
    ProcessNames() {
        for (int i = 0; i < kProcessCount; ++i) items[i] = kProcesses[i].name;
    }
};
const ProcessNames kProcessNames;

class OldPhoto : public fx::Plugin {
public:
    OldPhoto() : fx::Plugin(&oldPhotoDescriptor) { define(); }
    // A clone has the defaults and a corrector of its own; the framework applies the values.
    OldPhoto(const OldPhoto& source) : fx::Plugin(source) { define(); }

    // The Original view is only a copy, so the effect counts as active only on Output.
    bool isActive() const { return fx::listIndex(*this, kView) == kViewOutput; }
    int parameterChanged(int index);
    void prepare(const fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // The process row whose values stand in for the records: before the framework adopts the
    // instance a chosen row's own; none (null) afterwards, when the records hold them.
    const Process* standIn() const {
        const int p = fx::listIndex(*this, kPreset);
        // Gives null when hosted or when Custom is chosen; otherwise gives a pointer to the
        // preset's row.
        return (flags & fx::PluginHosted) || p == 0 ? nullptr : &kProcesses[p];
    }

    // Set in prepare and applied at the end of render.
    ColorCorrector corrector_;
    Tinter tinter_;
    // Decides in parameterChanged whether a preset choice should overwrite the records.
    ListFill fill_;
};

void OldPhoto::define() {
    addFlags(0xa);
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 2, kViewOutput);
    records[kPreset].initList("preset", "Presets", kProcessNames.items, kProcessCount, 0);
    records[kPreset].addFlags(fx::ParamNotify | 0x200);
    records[kFilterGroup].initGroup("filterGroup", "Filter", true);
    records[kFilter].initList("bw_filter", "Filter", kBwFilterItems, BwFilterCount, BwNormal);
    records[kBwBrightness].initRange("bw_brightness", "Brightness", -100, 100, 0, 1);
    records[kBwContrast].initRange("bw_contrast", "Contrast", -100, 100, 0, 1);
    records[kBwGamma].initRange("bw_gamma", "Gamma", -100, 100, 0, 1);
    records[kFilterEnd].initGroupEnd();
    records[kTintGroup].initGroup("tintGroup", "Tint", true);
    records[kOpacity].initRange("opacity", "Opacity", 0, 100, 100, 1);
    // Same colour as the Custom row.
    records[kTint].initColor("tint", "Tint", 136 / 255.0, 122 / 255.0, 114 / 255.0);
    Tinter::defineModeParameter(records[kTintMode], "tintMode", "Tint Mode", 2);
    Tinter::setMode(records[kTintMode], TintHls);
    records[kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 50, 1);
    records[kTintEnd].initGroupEnd();
    records[kCorrectGroup].initGroup("colorCorrect", "Color Correct", true);
    records[kHue].initRange("hue", "Hue", -360, 360, 0, 1);
    records[kHue].addFlags(0x8000);
    records[kSaturation].initRange("sat", "Saturation", -100, 100, 0, 1);
    records[kBrightness].initRange("bri", "Brightness", -100, 100, 0, 1);
    records[kContrast].initRange("con", "Contrast", -100, 100, 0, 1);
    records[kGamma].initRange("gam", "Gamma", -100, 100, 0, 1);
    records[kCorrectEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

int OldPhoto::parameterChanged(int index) {
    switch (index) {
        case kPreset: {
            const int p = fx::listIndex(*this, kPreset);
            if (flags & fx::PluginHosted) {
                // Picking a process writes its tint and correction. Run again for the row it
                // already shows (after reading stored settings), it leaves the stored values.
                if (fill_.take(p)) {
                    const Process& row = kProcesses[p];
                    // Cyanotype's 27, 136, 218 becomes about 0.106, 0.533, 0.855.
                    const double colour[3] = {row.red / 255.0, row.green / 255.0, row.blue / 255.0};
                    writeColour(records[kTint], colour);
                    const float values[3] = {row.saturation, row.brightness, row.gamma};
                    const int targets[3] = {kSaturation, kBrightness, kGamma};
                    for (int i = 0; i < 3; ++i) {
                        // Values are stored as raw percentages, the same scale as the sliders;
                        // setChangedByEffect marks each one.
                        records[targets[i]].v.range.value = values[i];
                        records[targets[i]].setChangedByEffect(true);
                    }
                }
            } else {
                // Before hosting, these four are disabled unless Custom is chosen, because standIn
                // supplies them from the row; hue and contrast stay editable since no row holds
                // them.
                for (int i : {int(kTint), int(kSaturation), int(kBrightness), int(kGamma)})
                    records[i].setEnabled(p == 0);
            }
            return 1;
        }
        case kTintMode:
            records[kHighlights].setEnabled(fx::listIndex(*this, kTintMode) == TintHls);
            return 1;
        // Indices other than the preset and tint mode report 0.
        default:
            return 0;
    }
}

// The saturation goes to the corrector divided by 100 like the rest, although the corrector
// reads it in percent: the processes were made with that gentle saturation.
void OldPhoto::prepare(const fx::Plugin::RenderInfo& request) {
    // Hue and contrast always come from the records; saturation, brightness and gamma come from
    // the row when there is one, so Sepia's 15 becomes 0.15.
    const Process* row = standIn();
    const float hue = fx::rangeValueF(*this, kHue);
    const float saturation =
        row ? row->saturation / 100 : fx::rangeValueF(*this, kSaturation) / 100;
    const float brightness =
        row ? row->brightness / 100 : fx::rangeValueF(*this, kBrightness) / 100;
    const float contrast = fx::rangeValueF(*this, kContrast) / 100;
    const float gamma = row ? row->gamma / 100 : fx::rangeValueF(*this, kGamma) / 100;
    // The corrector is set to the request's channel depth before its master values.
    corrector_.setDepth(request.bytesPerChannel);
    corrector_.setMaster(hue, saturation, brightness, contrast, gamma, 0, 0, 0);
}

void OldPhoto::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::Rect r = in.rect;
    // The source is copied first, so the Original view returns with just the copy; a failed copy
    // ends the render.
    if (!copyRows(request, *dst, *in.source, r)) return;
    if (fx::listIndex(*this, kView) != kViewOutput) return;
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    greyWithTone(*this, kFilter, *dst, r, &callbacks);
    // Each stage checks for cancellation before the next one starts.
    if (request.isCanceled()) return;

    double colour[3];
    if (const Process* row = standIn()) {
        colour[0] = row->red / 255.0, colour[1] = row->green / 255.0, colour[2] = row->blue / 255.0;
    } else {
        fx::unitColor(*this, kTint, colour);
    }
    const double opacity = fx::rangeValue(*this, kOpacity) / 100.0;
    const int mode = fx::listIndex(*this, kTintMode);
    const double highlights = fx::rangeValue(*this, kHighlights) / 100.0;
    if (dst->bytesPerChannel == 1) {
        // Pixels are in blue, green, red, alpha order and truncated: 136/255 × 255 gives 136.
        const uint8_t pixel[4] = {uint8_t(colour[2] * 255), uint8_t(colour[1] * 255),
                                  uint8_t(colour[0] * 255), 255};
        tinter_.tint8(*dst, r, pixel, opacity, mode, highlights, &callbacks);
    } else if (dst->bytesPerChannel == 2) {
        // Here full level is 32768, so 136/255 × 32768 ≈ 17476.27, which truncates to 17476.
        const uint16_t pixel[4] = {uint16_t(colour[2] * 32768), uint16_t(colour[1] * 32768),
                                   uint16_t(colour[0] * 32768), 32768};
        tinter_.tint16(*dst, r, pixel, opacity, mode, highlights, &callbacks);
    }
    // The corrector runs only when its active flag is set and the request has not been cancelled.
    if (corrector_.active && !request.isCanceled()) corrector_.apply(*dst, r, &callbacks);
}

const char* name() {
    return "Vexo Old Photo";
}
const char* category() {
    return "Carrowin Vexo v1 Grads / Tints";
}
const char* description() {
    return "";
}

}  // namespace

// The descriptor is built from the three text functions above.
const fx::PluginDescriptor oldPhotoDescriptor =
    fx::module::describe<OldPhoto>(name, category, description);
