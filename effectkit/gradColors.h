#pragma once

// The catalogue of named grad colours that the graduated colour filters offer (Color Grad, Strip
// Grad, Color Spot, Dual Grad, Sunset/Twilight), built once and shared, and the filter that
// multiplies a picture by one such colour through tables.

#include <cstdint>
#include <vector>

#include "effectkit/gelEngine.h"
#include "effectkit/plugin.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

// Row 0 "Custom" carries the default colour; rows 1 to 72 are the named colours; an all-zero row
// ends the table. A list of grad colours (with "Custom" first) picks row k for index k.
extern const GelSwatch GradColorPresets[74];
constexpr int kGradColorRows = 73;

// The 73 names in table order, then a null entry.
const char* const* gradColorNames();
// Rows 1 to 72 as a gel table of their own (ended by the same end row), for GelEngine::setGelTable,
// whose name list puts "Custom" first again.
inline const GelSwatch* namedGradColors() {
    return GradColorPresets + 1;
}
// The colour of list index k: the named row, or for "Custom" (and any index outside the table)
// the given colour, held to 0..1.
void gradListColour(int k, const double custom[3], double out[3]);

// The seven records of a grad colour filter from `first` on: a group begin (key and label
// given), "presets" (the 73 names, "Custom" first; notify), "color" (the "Custom" row's colour),
// "opacity" (100), "highlights" and "exposure" (0), and the group end.
void defineGradColourGroup(fx::ParamRecord* first, const char* key, const char* label);

// Transmission tables, red, green and blue one after the other: entry i of a channel of colour
// value c is trunc(c x (i / 255) x 255) (or 32768 and 32769 entries), taken in double precision.
void buildGradLut8(uint8_t* tables, const double colour[3]);
void buildGradLut16(uint16_t* tables, const double colour[3]);

// The colour filter of the grad effects: tables built when the colour changes, applied with
// opacity and exposure compensation, bright pixels of the source given back by a highlights
// amount.
class GradColourFilter {
public:
    GradColourFilter();
    // An effect that copies itself builds its tables again at its first prepare.
    GradColourFilter(const GradColourFilter&) : GradColourFilter() {}
    GradColourFilter& operator=(const GradColourFilter&) = delete;

    void prepare(const double colour[3]);
    // dst over rect becomes src filtered, each pass polling the request. False when the render
    // was stopped.
    bool apply(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& rect,
               double opacity, double exposure, double highlights,
               fx::Plugin::RenderInfo& request) const;

    const uint8_t* tables8() const { return tables8_.data(); }
    const uint16_t* tables16() const { return tables16_.data(); }

private:
    std::vector<uint8_t> tables8_;
    std::vector<uint16_t> tables16_;
    double cached_[3] = {-2.0, -2.0, -2.0};
};
