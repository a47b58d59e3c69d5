#pragma once

// Colour gels and colour-correction filters: each channel's light multiplied by the filter's
// transmission, mixed by opacity, with lost luminance given back by exposure compensation and
// highlights protected, optionally through a graduated mask. GelEngine is both a whole effect
// instance (the gel-list effects use its records and slots unchanged, adding only a swatch
// table) and the filter that other effects embed.

#include <cstdint>
#include <vector>

#include "effectkit/plugin.h"
#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "fx/rect.h"

// One row of a gel table; a row with a null name ends the table.
struct GelSwatch {
    const char* name;  // catalogue code, a blank and the colour's name
    int32_t reserved;
    double red, green, blue;  // transmission 0..1
};

// The four records through which warming and cooling filters are set inside other effects:
// colour, opacity, preserve highlights, exposure compensation.
struct GelParamGroup {
    static void defineWarming(fx::ParamRecord* first, double exposure);
    static void defineCooling(fx::ParamRecord* first, double exposure);
};

// Keeps a colour record in step with a list of swatches ("Custom" first): the colour is
// enabled exactly for "Custom"; in an instance the framework hosts, choosing a swatch writes its
// colour into the record and choosing "Custom" the record's default, marked as changed by the
// effect.
class SwatchColourLink {
public:
    // preset: the list's index; row: its swatch, null for "Custom" (or an index outside the
    // list, which acts as "Custom"). True when the colour was written.
    bool update(fx::ParamRecord& colour, int preset, const GelSwatch* row, bool hosted);

private:
    int filledFor_ = 0;  // the choice the colour was last filled for; new records hold "Custom"
};

class GelEngine : public fx::Plugin {
public:
    enum Record {
        kInput = 0,
        kView = 1,
        kGels = 2,
        kPresets = 3,
        kColor = 4,
        kOpacity = 5,
        kHighlights = 6,
        kExposure = 7,
        kGelsEnd = 8,
        kGrad = 9,
        kGradEnable = 10,
        kGradNd = 11,
        kDirection = 12,
        kGradSize = 13,
        kUpperLeft = 14,
        kGradEnd = 18,
        kRecordCount = 19,
    };
    enum View { kViewOutput = 0, kViewGrad = 1, kViewOriginal = 2 };

    GelEngine(const fx::PluginDescriptor* descriptor, uint32_t instanceFlags);
    // The header of the source, fresh records and tables; the copying effect defines the
    // parameters again and copies the values.
    GelEngine(const GelEngine& source);
    GelEngine& operator=(const GelEngine&) = delete;
    ~GelEngine() = default;

    // Stores the table and makes the preset names "Custom", every row's name, null.
    void setGelTable(const GelSwatch* table);
    const char* const* presetNames() const { return presetNames_.data(); }
    void defineParameters(const char* groupLabel, const GelSwatch* table);

    // The descriptor slots of a gel-list effect.
    int parameterChanged(int index);
    bool isActive() const;
    void prepare(fx::Plugin::RenderInfo* request);
    void render(fx::Plugin::RenderInfo* request);

    // For embedding effects: the filter colour (red, green, blue 0..1) and the three factors.
    void setFilter(const float colour[3], float opacity, float highlights, float exposure);
    void setFromGroup(const fx::ParamRecord* first);
    // Filters rect of a BGRA image in place. With highlight protection the unfiltered picture
    // (the same size) comes back under bright pixels; without one given, a copy is taken first.
    // A caller that filters a picture in parts gives the highlight mask of the whole
    // (makeHighlightMask of the unfiltered picture over a rectangle that holds every part), so
    // that it is made once rather than for every part.
    // The callbacks (may be null) are polled on the calling thread as the rows go.
    void apply(fx::PixelBuffer& image, const fx::Rect& rect, const fx::PixelBuffer* unfiltered,
               const fx::PixelBuffer* highlightMask = nullptr,
               fx::BlurFilter::Callbacks* callbacks = nullptr);
    // Filters by a colour per pixel (the colour image's alpha weighs it), with exposure
    // compensation and highlight protection.
    void applyColorImage(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                         const fx::PixelBuffer& colorImage, const fx::Rect& rect, float highlights,
                         float exposure, fx::BlurFilter::Callbacks* callbacks = nullptr);

    fx::ParamRecord records[kRecordCount];

private:
    void buildTables(const float colour[3]);
    // The swatch of the "presets" choice; null for "Custom" or an index outside the list.
    const GelSwatch* chosenSwatch() const;

    std::vector<const char*> presetNames_;
    const GelSwatch* gelTable_ = nullptr;
    std::vector<uint8_t> tables8_;    // red, green, blue; 256 entries each
    std::vector<uint16_t> tables16_;  // red, green, blue; 32769 entries each
    float exposure_ = 0.0f;
    float opacity_ = 1.0f;
    float highlights_ = 0.0f;
    float cachedColour_[3] = {-1.0f, -1.0f, -1.0f};
    SwatchColourLink colourLink_;
};

// Three transmission tables, one after the other: entry i of channel c = trunc(c x i).
void buildGelLut8(uint8_t* tables, float red, float green, float blue);
void buildGelLut16(uint16_t* tables, float red, float green, float blue);

// The kernels of GelEngine::applyColorImage.
void gelFilterColorImage8(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                          const fx::PixelBuffer& colorImage, float exposure, const fx::Rect& rect,
                          fx::BlurFilter::Callbacks* callbacks = nullptr);
void gelFilterColorImage16(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                           const fx::PixelBuffer& colorImage, float exposure, const fx::Rect& rect,
                           fx::BlurFilter::Callbacks* callbacks = nullptr);

// Where w = mask x trunc(amount x 255) / 255 is not 0, each colour channel of the destination
// becomes (B x (255 - w) + A x w) / 255; alpha is untouched. 8-bit BGRA, 1-channel mask.
void blendByMask8(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
                  fx::PixelBuffer& destination, float amount, const fx::Rect& rect,
                  fx::BlurFilter::Callbacks* callbacks = nullptr);
