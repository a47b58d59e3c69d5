/*
 * Provides graduated colour filtering: a table of named gels with per-channel transmissions, the
 * list of their names, a parameter group that chooses one, and GradColourFilter, which scales each
 * channel through lookup tables. gradListColour turns a list index and a custom colour into the
 * colour to use. prepare rebuilds the tables for that colour, but only when the clamped colour has
 * changed. apply copies the source rectangle to the destination and runs the tables over it with
 * opacity and exposure. When highlights are kept, it then blends the unfiltered source back under
 * bright pixels.
 */
#include "effectkit/gradColors.h"

#include "effectkit/pixelKernels.h"
#include "effectkit/renderSource.h"
#include "effectkit/tinter.h"
#include "fx/numeric.h"

// The values are printed to four decimals in the catalogue this table follows, with a few rows
// given as exact multiples of 1/255 without saying which; they stand here as printed ("Cranberry
// 1" is the one row printed as such multiples).
const GelSwatch GradColorPresets[74] = {
    {"Custom", 0, 0.9961, 0.7961, 0.4784},
    {"Cranberry 1", 0, 243 / 255.0, 174 / 255.0, 188 / 255.0},
    {"Cranberry 2", 0, 0.8902, 0.5529, 0.5961},
    {"Cranberry 3", 0, 0.7686, 0.0, 0.3529},
    {"Tangerine 1", 0, 0.9961, 0.8157, 0.6196},
    {"Tangerine 2", 0, 0.9882, 0.7373, 0.5255},
    {"Tangerine 3", 0, 0.9804, 0.6706, 0.3765},
    {"Straw 1", 0, 1.0, 0.9412, 0.6667},
    {"Straw 2", 0, 1.0, 0.8314, 0.0},
    {"Straw 3", 0, 0.9922, 0.7216, 0.0706},
    {"Tobacco 1", 0, 1.0, 0.8078, 0.4824},
    {"Tobacco 2", 0, 0.9412, 0.7098, 0.3059},
    {"Tobacco 3", 0, 0.8941, 0.6275, 0.1412},
    {"Chocolate 1", 0, 0.8863, 0.8431, 0.8157},
    {"Chocolate 2", 0, 0.8039, 0.7255, 0.6706},
    {"Chocolate 3", 0, 0.7176, 0.6078, 0.5412},
    {"Plum 1", 0, 0.698, 0.6157, 0.7569},
    {"Plum 2", 0, 0.6196, 0.5216, 0.7059},
    {"Plum 3", 0, 0.5451, 0.451, 0.6706},
    {"Grape 1", 0, 0.6, 0.6157, 0.8078},
    {"Grape 2", 0, 0.5216, 0.5333, 0.7608},
    {"Grape 3", 0, 0.3843, 0.4, 0.6863},
    {"Tropic Blue 1", 0, 0.4549, 0.7686, 0.902},
    {"Tropic Blue 2", 0, 0.1294, 0.6902, 0.8745},
    {"Tropic Blue 3", 0, 0.0, 0.6275, 0.8627},
    {"Coral 1/8", 0, 1.0, 0.9804, 0.9647},
    {"Coral 1/4", 0, 1.0, 0.9725, 0.9294},
    {"Coral 1/2", 0, 1.0, 0.9569, 0.8902},
    {"Coral 1", 0, 1.0, 0.9333, 0.8078},
    {"Coral 2", 0, 1.0, 0.8941, 0.7216},
    {"Coral 3", 0, 1.0, 0.8902, 0.6863},
    {"Coral 4", 0, 1.0, 0.8549, 0.6353},
    {"Coral 5", 0, 0.9961, 0.7961, 0.4784},
    {"Magenta 1", 0, 0.9961, 0.949, 0.9686},
    {"Magenta 2", 0, 0.949, 0.8941, 0.9412},
    {"Magenta 3", 0, 0.9098, 0.7373, 0.8471},
    {"Magenta 4", 0, 0.8667, 0.651, 0.8},
    {"Magenta 5", 0, 0.8235, 0.5686, 0.749},
    {"Pink 1", 0, 0.9922, 0.9098, 0.9451},
    {"Pink 2", 0, 0.9804, 0.8353, 0.898},
    {"Pink 3", 0, 0.9725, 0.7569, 0.851},
    {"Pink 4", 0, 0.9647, 0.6784, 0.8039},
    {"Pink 5", 0, 0.9569, 0.6, 0.7569},
    {"Red 1", 0, 0.9922, 0.9059, 0.8941},
    {"Red 2", 0, 0.9882, 0.8275, 0.8078},
    {"Red 3", 0, 0.9686, 0.6314, 0.6039},
    {"Red 4", 0, 0.9529, 0.4431, 0.3765},
    {"Red 5", 0, 0.9294, 0.098, 0.2275},
    {"Yellow 1", 0, 1.0, 0.9922, 0.9098},
    {"Yellow 2", 0, 0.9882, 0.9882, 0.8353},
    {"Yellow 3", 0, 1.0, 0.9647, 0.5176},
    {"Yellow 4", 0, 1.0, 0.9569, 0.3098},
    {"Yellow 5", 0, 1.0, 0.949, 0.0},
    {"Green 1", 0, 0.9333, 0.9647, 0.9059},
    {"Green 2", 0, 0.8941, 0.9451, 0.8471},
    {"Green 3", 0, 0.7098, 0.8588, 0.6824},
    {"Green 4", 0, 0.6157, 0.8235, 0.6078},
    {"Green 5", 0, 0.2706, 0.7255, 0.4863},
    {"Cyan 1", 0, 0.9255, 0.9725, 0.9961},
    {"Cyan 2", 0, 0.7804, 0.8863, 0.9647},
    {"Cyan 3", 0, 0.6745, 0.8314, 0.9451},
    {"Cyan 4", 0, 0.3255, 0.7176, 0.9098},
    {"Cyan 5", 0, 0.0, 0.6196, 0.8588},
    {"Cool Blue 1", 0, 0.7804, 0.8353, 0.9333},
    {"Cool Blue 2", 0, 0.6824, 0.7608, 0.8941},
    {"Cool Blue 3", 0, 0.4941, 0.6392, 0.8353},
    {"Cool Blue 4", 0, 0.298, 0.502, 0.7373},
    {"Cool Blue 5", 0, 0.1725, 0.4627, 0.7137},
    {"Blue 1", 0, 0.7804, 0.8667, 0.9529},
    {"Blue 2", 0, 0.6745, 0.8039, 0.9255},
    {"Blue 3", 0, 0.4784, 0.6863, 0.8706},
    {"Blue 4", 0, 0.0, 0.5647, 0.8157},
    {"Blue 5", 0, 0.0, 0.4902, 0.7725},
    {nullptr, 0, 0.0, 0.0, 0.0},
};

namespace {

// Channel values run from 0 to 255 and from 0 to 32768 inclusive, hence 256 and 32769 entries per
// channel.
constexpr int kTable8 = 256;
constexpr int kTable16 = 32769;

// Copies the first kGradColorRows names and appends a null, which is the shape the list record is
// given.
struct NameList {
    const char* names[kGradColorRows + 1];
    NameList() {
        for (int i = 0; i < kGradColorRows; ++i) names[i] = GradColorPresets[i].name;
        names[kGradColorRows] = nullptr;
    }
};

double unitOrZero(double v) {
    return fx::clampUnit(v);
}

// Entry i of channel c sits at c x (Full + 1) + i and is trunc(k x i), where k is the clamped
// transmission, kept within 0..Full. Example: Full 255, k 0.5, i 255 gives trunc(127.5) = 127.
template <class T, int Full>
void buildTables(T* tables, const double colour[3]) {
    for (int c = 0; c < 3; ++c) {
        const double k = unitOrZero(colour[c]);
        for (int i = 0; i <= Full; ++i) {
            const int v = fx::truncToInt(k * (double(i) / Full) * Full);
            tables[c * (Full + 1) + i] = T(v < 0 ? 0 : (v > Full ? Full : v));
        }
    }
}

}  // namespace

const char* const* gradColorNames() {
    // Built on the first call only; later calls return the same array.
    static const NameList list;
    return list.names;
}

// Indices 1..kGradColorRows-1 take the preset's transmission as stored, unclamped. Index 0
// ("Custom") and any index outside the list take custom clamped to 0..1, so row 0's colour is
// never read here.
void gradListColour(int k, const double custom[3], double out[3]) {
    if (k > 0 && k < kGradColorRows) {
        const GelSwatch& row = GradColorPresets[k];
        out[0] = row.red, out[1] = row.green, out[2] = row.blue;
        return;
    }
    for (int c = 0; c < 3; ++c) out[c] = unitOrZero(custom[c]);
}

// Fills seven consecutive records from first: group start, presets list, colour defaulting to row
// 0, opacity (default 100), preserve highlights and exposure compensation (both default 0), and
// group end. The start and end records get the same flag.
void defineGradColourGroup(fx::ParamRecord* first, const char* key, const char* label) {
    constexpr uint32_t group = 0x200;
    const GelSwatch& custom = GradColorPresets[0];
    first[0].initGroup(key, label, true);
    first[0].addFlags(group);
    first[1].initList("presets", "Presets", gradColorNames(), kGradColorRows, 0);
    first[1].addFlags(0x310);
    first[2].initColor("color", "Color", custom.red, custom.green, custom.blue);
    first[3].initRange("opacity", "Opacity", 0, 100, 100, 1);
    first[4].initRange("highlights", "Preserve Highlights", 0, 100, 0, 1);
    first[5].initRange("exposure", "Exposure Compensation", 0, 100, 0, 1);
    first[6].initGroupEnd();
    first[6].addFlags(group);
}

void buildGradLut8(uint8_t* tables, const double colour[3]) {
    buildTables<uint8_t, 255>(tables, colour);
}

void buildGradLut16(uint16_t* tables, const double colour[3]) {
    buildTables<uint16_t, 32768>(tables, colour);
}

// Builds the tables for white, so they hold valid entries before the first prepare.
GradColourFilter::GradColourFilter() : tables8_(3 * kTable8), tables16_(3 * kTable16) {
    const double white[3] = {1.0, 1.0, 1.0};
    buildGradLut8(tables8_.data(), white);
    buildGradLut16(tables16_.data(), white);
}

void GradColourFilter::prepare(const double colour[3]) {
    double c[3];
    for (int i = 0; i < 3; ++i) c[i] = unitOrZero(colour[i]);
    // An unchanged clamped colour skips rebuilding both tables, the 16-bit one being 3 x 32769
    // entries.
    if (c[0] == cached_[0] && c[1] == cached_[1] && c[2] == cached_[2]) return;
    for (int i = 0; i < 3; ++i) cached_[i] = c[i];
    buildGradLut8(tables8_.data(), c);
    buildGradLut16(tables16_.data(), c);
}

bool GradColourFilter::apply(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& rect,
                             double opacity, double exposure, double highlights,
                             fx::Plugin::RenderInfo& request) const {
    // Every pass polls the request; the first that is told to stop ends the filter.
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(request);
    // The lookup pass rewrites dst in place, so dst must first receive the source rectangle.
    if (!copyRows(request, dst, src, rect)) return false;
    const bool eight = dst.bytesPerChannel == 1;
    if (eight)
        applyGelLuts8(dst, tables8_.data(), float(opacity), float(exposure), rect, &callbacks);
    else
        applyGelLuts16(dst, tables16_.data(), float(opacity), float(exposure), rect, &callbacks);
    if (request.canceled) return false;
    // Zero, negative or NaN highlights finish here without building a mask.
    if (!(highlights > 0.0)) return true;
    if (request.isCanceled()) return false;
    // The mask is taken from src because dst already holds filtered values.
    const fx::PixelBufferPtr mask = makeHighlightMask(src, rect, &callbacks);
    if (!mask || request.canceled) return false;
    // Per blendByMask8, w = mask x trunc(highlights x 255) / 255 and each colour channel becomes
    // (dst x (255 - w) + src x w) / 255. With highlights 1 and mask 255, the pixel returns to src;
    // where w is 0, dst keeps its filtered value.
    if (eight)
        blendByMask8(src, dst, *mask, dst, float(highlights), rect, &callbacks);
    else
        blendByMask16(src, dst, *mask, dst, float(highlights), rect, &callbacks);
    return !request.canceled;
}
