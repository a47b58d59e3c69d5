// Black-and-white film behind a coloured filter: the picture becomes grey through the chosen
// filter, and brightness, contrast and gamma then shape the tones.

#include "effectkit/bwFilter.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"

namespace {

// These are indexes into records, in the order setParams publishes them.
enum Record {
    kInput = 0,
    kView = 1,
    kFilter = 2,
    kBrightness = 3,
    kContrast = 4,
    kGamma = 5,
    kRecordCount = 6,
};
constexpr int kViewOutput = 0;

const char* const kViewItems[] = {"Output", "Original"};

class BlackAndWhite : public fx::Plugin {
public:
    BlackAndWhite() : fx::Plugin(&blackAndWhiteDescriptor) { define(); }
    BlackAndWhite(const BlackAndWhite& source) : fx::Plugin(source) { define(); }

    // Only the Output view applies the effect.
    bool isActive() const { return fx::listIndex(*this, kView) == kViewOutput; }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define() {
        addFlags(0x100);
        addFlags(0xa);
        records[kInput].initInput("background", "Background");
        records[kView].initList("view", "View", kViewItems, 2, kViewOutput);
        // The choices come from kBwFilterItems (BwFilterCount entries), with BwNormal as the
        // default.
        records[kFilter].initList("filter", "Filter", kBwFilterItems, BwFilterCount, BwNormal);
        // Brightness, contrast and gamma each run from -100 to 100, starting at 0.
        records[kBrightness].initRange("brightness", "Brightness", -100, 100, 0, 1);
        records[kContrast].initRange("contrast", "Contrast", -100, 100, 0, 1);
        records[kGamma].initRange("gamma", "Gamma", -100, 100, 0, 1);
        setParams(records, kRecordCount);
    }
};

void BlackAndWhite::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer* dst = in.destination;
    const fx::Rect r = in.rect;
    // The source rows are copied into the destination first, so the Original view ends with the
    // copied input. The grey pass then works in place on dst.
    if (!copyRows(request, *dst, *in.source, r) || fx::listIndex(*this, kView) != kViewOutput)
        return;
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    greyWithTone(*this, kFilter, *dst, r, &callbacks);
}

const char* name() {
    return "Vexo Black and White";
}
const char* category() {
    return "Carrowin Vexo v1 Color Correct";
}
const char* description() {
    return "Creates the effect of a Night Vision lens.";
}

}  // namespace

// Registers the class with its name, category and description functions; both constructors point
// at this descriptor.
const fx::PluginDescriptor blackAndWhiteDescriptor =
    fx::module::describe<BlackAndWhite>(name, category, description);
