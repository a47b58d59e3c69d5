/*
 * Colour filtering for gel effects: per-channel tables multiply each channel by a gel colour, and
 * an optional grad draws a corner-pinned graduated mask over the picture. defineParameters builds
 * the records and a preset list from a swatch table ending at a row without a name; prepare picks
 * the colour from a swatch or the colour record, rebuilds the tables only when it changed, and
 * stores opacity, highlights and exposure as fractions; render then copies the input, filters it
 * through apply and mixes in the grad. setFilter and setFromGroup let another effect drive the
 * same tables from its own four gel records.
 */
#include "effectkit/gelEngine.h"

#include <cstring>

#include "effectkit/clipRect.h"
#include "effectkit/colorKernels.h"
#include "effectkit/gradientRamp.h"
#include "effectkit/luma.h"
#include "effectkit/maskView.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tinter.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

const char* const kViewItems[] = {"Output", "Grad", "Original"};
const char* const kDirectionItems[] = {"Top-to-bottom", "Bottom-to-top", "Left-to-right",
                                       "Right-to-left"};
constexpr double kDefaultColour[3] = {254.0 / 255.0, 203.0 / 255.0, 121.0 / 255.0};
constexpr uint32_t kGroupFlag = 0x200;
constexpr int kTable8 = 256;
// The 16-bit scale runs 0 to 0x8000, so its tables need 32769 entries; the 8-bit ones need 256.
constexpr int kTable16 = 32769;

bool isFormat(const fx::PixelBuffer& b, int channels, int bytes) {
    return b.data && b.channels == channels && b.bytesPerChannel == bytes;
}

inline int clampFull(int v, int full) {
    return v < 0 ? 0 : (v > full ? full : v);
}

// Filters each pixel by the matching pixel of a colour image: each channel is multiplied by the
// colour's channel on the 0..Full scale (8-bit 200 and 128 give 200 * 128 / 255 = 100), and the
// colour image's alpha decides how much of that replaces the source. Nothing happens unless all
// three buffers are four channels of T, and only the part of rect all three cover is done.
template <class T, int Full>
void filterByColourImage(const fx::PixelBuffer& src, fx::PixelBuffer& dst,
                         const fx::PixelBuffer& colours, float exposure, const fx::Rect& rect,
                         fx::BlurFilter::Callbacks* callbacks) {
    constexpr int bytes = sizeof(T);
    if (!isFormat(src, 4, bytes) || !isFormat(dst, 4, bytes) || !isFormat(colours, 4, bytes))
        return;
    fx::Rect r = clipRect(rect, dst.bounds);
    r = clipRect(r, src.bounds);
    r = clipRect(r, colours.bounds);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const T* s = reinterpret_cast<const T*>(src.pixelAddress(r.left, y));
                const T* k = reinterpret_cast<const T*>(colours.pixelAddress(r.left, y));
                T* d = reinterpret_cast<T*>(dst.pixelAddress(r.left, y));
                for (int x = r.left; x < r.right; ++x, s += 4, k += 4, d += 4) {
                    // Inputs are held to 0..Full, so values above the scale, such as 16-bit values
                    // over 0x8000, cannot push results out of range.
                    const int a = clampFull(k[3], Full);
                    int f[3];
                    for (int c = 0; c < 3; ++c)
                        f[c] = clampFull(s[c], Full) * clampFull(k[c], Full) / Full;
                    // Exposure adds back part of the brightness the filter took: exposure times
                    // the drop in luma from source to filtered pixel goes onto every channel, so
                    // exposure 1 with lumas 150 and 100 adds 50.
                    if (exposure != 0.0f) {
                        const T filtered[4] = {T(f[0]), T(f[1]), T(f[2]), 0};
                        const int before = Full == 255
                                               ? luma8(reinterpret_cast<const uint8_t*>(s))
                                               : luma16(reinterpret_cast<const uint16_t*>(s));
                        const int after = Full == 255
                                              ? luma8(reinterpret_cast<const uint8_t*>(filtered))
                                              : luma16(reinterpret_cast<const uint16_t*>(filtered));
                        const int delta = fx::truncToInt(double(exposure) * (before - after));
                        for (int c = 0; c < 3; ++c) f[c] = clampFull(f[c] + delta, Full);
                    }
                    // Colour-image alpha a = Full uses the filtered value alone and a = 0 keeps
                    // the source channel; the source alpha passes through unchanged.
                    const T alpha = s[3];
                    for (int c = 0; c < 3; ++c)
                        d[c] = T((int64_t(f[c]) * a + int64_t(clampFull(s[c], Full)) * (Full - a)) /
                                 Full);
                    d[3] = alpha;
                }
            }
        },
        callbacks);
}

}  // namespace

// ---- Tables and kernels ----

void buildGelLut8(uint8_t* tables, float red, float green, float blue) {
    // Three tables of 256 entries one after another, red then green then blue; entry i is the
    // component times i, truncated and held to 255, so 1 maps each value to itself and 0.5 maps
    // 255 to 127.
    const float colour[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kTable8; ++i)
            tables[c * kTable8 + i] =
                uint8_t(clampFull(fx::truncToInt(double(colour[c] * float(i))), 255));
}

// The same on the 16-bit scale: three tables of 32769 entries, held to 0x8000.
void buildGelLut16(uint16_t* tables, float red, float green, float blue) {
    const float colour[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kTable16; ++i)
            tables[c * kTable16 + i] =
                uint16_t(clampFull(fx::truncToInt(double(colour[c] * float(i))), 0x8000));
}

void gelFilterColorImage8(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                          const fx::PixelBuffer& colorImage, float exposure, const fx::Rect& rect,
                          fx::BlurFilter::Callbacks* callbacks) {
    filterByColourImage<uint8_t, 255>(source, destination, colorImage, exposure, rect, callbacks);
}

void gelFilterColorImage16(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                           const fx::PixelBuffer& colorImage, float exposure, const fx::Rect& rect,
                           fx::BlurFilter::Callbacks* callbacks) {
    filterByColourImage<uint16_t, 0x8000>(source, destination, colorImage, exposure, rect,
                                          callbacks);
}

// Mixes a into the destination by the mask times amount: k = amount * 255 and w = mask * k / 255,
// so mask 255 at amount 0.5 gives w = 127, about half of a. Pixels with w = 0 are not written, and
// alpha is never touched; protectHighlights passes one buffer as both b and destination, which
// works because each channel is read before it is written.
void blendByMask8(const fx::PixelBuffer& a, const fx::PixelBuffer& b, const fx::PixelBuffer& mask,
                  fx::PixelBuffer& destination, float amount, const fx::Rect& rect,
                  fx::BlurFilter::Callbacks* callbacks) {
    if (!isFormat(a, 4, 1) || !isFormat(b, 4, 1) || !isFormat(mask, 1, 1) ||
        !isFormat(destination, 4, 1))
        return;
    const unsigned k = unsigned(clampFull(fx::truncToInt(double(amount) * 255.0), 255));
    fx::Rect r = clipRect(rect, destination.bounds);
    for (const fx::PixelBuffer* image : {&a, &b, &mask}) r = clipRect(r, image->bounds);
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const uint8_t* pa = a.pixelAddress(r.left, y);
                const uint8_t* pb = b.pixelAddress(r.left, y);
                const uint8_t* m = mask.pixelAddress(r.left, y);
                uint8_t* d = destination.pixelAddress(r.left, y);
                for (int x = r.left; x < r.right; ++x, pa += 4, pb += 4, d += 4, ++m) {
                    const unsigned w = *m * k / 255u;
                    if (w == 0) continue;
                    for (int c = 0; c < 3; ++c)
                        d[c] = uint8_t((pb[c] * (255u - w) + pa[c] * w) / 255u);
                }
            }
        },
        callbacks);
}

// ---- Parameter groups ----

namespace {
// Fills four consecutive records, colour, opacity, highlights and exposure, the layout
// setFromGroup reads back. Opacity and highlights start at 50 percent; exposure arrives as a
// fraction and is shown in percent.
void defineGelGroup(fx::ParamRecord* g, double red, double green, double blue,
                    const char* const keys[3], double exposure) {
    g[0].initColor("color", "Color", red, green, blue);
    g[1].initRange(keys[0], "Opacity", 0, 100, 50, 1);
    g[2].initRange(keys[1], "Preserve Highlights", 0, 100, 50, 1);
    g[3].initRange(keys[2], "Exposure Compensation", 0, 100, exposure * 100.0, 1);
}
}  // namespace

void GelParamGroup::defineWarming(fx::ParamRecord* first, double exposure) {
    static const char* const keys[3] = {"warmingOpacity", "warmingHighlights", "warmingExposure"};
    defineGelGroup(first, 1.0, 203.0 / 255.0, 121.0 / 255.0, keys, exposure);
}

void GelParamGroup::defineCooling(fx::ParamRecord* first, double exposure) {
    static const char* const keys[3] = {"coolingOpacity", "coolingHighlights", "coolingExposure"};
    defineGelGroup(first, 1.0 / 3.0, 2.0 / 3.0, 1.0, keys, exposure);
}

// ---- The engine ----

GelEngine::GelEngine(const fx::PluginDescriptor* descriptor, uint32_t instanceFlags)
    : fx::Plugin(descriptor), tables8_(3 * kTable8), tables16_(3 * kTable16) {
    // Tables start with colour 1, which maps every value to itself, so they hold valid entries
    // before any colour is chosen.
    addFlags(instanceFlags);
    buildGelLut8(tables8_.data(), 1, 1, 1);
    buildGelLut16(tables16_.data(), 1, 1, 1);
}

GelEngine::GelEngine(const GelEngine& source)
    : fx::Plugin(source), tables8_(3 * kTable8), tables16_(3 * kTable16) {
    // The copy starts from the same colour-1 tables rather than taking the source's.
    buildGelLut8(tables8_.data(), 1, 1, 1);
    buildGelLut16(tables16_.data(), 1, 1, 1);
}

// Names are "Custom", then each row's name up to the first row without one, then a null end; a
// null table gives only "Custom". chosenSwatch counts rows as the size less these two extras.
void GelEngine::setGelTable(const GelSwatch* table) {
    gelTable_ = table;
    presetNames_.clear();
    presetNames_.push_back("Custom");
    for (const GelSwatch* row = table; row && row->name; ++row) presetNames_.push_back(row->name);
    presetNames_.push_back(nullptr);
}

// setGelTable runs first because the presets list is built from its names, rows + 1 items without
// the null end.
void GelEngine::defineParameters(const char* groupLabel, const GelSwatch* table) {
    setGelTable(table);
    // A cache of -1 in every channel makes the next buildTables rebuild for any colour other than
    // that.
    for (float& c : cachedColour_) c = -1.0f;
    fx::ParamRecord* r = records;
    r[kInput].initInput("input", "Input");
    r[kView].initList("view", "View", kViewItems, 3, kViewOutput);
    r[kGels].initGroup("Gels", groupLabel, true);
    r[kGels].addFlags(kGroupFlag);
    r[kPresets].initList("presets", "Presets", presetNames(), int(presetNames_.size()) - 1, 0);
    r[kPresets].addFlags(0x310);
    r[kColor].initColor("color", "Color", kDefaultColour[0], kDefaultColour[1], kDefaultColour[2]);
    r[kOpacity].initRange("opacity", "Opacity", 0, 100, 100, 1);
    r[kHighlights].initRange("highlights", "Preserve Highlights", 0, 100, 50, 1);
    r[kExposure].initRange("exposure", "Exposure Compensation", 0, 100, 0, 1);
    r[kGelsEnd].initGroupEnd();
    r[kGelsEnd].addFlags(kGroupFlag);
    r[kGrad].initGroup("Grad", "Grad", true);
    r[kGrad].addFlags(kGroupFlag);
    r[kGradEnable].initToggle("gradEnable", "Enable", false);
    r[kGradEnable].addFlags(fx::ParamNotify);
    r[kGradNd].initRange("grad_nd", "ND Brightness", 0, 100, 0, 1);
    r[kDirection].initList("dir", "Direction", kDirectionItems, 4, GradTopToBottom);
    r[kGradSize].initRange("grad_size", "Size", 1, 199, 100, 1);
    static const char* const cornerKeys[4] = {"ul", "ur", "lr", "ll"};
    static const char* const cornerLabels[4] = {"Upper-Left", "Upper-Right", "Lower-Right",
                                                "Lower-Left"};
    static const double corners[8] = {-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5};
    // The grad's corners are offsets from the picture's centre in picture widths and heights,
    // hidden from the tree; render turns them into full-picture pixels.
    for (int i = 0; i < 4; ++i) {
        r[kUpperLeft + i].initPoint(cornerKeys[i], cornerLabels[i], corners[2 * i],
                                    corners[2 * i + 1]);
        r[kUpperLeft + i].addFlags(fx::ParamHidden);
    }
    r[kGradEnd].initGroupEnd();
    r[kGradEnd].addFlags(kGroupFlag);
    setParams(records, kRecordCount);
}

// Preset 0 is Custom and gives null; preset k picks row k - 1. With three rows there are 5 names,
// so rows is 3 and preset 2 gives gelTable_[1]; a preset beyond the rows or a missing table gives
// null.
const GelSwatch* GelEngine::chosenSwatch() const {
    const int preset = fx::listIndex(*this, kPresets);
    const int rows = int(presetNames_.size()) - 2;  // without "Custom" and the end
    return preset > 0 && preset <= rows && gelTable_ ? &gelTable_[preset - 1] : nullptr;
}

// The colour record is editable only for Custom; a null row forces preset 0, so Custom is what
// filledFor_ records.
bool SwatchColourLink::update(fx::ParamRecord& colour, int preset, const GelSwatch* row,
                              bool hosted) {
    colour.setEnabled(row == nullptr);
    if (!row) preset = 0;
    // Filled when the choice changes, not each time the handler runs: after a preset text is
    // read every handler runs once more, and a "Custom" colour that the text named must not
    // fall back to the default then.
    if (!hosted || preset == filledFor_) return false;
    filledFor_ = preset;
    double* value = colour.v.color.value;
    // A swatch fills the colour from its row; Custom restores the record's default colour.
    if (row) {
        value[0] = row->red, value[1] = row->green, value[2] = row->blue;
    } else {
        for (int c = 0; c < 3; ++c) value[c] = colour.v.color.defaultValue[c];
    }
    colour.setChangedByEffect(true);
    return true;
}

// Handles the presets list and the grad switch, returning 1 for them and 0 for any other index.
int GelEngine::parameterChanged(int index) {
    if (index == kPresets) {
        // flags & PluginHosted is the hosted argument, so a preset fills the colour record only
        // while that flag is set.
        colourLink_.update(records[kColor], fx::listIndex(*this, kPresets), chosenSwatch(),
                           flags & fx::PluginHosted);
        return 1;
    }
    if (index == kGradEnable) {
        const bool on = boolValue(kGradEnable);
        // Every record from ND brightness through the lower-left corner follows the switch,
        // relying on their order in the record list.
        for (int i = kGradNd; i <= kUpperLeft + 3; ++i) records[i].setEnabled(on);
        return 1;
    }
    return 0;
}

// In the output view the effect is active only with some opacity, or with the grad enabled and ND
// brightness above 0.
bool GelEngine::isActive() const {
    const int view = fx::listIndex(*this, kView);
    if (view == kViewOriginal) return false;
    if (view == kViewGrad) return true;
    return fx::rangeValue(*this, kOpacity) > 0 ||
           (boolValue(kGradEnable) && fx::rangeValue(*this, kGradNd) > 0);
}

// Tables are rebuilt only when the colour's bytes differ from the cached ones, so repeated
// prepares with one colour skip the work.
void GelEngine::buildTables(const float colour[3]) {
    if (std::memcmp(colour, cachedColour_, sizeof cachedColour_) == 0) return;
    std::memcpy(cachedColour_, colour, sizeof cachedColour_);
    buildGelLut8(tables8_.data(), colour[0], colour[1], colour[2]);
    buildGelLut16(tables16_.data(), colour[0], colour[1], colour[2]);
}

// A chosen swatch overrides the colour record; the three ranges are stored as fractions for apply.
void GelEngine::prepare(fx::Plugin::RenderInfo*) {
    float colour[3];
    if (const GelSwatch* row = chosenSwatch()) {
        colour[0] = float(row->red), colour[1] = float(row->green), colour[2] = float(row->blue);
    } else {
        colorValueF(kColor, colour[0], colour[1], colour[2]);
    }
    buildTables(colour);
    exposure_ = float(fx::rangeValue(*this, kExposure) / 100.0);
    opacity_ = float(fx::rangeValue(*this, kOpacity) / 100.0);
    highlights_ = float(fx::rangeValue(*this, kHighlights) / 100.0);
    records[kInput].setBit17(fx::listIndex(*this, kView) == kViewGrad);
}

// Values are fractions, as prepare stores them; the tables are rebuilt only for a new colour.
void GelEngine::setFilter(const float colour[3], float opacity, float highlights, float exposure) {
    buildTables(colour);
    opacity_ = opacity;
    highlights_ = highlights;
    exposure_ = exposure;
}

// Reads four records laid out as defineGelGroup fills them, turning the percentages into
// fractions.
void GelEngine::setFromGroup(const fx::ParamRecord* first) {
    const double* c = first[0].v.color.value;
    const float colour[3] = {float(c[0]), float(c[1]), float(c[2])};
    setFilter(colour, float(first[1].v.range.value / 100.0), float(first[2].v.range.value / 100.0),
              float(first[3].v.range.value / 100.0));
}

namespace {
void protectHighlights(const fx::PixelBuffer& unfiltered, fx::PixelBuffer& image,
                       const fx::Rect& rect, float highlights, const fx::PixelBuffer* made,
                       fx::BlurFilter::Callbacks* callbacks) {
    // A mask from the caller is used as given; otherwise one is built from the unfiltered picture
    // for rect.
    const fx::PixelBufferPtr mask =
        made ? fx::PixelBufferPtr() : makeHighlightMask(unfiltered, rect, callbacks);
    if (!made && !mask) return;  // stopped while the mask was made
    const fx::PixelBuffer& m = made ? *made : *mask;
    // The image's depth picks the 8- or 16-bit blend, mixing the unfiltered picture back in
    // through the mask.
    if (image.bytesPerChannel == 1)
        blendByMask8(unfiltered, image, m, image, highlights, rect, callbacks);
    else
        blendByMask16(unfiltered, image, m, image, highlights, rect, callbacks);
}
}  // namespace

void GelEngine::apply(fx::PixelBuffer& image, const fx::Rect& rect,
                      const fx::PixelBuffer* unfiltered, const fx::PixelBuffer* highlightMask,
                      fx::BlurFilter::Callbacks* callbacks) {
    // Restoring highlights needs the picture from before the tables run; without one from the
    // caller the image is copied first, and the copy lives until the function returns.
    fx::PixelBufferPtr copy;
    if (!unfiltered && highlights_ != 0.0f) {
        copy = image.clone();
        unfiltered = copy.get();
    }
    if (image.bytesPerChannel == 1)
        applyGelLuts8(image, tables8_.data(), opacity_, exposure_, rect, callbacks);
    else
        applyGelLuts16(image, tables16_.data(), opacity_, exposure_, rect, callbacks);
    // Highlights are restored only when the unfiltered picture has the image's format.
    if (highlights_ > 0.0f && unfiltered && unfiltered->sameFormat(image))
        protectHighlights(*unfiltered, image, rect, highlights_, highlightMask, callbacks);
}

// Filters by a colour image instead of the tables, then restores highlights from source through a
// mask built here.
void GelEngine::applyColorImage(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                                const fx::PixelBuffer& colorImage, const fx::Rect& rect,
                                float highlights, float exposure,
                                fx::BlurFilter::Callbacks* callbacks) {
    if (destination.bytesPerChannel == 1)
        gelFilterColorImage8(source, destination, colorImage, exposure, rect, callbacks);
    else
        gelFilterColorImage16(source, destination, colorImage, exposure, rect, callbacks);
    if (highlights > 0.0f && source.sameFormat(destination))
        protectHighlights(source, destination, rect, highlights, nullptr, callbacks);
}

// The output view copies the input into the request's rows and filters it with the input as the
// unfiltered picture, so apply makes no copy of its own; the grad follows only when enabled or
// shown on its own.
void GelEngine::render(fx::Plugin::RenderInfo* request) {
    fx::PixelBuffer* image = request ? request->image : nullptr;
    if (!image) return;
    const fx::PixelBufferPtr in = inputImage(kInput);
    const fx::Rect& rect = request->bufferRect;
    const int view = fx::listIndex(*this, kView);
    BlurFilter::BlurCallbacks callbacks = requestCallbacks(*request);
    if (view == kViewOutput && in) {
        if (!copyRows(*request, *image, *in, rect)) return;
        apply(*image, rect, in.get(), nullptr, &callbacks);
    }
    if ((!boolValue(kGradEnable) && view != kViewGrad) || request->isCanceled()) return;

    // Corner offsets become full-picture pixels: -0.5 lands on 0 and 0.5 on the full size, so
    // fullWidth 1920 and an offset of 0.25 give 1440.
    double corners[8];
    for (int i = 0; i < 4; ++i) {
        double px, py;
        pointValue(kUpperLeft + i, px, py);
        corners[2 * i] = request->fullWidth * (px + 0.5);
        corners[2 * i + 1] = request->fullHeight * (py + 0.5);
    }
    // Only the request's rectangle of the mask is drawn and read.
    fx::PixelBuffer mask(image->width, image->height, 1, image->bytesPerChannel);
    // No margins: the grad starts where the request's region lies in the picture.
    const fx::Point origin = fx::patternOrigin(*request, fx::Reach());
    const int32_t offset[2] = {origin.x, origin.y};
    const int32_t full[2] = {request->fullWidth, request->fullHeight};
    const double size = fx::rangeValue(*this, kGradSize) / 100.0;
    const int direction = fx::listIndex(*this, kDirection);
    // Each pixel of the warp depends on its own position alone, so the rows can go in bands.
    const fx::Rect drawn = clipRect(rect, mask.bounds);
    const size_t row = size_t(drawn.width()) * size_t(mask.bytesPerPixel);
    // Each band clears its rows of the mask, then draws the grad into them; a false result from
    // renderRows ends the render.
    if (!renderRows(*request, drawn, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                std::memset(mask.pixelAddress(drawn.left, y), 0, row);
            const fx::Rect band{top, drawn.left, bottom, drawn.right};
            renderGradMask(mask, corners, size, offset, full, band, direction);
        }))
        return;

    if (view == kViewGrad) {
        // The grad as grey over the picture's own layer mask.
        if (in && !copyRows(*request, *image, *in, rect)) return;
        greyToBgra(mask, *image, rect);
        return;
    }
    // Without an input there is nothing to mix or darken.
    if (!in) return;
    const double nd = fx::rangeValue(*this, kGradNd) / 100.0;
    // The input and the filtered image are mixed through the mask at full amount, then, with ND
    // above 0 and no cancel, the image is darkened through the same mask by nd as a fraction.
    if (request->is16Bit) {
        mixByMask16(*in, *image, mask, *image, 1.0f, rect, &callbacks);
        if (nd > 0 && !request->isCanceled()) darkenByMask16(*image, mask, rect, nd, &callbacks);
    } else {
        mixByMask8(*in, *image, mask, *image, 1.0f, rect, &callbacks);
        if (nd > 0 && !request->isCanceled()) darkenByMask8(*image, mask, rect, nd, &callbacks);
    }
}
