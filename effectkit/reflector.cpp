/*
 * Defines the reflector's six parameter records and derives the matte's position, range and curve
 * from them in prepare. render works in place on the request's buffer, clipped to both it and the
 * background input. The original view copies the input. The selection view shows the matte's
 * selection as grey over a copy. The output view adds a light, tinted by colour times brightness,
 * row by row, weighted by the selection.
 */
#include "effectkit/reflector.h"

#include "effectkit/lights.h"
#include "effectkit/maskView.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"

namespace {
const char* const kViewItems[] = {"Output", "Selection", "Original"};
constexpr uint32_t kReflectorFlag = 0x8;
}  // namespace

Reflector::Reflector(const fx::PluginDescriptor* descriptor) : fx::Plugin(descriptor) {
    // Only the descriptor constructor adds this flag; the copy constructor takes whatever the
    // source's header carries.
    addFlags(kReflectorFlag);
    define();
}

Reflector::Reflector(const Reflector& source) : fx::Plugin(source) {
    define();
}

void Reflector::define() {
    records[kBackground].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 3, kViewOutput);
    records[kBrightness].initRange("brightness", "Brightness", 0, 500, 50, 1);
    records[kColor].initColor("color", "Color", 1.0, 0.5, 0.25);
    records[kPosition].initRange("position", "Position", 0, 100, 0, 1);
    records[kRange].initRange("range", "Range", 0, 100, 80, 1);
    setParams(records, kRecordCount);
}

bool Reflector::isActive() const {
    // Inactive when the view shows the original or the brightness is 0 or less.
    return fx::listIndex(*this, kView) != kViewOriginal && fx::rangeValue(*this, kBrightness) > 0;
}

void Reflector::prepare(const fx::Plugin::RenderInfo&) {
    // Position 0..100 becomes 0..1 and range 0..100 becomes 0..2, so the default range 80 gives
    // 1.6.
    matte.setPosition(float(fx::rangeValue(*this, kPosition) / 100.0));
    matte.setRange(float(fx::rangeValue(*this, kRange) / 50.0));
    matte.updateCurve();
}

void Reflector::render(fx::Plugin::RenderInfo& request) {
    fx::PixelBuffer* image = request.image;
    const fx::PixelBufferPtr input = inputImage(kBackground);
    // Returns without writing anything when there is no buffer or input, when their formats
    // differ, or when the image is not 4-channel.
    if (!image || !input || !input->sameFormat(*image) || image->channels != 4) return;
    fx::Rect r = request.bufferRect;
    // r is the request's buffer rectangle clipped to both buffers.
    if (!r.intersect(image->bounds) || !r.intersect(input->bounds) || r.isEmpty()) return;
    const int view = fx::listIndex(*this, kView);
    if (view == kViewOriginal) {
        image->copyRect(*input, r);
        return;
    }
    const fx::PixelBufferPtr selection = matte.render(*input, r, &request);
    if (!selection) return;
    if (view == kViewSelection) {
        // The selection as grey; the fourth channel stays the host's layer mask.
        image->copyRect(*input, r);
        fx::showGreyView(*selection, *image, r);
        return;
    }
    image->copyRect(*input, r);
    // Brightness is a percentage: the default 50 gives k = 0.5, which scales each colour component
    // into the tint.
    const float k = float(fx::rangeValue(*this, kBrightness) / 100.0);
    double colour[3];
    fx::unitColor(*this, kColor, colour);
    const double tint[3] = {k * colour[0], k * colour[1], k * colour[2]};
    const AddLight light(tint, 1.0f);
    const int n = r.width();
    // Each row picks the 16- or 8-bit adder by the image's depth. Input, output and selection are
    // all addressed at the same (r.left, y).
    renderRows(request, r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            if (image->bytesPerChannel == 2) {
                const auto* in = reinterpret_cast<const uint16_t*>(input->pixelAddress(r.left, y));
                addLightRow16(
                    n, in, reinterpret_cast<uint16_t*>(image->pixelAddress(r.left, y)), in,
                    reinterpret_cast<const uint16_t*>(selection->pixelAddress(r.left, y)), light);
            } else {
                const uint8_t* in = input->pixelAddress(r.left, y);
                addLightRow8(n, in, image->pixelAddress(r.left, y), in,
                             selection->pixelAddress(r.left, y), light);
            }
        }
    });
}
