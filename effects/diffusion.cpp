// A diffusion filter: a glow spread from a tonal selection of the picture, where the selection
// can be combined with a texture picture (ceramics, glass, metal, stone, water, wood) so that
// the glow takes the texture's structure. The texture is placed by the placement group and
// stretched over the whole picture.

#include "effects/diffusion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "effectkit/cornerPinWarp.h"
#include "effectkit/dvePlacement.h"
#include "effectkit/glow.h"
#include "effectkit/host.h"
#include "effectkit/maskView.h"
#include "effectkit/module.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/textureLoader.h"
#include "effects/modules.h"
#include "effects/recordGlow.h"
#include "effects/softRecords.h"
#include "effects/textureCatalogue.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kGlowGroup = 2,
    kSpread = 3,
    kBlend = 4,
    kBrightness = 5,
    kBlurH = 6,  // blurH, blurV and their gang form a ganged pair
    kBlurV = 7,
    kGang = 8,
    kColor = 9,
    kGlowEnd = 10,
    kMatteGroup = 11,
    kMattePosition = 12,
    kMatteRange = 13,
    kMatteBlur = 14,
    kMatteEnd = 15,
    kTextureGroup = 16,
    kTexture = 17,
    kTextureBlend = 18,
    kPlacement = 19,  // the 23 records of the placement group
    kTextureEnd = 42,
    kRecordCount = 43,
};
// Adding or removing placement records breaks this assert until kTextureEnd and kRecordCount are
// renumbered, so the group end and the record count cannot drift from the placement's size; 19 +
// 23 gives 42.
static_assert(kPlacement + DvePlacement::kParamCount == kTextureEnd);

// Only the horizontal blur's index is given, and parameterChanged forwards the whole span kBlurH
// through kGang to it, so blurV and the gang must stay directly after blurH in the enum.
constexpr GangedBlur kGlowBlur{kBlurH};
// Built from the position index only; range and blur sit right after it in the enum, in that
// order.
constexpr TonalMatte kMatte{kMattePosition};

enum View { kViewOutput = 0, kViewSelection = 1, kViewTexture = 2, kViewOriginal = 3 };

constexpr uint32_t kModuleMark = 0x4000;
constexpr uint32_t kTextureListMark = 0x200;

const char* const kViewItems[] = {"Output", "Selection", "Texture", "Original"};
const char* const kBlendItems[] = {"Texture Only", "Add",        "Subtract", "Multiply",
                                   "Screen",       "Difference", "Darken",   "Lighten"};
// Keeps the list as long as the TextureBlend enum, so the index the list returns can be passed
// straight to combineTexture as a mode.
static_assert(std::size(kBlendItems) == diffusion::BlendCount);

// The label array is filled once, on the first call, and is static, so the pointer handed to the
// list record stays valid for the program's life; row 0 acts as "no texture", since texture()
// returns null for it.
const char* const* textureLabels() {
    static const auto labels = [] {
        std::array<const char*, diffusion::kTextureRows> all{};
        for (int i = 0; i < diffusion::kTextureRows; ++i) all[i] = diffusion::kTextures[i].label;
        return all;
    }();
    return labels.data();
}

class Diffusion : public fx::Plugin {
public:
    Diffusion() : fx::Plugin(&diffusionDescriptor) { define(); }
    // A clone has the module's defaults, an empty texture cache and a fresh placement.
    Diffusion(const Diffusion& source) : fx::Plugin(source) { define(); }

    // Always active: even at zero brightness, render copies the source, and the texture view draws
    // without the glow.
    bool isActive() const { return true; }
    // Reloads the placement from its records before a render; texture() repeats this, so a render
    // that skips prepare still sees current values.
    void prepare() { placement_.update(&records[kPlacement], DvePlacement::kParamCount); }
    void render(fx::Plugin::RenderInfo& request);
    int parameterChanged(int index);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    // The matte's blur and the glow's blur run one after the other.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        return kMatte.reach(*this, request).then(recordGlowReach(*this, request));
    }
    // The texture picture of the current row at the depth asked for, loaded once per name and
    // depth; black when the file cannot be read.
    const fx::PixelBufferPtr& textureFile(int row, int bytesPerChannel);
    // The placed texture stretched over the whole picture, as the part under the destination;
    // null for "None".
    fx::PixelBufferPtr texture(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& target);
    fx::PixelBufferPtr selection(fx::Plugin::RenderInfo& request, const fx::PixelBuffer& source,
                                 const fx::Rect& rect);

    // Cache for textureFile: the file name and picture last loaded, kept across renders until the
    // row or the channel depth changes.
    std::string textureName_;
    fx::PixelBufferPtr textureImage_;
    DvePlacement placement_;
};

void Diffusion::define() {
    addFlags(9);
    records[kInput].initInput("background", "Background");
    records[kView].initList("view", "View", kViewItems, 4, kViewOutput);
    records[kGlowGroup].initGroup("glow", "Diffusion", true);
    defineSpreadList(records[kSpread], "diffusion", "Diffusion", GlowSpread);
    defineBlendList(records[kBlend], "glowBlend", "Blend", GlowScreen);
    records[kBrightness].initRange("glowBrightness", "Brightness", 0, 800, 75, 1);
    records[kBrightness].addFlags(kModuleMark);
    records[kBlurH].initRange("glowBlurH", "Horizontal Blur", 0, 300, 20, 1);
    records[kBlurH].addFlags(fx::ParamNotify);
    records[kBlurV].initRange("glowBlurV", "Vertical Blur", 0, 300, 20, 1);
    records[kBlurV].addFlags(fx::ParamNotify);
    records[kBlurV].setEnabled(false);  // the gang starts on
    records[kGang].initToggle("glowBlurGang", "Gang Blur", true);
    records[kGang].addFlags(fx::ParamNotify);
    records[kColor].initColor("glowColor", "Color", 1, 1, 1);
    records[kGlowEnd].initGroupEnd();
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, 100, 1);
    records[kMattePosition].addFlags(kModuleMark);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 80, 1);
    records[kMatteRange].addFlags(kModuleMark);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 300, 0, 1);
    records[kMatteEnd].initGroupEnd();
    records[kTextureGroup].initGroup("texture", "Texture", true);
    records[kTexture].initList("diffTexture", "Texture", textureLabels(), diffusion::kTextureRows,
                               0);
    records[kTexture].addFlags(fx::ParamNotify | kTextureListMark);
    records[kTextureBlend].initList("diffTexBlend", "Texture Blend", kBlendItems,
                                    diffusion::BlendCount, diffusion::BlendTextureOnly);
    records[kTextureBlend].setEnabled(false);  // no texture at first
    // The placement fills its own kParamCount records from kPlacement on, inside the texture
    // group, before the group end at kTextureEnd.
    placement_.defineParams(&records[kPlacement], DvePlacement::kParamCount, nullptr);
    records[kTextureEnd].initGroupEnd();
    // Registered only after every record is set up, since the host takes the array as it stands.
    setParams(records, kRecordCount);
}

// Placement records get their index relative to the group's start; for example, record 25 reaches
// the placement as 6.
int Diffusion::parameterChanged(int index) {
    if (index >= kPlacement && index < kTextureEnd) {
        DvePlacement::parameterChanged(&records[kPlacement], DvePlacement::kParamCount,
                                       index - kPlacement);
        return 0;
    }
    if (index >= kBlurH && index <= kGang) return kGlowBlur.parameterChanged(*this, index);
    // Runs because the texture list carries ParamNotify; the blend list is only usable when a
    // texture other than row 0 is picked.
    if (index == kTexture) records[kTextureBlend].setEnabled(fx::listIndex(*this, kTexture) != 0);
    return 0;
}

// The cache matches on the file's text and the channel depth, so switching between 8-bit and
// 16-bit renders reloads the same file.
const fx::PixelBufferPtr& Diffusion::textureFile(int row, int bytesPerChannel) {
    const char* file = diffusion::kTextures[row].file;
    if (textureImage_ && textureName_ == file && textureImage_->bytesPerChannel == bytesPerChannel)
        return textureImage_;
    textureName_ = file;
    textureImage_ = fx::PixelBufferPtr();
    // With no host instance, nothing is loaded and the black texture below is used.
    if (fx::Host* host = fx::Host::instance()) {
        char path[fx::Host::kPathCapacity] = {};
        host->imagePath("Carrowin Vexo v1 Diffusion", "Textures", file, path);
        // The second argument asks for a 16-bit load when the render is 16-bit, so the picture
        // matches the depth checked in the cache test.
        textureImage_ = fx::loadImageFile(path, bytesPerChannel == 2, nullptr, nullptr);
    }
    if (!textureImage_) {
        // A black texture, kept like a loaded one until the name or the depth changes. Stretched
        // over the picture, one pixel is as black as any size.
        textureImage_ = new fx::PixelBuffer(1, 1, 1, bytesPerChannel);
        // One row of a one-channel pixel: zeroing pixelRowBytes of row 0 blackens the whole
        // buffer.
        std::fill_n(textureImage_->scanLine(0), textureImage_->pixelRowBytes(), uint8_t(0));
    }
    return textureImage_;
}

fx::PixelBufferPtr Diffusion::texture(fx::Plugin::RenderInfo& request,
                                      const fx::PixelBuffer& target) {
    const int row = fx::listIndex(*this, kTexture);
    if (row == 0) return {};
    const int bytes = target.bytesPerChannel;
    // A copy of the shared pointer: while the placement is untransformed, it points at the cached
    // picture itself.
    fx::PixelBufferPtr placed = textureFile(row, bytes);
    placement_.update(&records[kPlacement], DvePlacement::kParamCount);
    if (placement_.isTransformed()) {
        // The placement draws into a clone so that the cached file picture stays untouched for
        // later renders.
        placed = placed->clone();
        placement_.render(placed.get(), &request);
    }
    // The texture covers the whole picture; this buffer is the part of it under the target.
    fx::PixelBufferPtr out(new fx::PixelBuffer(target.width, target.height, 1, bytes));
    // Uses the same reach as expandRect, so the offset places the buffer's first pixel where the
    // expanded render rectangle starts in the full picture.
    const fx::Point origin = fx::patternOrigin(request, reach(request));
    const int32_t offset[2] = {origin.x, origin.y};
    const int32_t full[2] = {request.fullWidth, request.fullHeight};
    const double W = request.fullWidth, H = request.fullHeight;
    // The texture's corners are pinned to the full picture's corners, so it is stretched to the
    // frame whatever its own aspect.
    const double quad[8] = {0, 0, W, 0, W, H, 0, H};
    const fx::Rect all = out->bounds;
    // When the warp reports an error, the fresh buffer is zeroed rather than left as allocated,
    // giving a black texture.
    if (warpCornerPin(placed.get(), out.get(), &all, offset, full, quad, 1.0) < 0)
        for (int y = 0; y < out->height; ++y)
            std::fill_n(out->scanLine(y), out->pixelRowBytes(), uint8_t(0));
    return out;
}

fx::PixelBufferPtr Diffusion::selection(fx::Plugin::RenderInfo& request,
                                        const fx::PixelBuffer& source, const fx::Rect& rect) {
    // The glow blurs the whole mask; the matte is 0 around the rectangle.
    fx::PixelBufferPtr m = kMatte.render(*this, source, rect, request);
    // Sized from the source like the matte; if depth or bounds differ, combineTexture leaves the
    // matte as it is.
    const fx::PixelBufferPtr t = texture(request, source);
    if (!t) return m;
    const int mode = fx::listIndex(*this, kTextureBlend);
    // Texture Only drops the tonal matte entirely, so the glow follows the texture alone.
    if (mode == diffusion::BlendTextureOnly) return t;
    diffusion::combineTexture(*m, *t, rect, mode);
    return m;
}

// Writes black into the colour channels of rect; the fourth channel (the layer mask) stays.
void blackColours(fx::PixelBuffer& target, const fx::Rect& rect) {
    const int bytes = target.bytesPerChannel;
    fx::forEachRowBand(rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            uint8_t* p = target.scanLine(y) + size_t(rect.left) * 4 * bytes;
            for (int x = rect.left; x < rect.right; ++x, p += 4 * bytes)
                std::fill_n(p, 3 * bytes, uint8_t(0));
        }
    });
}

void Diffusion::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    const int view = fx::listIndex(*this, kView);
    // The texture view needs no copy of the source: it shows the placed texture in grey, or black
    // when row 0 is picked.
    if (view == kViewTexture) {
        const fx::PixelBufferPtr t = texture(request, dst);
        if (t)
            fx::showGreyView(*t, dst, r);
        else
            blackColours(dst, r);
        return;
    }
    // Brightness is a percentage: the default 75 gives 0.75.
    const double g = fx::rangeValue(*this, kBrightness) / 100.0;
    // The selection is built only when it is shown or when the glow can be seen; at zero
    // brightness the output is a plain copy.
    if (view == kViewSelection || (view == kViewOutput && g > 0)) {
        const fx::PixelBufferPtr s = selection(request, src, r);
        if (view == kViewSelection) {
            fx::showGreyView(*s, dst, r);
            return;
        }
        // The source is copied first so the glow is laid onto the picture in dst; a cancel or an
        // unfinished copy skips the glow.
        if (!request.canceled && copyRows(request, dst, src, r))
            applyRecordGlow(*this, dst, *s, r, request);
        return;
    }
    // Both the Original view and an output with zero brightness end here.
    copyRows(request, dst, src, r);
}

// Full is the channel's full level: 255 for 8-bit or 32768 for 16-bit. Both inputs are first
// capped at Full; at 8-bit, Screen with 128 and 128 gives 256 − 16384/255 = 192, and Difference
// gives 256 − 32768/255 = 128.
template <class T, int64_t Full>
void combine(fx::PixelBuffer& matte, const fx::PixelBuffer& texture, const fx::Rect& rect,
             int mode) {
    fx::forEachRowBand(rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            // Both rows are indexed with the same x, so matte and texture must share one
            // coordinate origin; combineTexture has already clipped rect to both.
            T* m = reinterpret_cast<T*>(matte.scanLine(y));
            const T* t = reinterpret_cast<const T*>(texture.scanLine(y));
            for (int x = rect.left; x < rect.right; ++x) {
                // 64 bits: 2 t m reaches 2^31 at full 16-bit scale.
                const int64_t a = std::min<int64_t>(t[x], Full), b = std::min<int64_t>(m[x], Full);
                // An unknown mode leaves v at the matte's value, so the matte pixel is unchanged.
                int64_t v = b;
                switch (mode) {
                    case diffusion::BlendTextureOnly:
                        v = a;
                        break;
                    case diffusion::BlendAdd:
                        v = a + b;
                        break;
                    case diffusion::BlendSubtract:
                        v = a - b;
                        break;
                    case diffusion::BlendMultiply:
                        v = a * b / Full;
                        break;
                    case diffusion::BlendScreen:
                        v = b + a - a * b / Full;
                        break;
                    case diffusion::BlendDifference:
                        v = b + a - 2 * a * b / Full;
                        break;
                    case diffusion::BlendDarken:
                        v = std::min(a, b);
                        break;
                    case diffusion::BlendLighten:
                        v = std::max(a, b);
                        break;
                    default:
                        break;
                }
                // The clamp catches overflow and underflow: Add of 200 and 100 at 8-bit gives 255,
                // and Subtract gives 0 wherever the matte is above the texture.
                m[x] = T(std::clamp<int64_t>(v, 0, Full));
            }
        }
    });
}

const char* name() {
    return "Vexo Diffusion";
}
const char* category() {
    return "Carrowin Vexo v1 Diffusion";
}
const char* description() {
    return "Creates atmosphere by reducing contrast and sharpness and creating a glow around the "
           "highlights.";
}

}  // namespace

void diffusion::combineTexture(fx::PixelBuffer& matte, const fx::PixelBuffer& texture,
                               const fx::Rect& rect, int mode) {
    // Mismatched channels or depth, or missing data, leave the matte as it is; no error is
    // reported.
    if (matte.channels != 1 || texture.channels != 1 ||
        matte.bytesPerChannel != texture.bytesPerChannel || !matte.data || !texture.data)
        return;
    fx::Rect r = rect;
    // rect is clipped to both buffers; if nothing is left, nothing is written.
    if (!r.intersect(matte.bounds) || !r.intersect(texture.bounds)) return;
    // Depths other than 1 or 2 bytes pass through untouched.
    if (matte.bytesPerChannel == 1)
        combine<uint8_t, 255>(matte, texture, r, mode);
    else if (matte.bytesPerChannel == 2)
        combine<uint16_t, 32768>(matte, texture, r, mode);
}

const fx::PluginDescriptor diffusionDescriptor =
    fx::module::describe<Diffusion>(name, category, description);
