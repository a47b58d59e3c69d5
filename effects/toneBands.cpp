/*
 * Keeps the position and range of three tonal bands, starting from the zone defaults, and for each
 * band a lookup table at 8 and at 16 bits built from one bandCurve. Setters call update, which
 * rebuilds all six tables once when any value differs. showView maps the band effects' view list
 * either to a plain copy or to showBand, which writes each pixel's band weight, looked up from its
 * luma, as grey.
 */
#include "effects/toneBands.h"

#include "effectkit/colorCorrector.h"
#include "effectkit/luma.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/toneCurve.h"
#include "fx/rowBands.h"

// Same order as ToneBandView: entries 1 to 3 are the bands, so view minus kBandShadows gives band
// 0 to 2.
const char* const kToneBandViewItems[kBandViewCount] = {"Output", "Shadows", "Midtones",
                                                        "Highlights", "Original"};

namespace {

// Band 0 is shadows and 1 is midtones; every other value falls through to highlights.
void defaults(int band, float* position, float* range) {
    if (band == 0)
        defaultShadowsZone(position, range);
    else if (band == 1)
        defaultMidtonesZone(position, range);
    else
        defaultHighlightsZone(position, range);
}

}  // namespace

ToneBands::ToneBands() {
    for (int b = 0; b < 3; ++b) {
        defaults(b, &position_[b], &range_[b]);
        tables8_[b] = std::make_unique<Lut8>();
        tables16_[b] = std::make_unique<Lut16>();
    }
    rebuild();
}

// The copy delegates to the default constructor, so it starts from the default bands with its own
// fresh tables, not from the source's bands.
ToneBands::ToneBands(const ToneBands&) : ToneBands() {}

double ToneBands::defaultPosition(int band) {
    float p, r;
    defaults(band, &p, &r);
    // For example, a stored position of 0.25f is returned as 25.0.
    return double(p) * 100.0;
}

double ToneBands::defaultRange(int band) {
    float p, r;
    defaults(band, &p, &r);
    return double(r) * 100.0;
}

// All three bands are copied every time. The values are compared exactly, and a rebuild happens at
// most once per call.
void ToneBands::update(const float position[3], const float range[3]) {
    bool changed = false;
    for (int b = 0; b < 3; ++b) {
        if (position[b] != position_[b] || range[b] != range_[b]) changed = true;
        position_[b] = position[b];
        range_[b] = range[b];
    }
    if (changed) rebuild();
}

void ToneBands::rebuild() {
    for (int b = 0; b < 3; ++b) {
        const ToneCurve curve = bandCurve(position_[b], range_[b], 0.2);
        tables8_[b]->fromCurve(curve);
        tables16_[b]->fromCurve(curve);
    }
}

void ToneBands::showBand(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                         const fx::Rect& rect, int band) const {
    // A band outside 0 to 2 leaves the destination untouched, and so do depths other than 1 and 2
    // bytes.
    if (band < 0 || band > 2) return;
    if (destination.bytesPerChannel == 1) {
        fx::forEachRowBand(rect, [&](int top, int bottom) {
            lumaLookupGrey8(fx::Rect{top, rect.left, bottom, rect.right}, source, destination,
                            tables8_[band]->entries);
        });
        return;
    }
    if (destination.bytesPerChannel != 2) return;
    const Lut16& t = *tables16_[band];
    fx::forEachRowBand(rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const uint16_t* s =
                reinterpret_cast<const uint16_t*>(source.scanLine(y)) + 4 * rect.left;
            uint16_t* d = reinterpret_cast<uint16_t*>(destination.scanLine(y)) + 4 * rect.left;
            for (int x = rect.left; x < rect.right; ++x, s += 4, d += 4) {
                const uint16_t alpha = s[3];
                const uint16_t v =
                    t[lumaOf16(heldLevel16(s[2]), heldLevel16(s[1]), heldLevel16(s[0]))];
                d[0] = d[1] = d[2] = v;
                d[3] = alpha;
            }
        }
    });
}

bool ToneBands::showView(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                         const fx::Rect& rect, int view) const {
    // Returns false only for Output, which the caller renders itself. For example, view 2 shows
    // band 1, the midtones.
    if (view == kBandOutput) return false;
    if (view == kBandOriginal)
        destination.copyRect(source, rect);
    else
        showBand(source, destination, rect, view - kBandShadows);
    return true;
}
