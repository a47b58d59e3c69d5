#pragma once

// Three tonal bands (shadows, midtones, highlights), each a position and a range on the luma
// scale, as weight tables at both depths; shared by Selective Saturation and Split Tone. The
// tables are rebuilt only when a band moves.

#include <memory>

#include "effectkit/lut.h"
#include "fx/pixelBuffer.h"

// The view list of the band effects: the output, each band's weighting, the original.
enum ToneBandView { kBandOutput = 0, kBandShadows = 1, kBandOriginal = 4, kBandViewCount = 5 };
extern const char* const kToneBandViewItems[kBandViewCount];

class ToneBands {
public:
    ToneBands();
    ToneBands(const ToneBands&);
    ToneBands& operator=(const ToneBands&) = delete;

    // The default position and range of band b, in percent (the stored single-precision
    // settings times 100).
    static double defaultPosition(int band);
    static double defaultRange(int band);

    // Positions and ranges 0..1; rebuilds the tables when any changed.
    void update(const float position[3], const float range[3]);
    const Lut8& table8(int band) const { return *tables8_[band]; }
    const Lut16& table16(int band) const { return *tables16_[band]; }

    // The band's weight of each source pixel's luma as grey in the destination's colour
    // channels; alpha (the host's layer mask) kept.
    void showBand(const fx::PixelBuffer& source, fx::PixelBuffer& destination, const fx::Rect& rect,
                  int band) const;
    // Renders every view but the output ("Original" copies the source); false for the output.
    bool showView(const fx::PixelBuffer& source, fx::PixelBuffer& destination, const fx::Rect& rect,
                  int view) const;

private:
    void rebuild();

    float position_[3];
    float range_[3];
    std::unique_ptr<Lut8> tables8_[3];
    std::unique_ptr<Lut16> tables16_[3];
};

// Levels above full scale (a 16-bit buffer may hold them) count as full, so that the luma stays
// inside the 16-bit tables.
inline int heldLevel16(int v) {
    return v > 32768 ? 32768 : v;
}
