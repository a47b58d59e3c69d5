#pragma once

// Shadow and highlight recovery: a shadow band of the luminance scale is brightened and a
// highlight band darkened, by tone curves weighted by each band. Six settings become one table
// of signed offsets by luminance, added equally to the three colour channels, so hue is kept.

#include <cstdint>
#include <vector>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

class ContrastEngine {
public:
    struct Settings {
        float shadowGamma = 0.25f, shadowPosition = 0.0f, shadowRange = 0.8f;
        float highlightGamma = 0.25f, highlightPosition = 1.0f, highlightRange = 0.8f;
        bool operator==(const Settings&) const = default;
    };

    // All 0..1. Empties the offset table when anything changed; true then.
    bool setSettings(const Settings& settings);
    const Settings& settings() const { return settings_; }
    bool isActive() const { return settings_.shadowGamma != 0 || settings_.highlightGamma != 0; }

    // Adds the offset of each pixel's luminance to its colour channels over rect (alpha kept);
    // the table is built for the image's depth when it is missing or was built for the other.
    // The callbacks (may be null) are polled on the calling thread as the rows go.
    void apply(fx::PixelBuffer& image, const fx::Rect& rect,
               fx::BlurFilter::Callbacks* callbacks = nullptr);
    // The band weight of each source pixel's luminance as grey in the destination's colour
    // channels, with the source's alpha (the host's layer mask).
    static void bandMask(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                         const fx::Rect& rect, float position, float range);

    // Entry by luminance (256 entries for 8 bits, 32769 for 16 bits); built on demand.
    const std::vector<int32_t>& offsets(int bytesPerChannel);

private:
    void build(int bytesPerChannel);

    Settings settings_;
    std::vector<int32_t> offsets_;
};
