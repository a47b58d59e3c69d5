/*
 * Implements the probe module: a plugin class that defines one record of each kind, the free
 * functions listed in its descriptor, and a process-wide log of calls. Each callback except name
 * and category appends its own name to calls(), so tests can count calls with count(). render
 * grows the input by the margin, taking a square maximum over the first three channels with 8- or
 * 16-bit samples to match the image. expandRect grows the requested rect by the same margin.
 * parameterChanged sets the echo to half the gain, but only once the plugin carries the hosted
 * flag.
 */
#include "tests/pellux/probeModule.h"

#include <algorithm>
#include <cstring>

#include "effectkit/module.h"
#include "effectkit/overlay.h"

namespace probe {

// A function-local static, so the log is built on first use and shared by every probe instance.
std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

// Counts exact matches only, so "changed:3" does not count "changed:30".
int count(const std::string& call) {
    return int(std::count(calls().begin(), calls().end(), call));
}

namespace {

const char* const kViewItems[] = {"Output", "Original"};

class BytesValue : public fx::CustomValue {
public:
    bool setData(const std::vector<uint8_t>& bytes) override {
        // Returns false when the bytes are unchanged, so the caller can tell a real change from a
        // repeated set.
        if (bytes == data) return false;
        data = bytes;
        return true;
    }
    void getData(std::vector<uint8_t>& bytes) const override { bytes = data; }
    // Draws one handle; a press appends the pressed x to the bytes.
    void paintOverlay(fx::Overlay* overlay) override {
        // The handle sits at x equal to the byte count, so it moves one step right after each
        // press.
        overlay->drawHandle(fx::Point{int(data.size()), 0}, true);
    }
    bool overlayEvent(const fx::OverlayEvent& event, fx::Overlay*) override {
        if (event.kind != fx::OverlayEvent::Press) return false;
        data.push_back(uint8_t(event.x));
        return true;
    }
    std::vector<uint8_t> data{1, 2, 3};
};

class Probe : public fx::Plugin {
public:
    Probe() : fx::Plugin(&probe::descriptor) { define(); }
    // The copy runs define() as well, so it gets records of its own and a new BytesValue rather
    // than the source's pointer.
    Probe(const Probe& source) : fx::Plugin(source) { define(); }

    void define() {
        records[kInput].initInput("input", "Input");
        records[kView].initList("view", "View", kViewItems, 2, 0);
        records[kMargin].initRange("margin", "Margin", 0, 50, 0, 0);
        records[kMargin].addFlags(fx::ParamInteger);
        records[kGain].initRange("gain", "Gain", 0, 100, 0, 1);
        records[kGain].addFlags(fx::ParamNotify);
        records[kEcho].initRange("echo", "Echo", 0, 100, 0, 1);
        records[kStop].initToggle("stop", "Stop", false);
        records[kGroup].initGroup("more", "More", true);
        records[kTint].initColor("tint", "Tint", 0.25, 0.5, 0.75);
        records[kCenter].initPoint("center", "Center", 0.125, -0.25);
        records[kTexture].initImageFile("texture", "Texture", 0, 0, "default.png");
        records[kGroupEnd].initGroupEnd();
        fx::ParamRecord& curve = records[kCurve];
        curve.key = "curve";
        curve.label = "Curve";
        curve.type = fx::ParamCustom;
        curve.v.custom.object = new BytesValue;
        setParams(records, kCount);
    }

    // The double is truncated to an int, so a stored 2.9 would give radius 2.
    int margin() const { return int(doubleValue(kMargin)); }

    fx::ParamRecord records[kCount];
};

Probe* self(fx::Plugin* p) {
    return static_cast<Probe*>(p);
}

template <class T>
void dilate(const fx::PixelBuffer& in, fx::PixelBuffer& out, const fx::Rect& rect, int radius) {
    // For each pixel in rect, each of channels 0 to 2 takes the maximum over a (2·radius+1)-square
    // window clipped to the input; channel 3 is never written. Pixels are four samples wide. For
    // radius 1 at x = 0, only the input columns 0 and 1 are read.
    for (int y = rect.top; y < rect.bottom; ++y) {
        T* row = reinterpret_cast<T*>(out.scanLine(y));
        for (int x = rect.left; x < rect.right; ++x) {
            for (int c = 0; c < 3; ++c) {
                T best = 0;
                for (int yy = std::max(0, y - radius); yy <= std::min(in.height - 1, y + radius);
                     ++yy) {
                    const T* src = reinterpret_cast<const T*>(in.scanLine(yy));
                    for (int xx = std::max(0, x - radius); xx <= std::min(in.width - 1, x + radius);
                         ++xx)
                        best = std::max(best, src[xx * 4 + c]);
                }
                row[x * 4 + c] = best;
            }
        }
    }
}

fx::Plugin* create() {
    calls().push_back("create");
    return fx::createInstance<Probe>();
}
fx::Plugin* clone(const fx::Plugin* source) {
    calls().push_back("clone");
    return fx::cloneInstance<Probe>(source);
}
void destroy(fx::Plugin* p) {
    calls().push_back("destroy");
    fx::destroyInstance<Probe>(p);
}
const char* name() {
    return "Probe";
}
const char* category() {
    return "Tests";
}
bool isActive(fx::Plugin* p) {
    calls().push_back("isActive");
    return p->intValue(kView) == 0;
}
void prepare(fx::Plugin*, fx::Plugin::RenderInfo*) {
    calls().push_back("prepare");
}
void render(fx::Plugin* p, fx::Plugin::RenderInfo* request) {
    calls().push_back("render");
    // When stop is set, a false return from progress(0, 1) ends the render before any pixel is
    // written.
    if (p->boolValue(kStop) && !request->progress(0, 1)) return;
    fx::PixelBufferPtr input = p->inputImage(kInput);
    if (!input) return;
    fx::Rect rect = request->bufferRect;
    // The rect is clipped to the output image so that the dilation never writes outside it.
    rect.intersect(request->image->bounds);
    const int radius = self(p)->margin();
    if (request->image->bytesPerChannel == 1)
        dilate<uint8_t>(*input, *request->image, rect, radius);
    else
        dilate<uint16_t>(*input, *request->image, rect, radius);
}
int parameterChanged(fx::Plugin* p, int index) {
    calls().push_back("changed:" + std::to_string(index));
    // Like the preset lists of real modules: other records follow only once hosted.
    if (index == kGain && (p->flags & fx::PluginHosted)) {
        // For example, gain 60 sets echo to 30, and the echo record is marked as changed by the
        // effect.
        p->param(kEcho)->v.range.value = p->doubleValue(kGain) / 2;
        p->param(kEcho)->setChangedByEffect(true);
    }
    return 0;
}
void expandRect(fx::Plugin* p, fx::Plugin::RenderInfo*, fx::Rect* rect) {
    calls().push_back("expand");
    // For margin 3, a rect with top 0, left 0, bottom 10 and right 10 becomes -3, -3, 13, 13.
    const int m = self(p)->margin();
    rect->top -= m;
    rect->left -= m;
    rect->bottom += m;
    rect->right += m;
}

}  // namespace

// Aggregate initialisation is positional, so the entries must follow the order of
// PluginDescriptor's members.
const fx::PluginDescriptor descriptor = {
    create,
    clone,
    destroy,
    name,
    fx::module::vendor,
    category,
    fx::module::product,
    fx::module::noDescription,
    fx::module::brand,
    fx::module::version,
    isActive,
    prepare,
    render,
    parameterChanged,
    expandRect,
};

}  // namespace probe
