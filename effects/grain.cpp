// Film grain as a thin module around the grain engine: per colour channel a grain size, amount
// and softness, a film response that weighs the grain by the picture's tone, and film stocks
// that fill in the nine per-channel values.

#include "effects/grain.h"

#include <algorithm>
#include <cmath>

#include "effectkit/grainEngine.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

// name, mono, size R G B, amount R G B (percent), softness R G B. Sizes are whole pixels, as
// their records store them: a stock fills in only what a recorded text gives back.
const GrainPreset grain::kStocks[grain::kStockCount + 1] = {
    {"Custom", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"Basic", 0, {1, 1, 1}, {15, 15, 15}, {0, 0, 0}},
    {"Basic Monochrome", 1, {1, 1, 1}, {25, 25, 25}, {0, 0, 0}},
    {"Big", 0, {2, 2, 2}, {50, 50, 50}, {0, 0, 0}},
    {"Big Monochrome", 1, {2, 2, 2}, {75, 75, 75}, {0, 0, 0}},
    {"Heavy", 0, {1, 1, 1}, {50, 50, 50}, {0, 0, 0}},
    {"Heavy Monochrome", 1, {1, 1, 1}, {75, 75, 75}, {0, 0, 0}},
    {"25ASA", 0, {1, 1, 1}, {10, 10, 10}, {0, 0, 0}},
    {"5245 50ASA", 0, {1, 1, 1}, {10, 10, 30}, {0.1, 0.1, 0.3}},
    {"100ASA", 0, {1, 1, 1}, {13, 13, 13}, {0.1, 0.1, 0.3}},
    {"5247 100ASA", 0, {1, 1, 1}, {30, 30, 40}, {0.2, 0.2, 0.2}},
    {"5248 100ASA", 0, {1, 1, 1}, {22, 10, 25}, {0.1, 0.1, 0.2}},
    {"5254 100ASA", 0, {1, 1, 1}, {22, 10, 25}, {0.6, 0.6, 0.6}},
    {"5274 200ASA", 0, {1, 1, 1}, {12, 15, 27}, {0.2, 0.1, 0.2}},
    {"5287 200ASA", 0, {1, 1, 1}, {50, 40, 90}, {0.3, 0.3, 0.3}},
    {"5293 200ASA", 0, {1, 1, 1}, {35, 35, 55}, {0.4, 0.4, 0.4}},
    {"SFX 200", 0, {1, 1, 1}, {25, 17, 35}, {0.2, 0.2, 0.3}},
    {"5246 250ASA", 0, {1, 1, 1}, {20, 16, 20}, {0.1, 0.2, 0.3}},
    {"5277 320ASA", 0, {1, 1, 1}, {15, 16, 33}, {0.1, 0.2, 0.3}},
    {"5294 400ASA", 0, {1, 1, 1}, {15, 14, 30}, {0.1, 0.1, 0.2}},
    {"400ASA", 0, {1, 1, 1}, {20, 20, 20}, {0, 0, 0}},
    {"5279 500ASA", 0, {1, 1, 1}, {22, 20, 50}, {0.1, 0.2, 0.3}},
    {"5284 500ASA", 0, {1, 1, 1}, {13, 22, 43}, {0.1, 0.2, 0.3}},
    {"5289 800ASA", 0, {1, 1, 1}, {25, 25, 55}, {0.2, 0.2, 0.4}},
    {"5296 500ASA", 0, {1, 1, 1}, {25, 22, 48}, {0.1, 0.1, 0.3}},
    {"5298 500ASA", 0, {1, 1, 1}, {33, 30, 70}, {0.7, 0.7, 0.8}},
    {"800ASA", 0, {1, 1, 1}, {28, 28, 28}, {0, 0, 0}},
    {"1600ASA", 0, {1, 1, 1}, {38, 38, 38}, {0, 0, 0}},
    {nullptr, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

namespace {

// Each per-channel value takes three records in a row: red, green and blue. So kSize is 5..7,
// kAmount is 8..10 and kSoftness is 11..13. Loops that run from kMono to kSoftness + 2 cover
// records 4..13.
enum Record {
    kInput = 0,
    kView = 1,
    kPreset = 2,
    kGrainGroup = 3,
    kMono = 4,
    kSize = 5,       // red, green, blue
    kAmount = 8,     // red, green, blue
    kSoftness = 11,  // red, green, blue
    kResponsePosition = 14,
    kResponseRange = 15,
    kResponseMinimum = 16,
    kGrainEnd = 17,
    kRecordCount = 18,
};
constexpr int kViewOutput = 0;
// Each per-channel record gets the flag of its own channel, in red, green, blue order.
constexpr uint32_t kChannelColour[3] = {0x100, 0x200, 0x400};

const char* const kViewItems[] = {"Output", "Original"};

// The names are built once. The loop runs through kStockCount inclusive, so the array also copies
// the null name of the end row, while the list is told kStockCount items.
const char* const* stockNames() {
    static const auto names = [] {
        static const char* all[grain::kStockCount + 1] = {};
        for (int i = 0; i <= grain::kStockCount; ++i) all[i] = grain::kStocks[i].name;
        return all;
    }();
    return names;
}

// The nine per-channel values and the monochrome flag a render uses.
struct GrainValues {
    double size[3], amount[3], softness[3];
    bool mono;
};

class Grain : public fx::Plugin {
public:
    // The engine's response minimum matches the 20 that the Response Minimum record starts at.
    Grain() : fx::Plugin(&grainDescriptor) {
        engine_.setResponseMin(20);
        engine_.setAmount(15);
        addFlags(0x9);
        define();
    }
    // A clone carries the module's defaults and a fresh engine.
    Grain(const Grain& source) : fx::Plugin(source) {
        engine_.setResponseMin(20);
        engine_.setAmount(15);
        define();
    }

    // view_ is cached by prepare, so the answer reflects the last prepare rather than the current
    // record.
    bool isActive() const { return view_ == kViewOutput && engine_.isActive(); }
    void prepare(fx::Plugin::RenderInfo& request);
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index);
    // The margins come from values(), so a stock in an instance the framework does not host widens
    // the rect by that stock's sizes.
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    bool hosted() const { return (flags & fx::PluginHosted) != 0; }
    // The values from the records or, in an instance the framework does not host, from the
    // chosen film stock.
    GrainValues values() const;
    // The grain's clumps and then the softness blur of the noise, from the records: the final
    // render asks for margins before anything is prepared.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const;

    GrainEngine engine_;
    int view_ = kViewOutput;
};

void Grain::define() {
    static const char* const sizeKeys[3] = {"grainSizeRed", "grainSizeGrn", "grainSizeBlu"};
    static const char* const sizeLabels[3] = {"Red Size", "Green Size", "Blue Size"};
    static const char* const amountKeys[3] = {"grainAmountRed", "grainAmountGrn", "grainAmountBlu"};
    static const char* const amountLabels[3] = {"Red Amount", "Green Amount", "Blue Amount"};
    static const char* const softKeys[3] = {"grainSoftnessRed", "grainSoftnessGrn",
                                            "grainSoftnessBlu"};
    static const char* const softLabels[3] = {"Red Softness", "Green Softness", "Blue Softness"};
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 2, kViewOutput);
    // Item 0 is "Custom", the entry that leaves the per-channel records editable.
    records[kPreset].initList("preset", "Presets", stockNames(), grain::kStockCount, 0);
    records[kPreset].addFlags(fx::ParamNotify | 0x200);
    records[kGrainGroup].initGroup("grainGroup", "Grain", true);
    records[kMono].initToggle("grainMono", "Monochrome", false);
    records[kMono].addFlags(fx::ParamNotify);
    for (int c = 0; c < 3; ++c) {
        // Size runs 1..10 whole pixels with a default of 1. Amount runs 0..100 with a default of
        // 25. Softness runs 0..10 with a default of 0.
        records[kSize + c].initRange(sizeKeys[c], sizeLabels[c], 1, 10, 1, 1);
        records[kSize + c].addFlags(fx::ParamInteger | kChannelColour[c]);
        records[kAmount + c].initRange(amountKeys[c], amountLabels[c], 0, 100, 25, 1);
        records[kAmount + c].addFlags(kChannelColour[c]);
        records[kSoftness + c].initRange(softKeys[c], softLabels[c], 0, 10, 0, 1);
        records[kSoftness + c].addFlags(kChannelColour[c]);
    }
    records[kResponsePosition].initRange("grainResponsePos", "Response Position", 0, 100, 50, 1);
    records[kResponseRange].initRange("grainResponseRange", "Response Range", 0, 100, 80, 1);
    records[kResponseMinimum].initRange("grainResponseMin", "Response Minimum", 0, 100, 20, 1);
    records[kGrainEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

int Grain::parameterChanged(int index) {
    // Only a preset or monochrome change alters anything here.
    if (index != kPreset && index != kMono) return 0;
    const int p = fx::listIndex(*this, kPreset);
    bool adopted = false;
    // Only a hosted instance copies a stock row into its records. Any other instance reads the row
    // directly in values(), and its records stay untouched.
    if (index == kPreset && hosted() && p != 0) {
        const GrainPreset& row = grain::kStocks[p];
        records[kMono].v.toggle.value = row.mono != 0;
        for (int c = 0; c < 3; ++c) {
            records[kSize + c].v.range.value = row.size[c];
            records[kAmount + c].v.range.value = row.amount[c];
            records[kSoftness + c].v.range.value = row.softness[c];
        }
        // Records 4..13 are marked as set by the effect, so the stock's values count as changes.
        // The response records are not in that range.
        for (int i = kMono; i <= kSoftness + 2; ++i) records[i].setChangedByEffect(true);
        adopted = true;
    }
    // Records can be edited when the instance is hosted or Custom is chosen.
    const bool editable = hosted() || p == 0;
    const bool mono = boolValue(kMono);
    for (int i = kMono; i <= kResponseMinimum; ++i) {
        // Only the green and blue records of a channel triple count here: 6, 7, 9, 10, 12 and 13.
        // With Monochrome on, those are greyed out and red stays enabled.
        const bool greenOrBlue =
            i != kSize && i != kAmount && i != kSoftness && i >= kSize && i <= kSoftness + 2;
        records[i].setEnabled(editable && !(greenOrBlue && mono));
    }
    // The return is 1 only when stock values were written.
    return adopted ? 1 : 0;
}

GrainValues Grain::values() const {
    GrainValues v;
    const int p = fx::listIndex(*this, kPreset);
    // A non-hosted instance with a stock chosen ignores its records for size, amount, softness and
    // mono. The response records are always read in prepare.
    if (!hosted() && p != 0) {
        const GrainPreset& row = grain::kStocks[p];
        for (int c = 0; c < 3; ++c) {
            v.size[c] = row.size[c];
            v.amount[c] = row.amount[c];
            v.softness[c] = row.softness[c];
        }
        v.mono = row.mono != 0;
        return v;
    }
    for (int c = 0; c < 3; ++c) {
        v.size[c] = fx::rangeValue(*this, kSize + c);
        v.amount[c] = fx::rangeValue(*this, kAmount + c);
        v.softness[c] = fx::rangeValue(*this, kSoftness + c);
    }
    v.mono = boolValue(kMono);
    return v;
}

// The largest channel sets the reach. For example, sizes 1, 2, 1 and softness 0.1, 0.3, 0.2 give
// reach(2, 0.3, request).
fx::Reach Grain::reach(const fx::Plugin::RenderInfo& request) const {
    const GrainValues v = values();
    return GrainEngine::reach(std::max({v.size[0], v.size[1], v.size[2]}),
                              std::max({v.softness[0], v.softness[1], v.softness[2]}), request);
}

void Grain::prepare(fx::Plugin::RenderInfo&) {
    const GrainValues v = values();
    engine_.setSizes(float(v.size[0]), float(v.size[1]), float(v.size[2]));
    engine_.setSoftness(float(v.softness[0]), float(v.softness[1]), float(v.softness[2]));
    engine_.setAmounts(float(v.amount[0]), float(v.amount[1]), float(v.amount[2]));
    engine_.setResponse(fx::rangeValueF(*this, kResponsePosition),
                        fx::rangeValueF(*this, kResponseRange),
                        fx::rangeValueF(*this, kResponseMinimum));
    // The view is cached here for isActive and render.
    view_ = fx::listIndex(*this, kView);
}

void Grain::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    // The source is copied into dst first, and the grain is drawn over that copy. The Original
    // view, or a failed copy, stops after this line.
    if (!copyRows(request, *in.destination, *in.source, in.rect) || view_ != kViewOutput) return;
    // The seed is twice floatParam0, saturated to an int. For example, 12.5 gives 25.
    engine_.setSeed(fx::saturateInt(2.0 * request.floatParam0));
    engine_.setScale(request.proxyScaleX, request.proxyScaleY);
    engine_.setBlurIterations(request.intParam0);
    // Monochrome is read again from values() rather than cached in prepare.
    engine_.render(in.destination, &in.rect, this, &request, values().mono);
}

const char* name() {
    return "Vexo Grain";
}
const char* category() {
    return "Carrowin Vexo v1 Film Lab";
}
const char* description() {
    return "Add film grain";
}

}  // namespace

const fx::PluginDescriptor grainDescriptor =
    fx::module::describe<Grain>(name, category, description);
