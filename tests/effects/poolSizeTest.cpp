// The per-pixel passes run in row bands on the worker pool: whatever the pool's size, every
// effect and every engine kernel gives the same pixels, bit for bit. The pictures are large
// enough to be cut into one band per thread.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effectkit/colorAdjust.h"
#include "effectkit/colorCorrector.h"
#include "effectkit/colorKernels.h"
#include "effectkit/cornerPinWarp.h"
#include "effectkit/dvePlacement.h"
#include "effectkit/gelEngine.h"
#include "effectkit/glow.h"
#include "effectkit/lights.h"
#include "effectkit/lut.h"
#include "effectkit/matte.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/rowBlend.h"
#include "effectkit/sobelFilter.h"
#include "effectkit/srgbConverter.h"
#include "effectkit/tinter.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/poolSize.h"

namespace {

// 420 x 330 is not a multiple of the 37 x 29 mask tiles, so partial tiles fall at the right and
// bottom edges.
constexpr int kWidth = 420;
constexpr int kHeight = 330;
// The single-thread result is the first one rendered and serves as the reference for 3 and 8
// threads.
constexpr unsigned kPoolSizes[] = {1, 3, 8};

// A one-channel mask of the picture's size and depth: a hashed pattern with empty and full
// stretches.
fx::PixelBufferPtr makeMask(int bytes) {
    fx::PixelBufferPtr m(new fx::PixelBuffer(kWidth, kHeight, 1, bytes));
    const int full = bytes == 1 ? 255 : 32768;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Different multipliers for x and y keep rows from repeating one another.
            const uint32_t h = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u);
            // Tiles of 37 by 29 pixels cycle through empty, full, and hashed levels from 0 to full
            // scale, so kernels meet every mask case.
            const int v = (x / 37 + y / 29) % 3 == 0
                              ? 0
                              : ((x / 37 + y / 29) % 3 == 1 ? full : int(h % uint32_t(full + 1)));
            if (bytes == 1)
                m->scanLine(y)[x] = uint8_t(v);
            else
                reinterpret_cast<uint16_t*>(m->scanLine(y))[x] = uint16_t(v);
        }
    return m;
}

// Runs `render` on a copy of the scene at every pool size and expects one result.
void expectSameForEveryPoolSize(
    const std::string& what, int bytes,
    const std::function<fx::PixelBufferPtr(const fx::PixelBuffer&)>& render) {
    // Every failure inside, including those in the render callback, reports the case and its
    // depth.
    SCOPED_TRACE(what + ", depth " + std::to_string(bytes));
    // The scene is made once and passed as const, so every pool size renders the same input.
    const fx::PixelBufferPtr scene = vtest::makeScene(kWidth, kHeight, bytes);
    fx::PixelBufferPtr first;
    for (unsigned threads : kPoolSizes) {
        // Constructed with this pass's thread count and destroyed at the end of the pass, before
        // the next size is set up.
        vtest::PoolSize pool(threads);
        const fx::PixelBufferPtr out = render(*scene);
        ASSERT_TRUE(out);
        // The first output is only stored; there is nothing yet to compare it with.
        if (!first) {
            first = out;
            continue;
        }
        // firstDifference reports where the outputs first part, which helps find the band edge at
        // fault.
        ASSERT_EQ(vtest::maxDifference(*first, *out), 0)
            << threads << " threads: " << vtest::firstDifference(*first, *out);
    }
}

struct EffectCase {
    const char* what;
    const fx::PluginDescriptor* descriptor;
    // Key and value pairs applied in order with EffectInstance::set before rendering.
    std::vector<std::pair<const char*, double>> settings;
};

TEST(PoolSize, EveryEffectRendersTheSamePixelsWholeAndInBands) {
    const EffectCase cases[] = {
        {"bleach bypass",
         &bleachBypassDescriptor,
         {{"amount", 80}, {"saturation", -30}, {"contrast", 20}, {"temperature", 15}}},
        {"color correct",
         &colorCorrectDescriptor,
         {{"ccMasterHue", 20},
          {"ccMasterSat", 15},
          {"ccContrast", 10},
          {"ccShadBri", 20},
          {"ccHighR", 10}}},
        {"color correct, midtones view", &colorCorrectDescriptor, {{"view", 2}}},
        {"cross processing, print to slide", &crossProcessingDescriptor, {{"mode", 0}}},
        {"cross processing, slide to print", &crossProcessingDescriptor, {{"amount", 60}}},
        {"blur, Gaussian", &blurDescriptor, {{"quality", 1}, {"blurX", 6}}},
        {"chromatic aberration",
         &chromaticAberrationDescriptor,
         {{"redAmount", 60}, {"blueAmount", -40}, {"greenPosX", 30}}},
        // The stamps are gathered per band of output rows over the pool.
        {"vari-star, large star",
         &variStarDescriptor,
         {{"radius1", 50},
          {"mattePosition", 60},
          {"matteRange", 100},
          {"density", 0},
          {"spokes", 7},
          {"angle", 17}}},
        {"rack focus, large aperture",
         &rackFocusDescriptor,
         {{"size", 50}, {"blur", 100}, {"density", 0}, {"mattePosition", 60}, {"matteRange", 100}}},
        // The highlight mask is made once and read by every band.
        {"day for night, highlights kept", &dayForNightDescriptor, {{"highlights", 100}}},
        {"warm soft effects, highlights kept",
         &warmSoftEffectsDescriptor,
         {{"warmingHighlights", 100}}},
    };
    for (const EffectCase& c : cases) {
        vtest::EffectInstance e(*c.descriptor);
        // The settings are applied once, and the same instance then renders at both depths.
        for (const auto& [key, value] : c.settings) e.set(key, value);
        for (int bytes : {1, 2}) {
            expectSameForEveryPoolSize(
                std::string(c.what) + ", whole", bytes,
                [&](const fx::PixelBuffer& scene) { return vtest::renderWhole(e.get(), scene); });
            expectSameForEveryPoolSize(std::string(c.what) + ", bands", bytes,
                                       [&](const fx::PixelBuffer& scene) {
                                           // Bands of 200 rows cut the 330-row scene into a band
                                           // of 200 rows and one of 130.
                                           return vtest::renderBanded(e.get(), scene, 200);
                                       });
        }
    }
}

// An engine kernel on the picture (changed in place or written into a new one) at one depth.
struct KernelCase {
    const char* what;
    // Receives the scene copy to change in place, the shared mask and the depth in bytes.
    std::function<void(fx::PixelBuffer& picture, const fx::PixelBuffer& mask, int bytes)> run;
};

template <class Pixel>
void colour(Pixel (&c)[4], int bytes) {
    // 8-bit gives 51, 153, 229 and 255; 16-bit gives 6553, 19660, 29491 and 32768.
    const int full = bytes == 1 ? 255 : 32768;
    c[0] = Pixel(full / 5), c[1] = Pixel(full * 3 / 5), c[2] = Pixel(full * 9 / 10),
    c[3] = Pixel(full);
}

const KernelCase kKernels[] = {
    {"colour corrector with zones and hue",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int bytes) {
         // The records get their defaults from defineParams; a few values are then changed at the
         // indices named below, and the depth is set before the corrector reads the records and is
         // applied.
         fx::ParamRecord records[ColorCorrector::kAllRecords];
         ColorCorrector corrector;
         corrector.defineParams(records, ColorCorrector::kAllRecords);
         records[1].v.range.value = 25;    // hue
         records[2].v.range.value = -20;   // saturation
         records[4].v.range.value = 15;    // contrast
         records[15].v.range.value = 30;   // shadows brightness
         records[38].v.range.value = -20;  // highlights red
         corrector.setDepth(bytes);
         corrector.readParams(records, ColorCorrector::kAllRecords);
         corrector.apply(p, p.bounds);
     }},
    {"colour corrector zone matte",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int bytes) {
         ColorCorrector corrector;
         corrector.setDepth(bytes);
         // An inner rectangle with odd edges, so the zone matte does not start or end on a band
         // boundary.
         corrector.zoneMatte(p, fx::Rect{3, 5, kHeight - 2, kWidth - 7}, ZoneMidtones);
     }},
    {"gel tables",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int bytes) {
         if (bytes == 1) {
             // One 256-entry table per channel at 8 bits; at 16 bits each has 32769 entries,
             // covering levels 0 to 32768 inclusive.
             std::vector<uint8_t> t(3 * 256);
             buildGelLut8(t.data(), 1.0f, 0.8f, 0.45f);
             applyGelLuts8(p, t.data(), 0.7f, 0.4f, p.bounds);
         } else {
             std::vector<uint16_t> t(3 * 32769);
             buildGelLut16(t.data(), 1.0f, 0.8f, 0.45f);
             applyGelLuts16(p, t.data(), 0.7f, 0.4f, p.bounds);
         }
     }},
    {"gel colour image and highlight blend",
     [](fx::PixelBuffer& p, const fx::PixelBuffer& mask, int bytes) {
         // Seed 7 gives colours that differ from the scene under test.
         const fx::PixelBufferPtr colours = vtest::makeScene(kWidth, kHeight, bytes, 7);
         // A copy of the picture, so the kernels read the unchanged source while writing into p.
         const fx::PixelBufferPtr source = p.clone();
         if (bytes == 1) {
             gelFilterColorImage8(*source, p, *colours, 0.3f, p.bounds);
             blendByMask8(*source, p, mask, p, 0.6f, p.bounds);
         } else {
             gelFilterColorImage16(*source, p, *colours, 0.3f, p.bounds);
             blendByMask16(*source, p, mask, p, 0.6f, p.bounds);
         }
     }},
    {"mask mixes",
     [](fx::PixelBuffer& p, const fx::PixelBuffer& mask, int bytes) {
         const fx::PixelBufferPtr other = vtest::makeScene(kWidth, kHeight, bytes, 3);
         // The kernel runs on a copy, so the mask shared by every kernel case is never changed.
         fx::PixelBufferPtr m = mask.clone();
         if (bytes == 1) {
             mixByMask8(p, *other, mask, p, 0.8f, p.bounds);
             darkenByMask8(p, mask, p.bounds, 0.4);
             multiplyMask8(*m, mask, m->bounds);
             mixImages8(p, *other, p.bounds, 0.3f);
         } else {
             mixByMask16(p, *other, mask, p, 0.8f, p.bounds);
             darkenByMask16(p, mask, p.bounds, 0.4);
             multiplyMask16(*m, mask, m->bounds);
             mixImages16(p, *other, p.bounds, 0.3f);
         }
         // Covers only the top third of the rows, which ends partway through the bands.
         greyToBgra(*m, p, fx::Rect{0, 0, kHeight / 3, kWidth});
     }},
    {"tables and warm/cool",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int bytes) {
         if (bytes == 1) {
             Lut8 a, b;
             a.fromTone(0.1, 0.3, -0.2);
             b.fromTone(-0.2, 0, 0.1);
             applyLuts8(p, a, b, a, p.bounds);
             // Runs only on the top 40 rows, and only at 8 bits.
             lumaLookupGrey8(fx::Rect{0, 0, 40, kWidth}, p, p, b.entries);
         } else {
             // At 16 bits the tables are allocated on the heap through unique_ptr.
             auto a = std::make_unique<Lut16>(), b = std::make_unique<Lut16>();
             a->fromTone(0.1, 0.3, -0.2);
             b->fromTone(-0.2, 0, 0.1);
             applyLuts16(p, *a, *b, *a, p.bounds);
         }
         applyWarmCool(p, p.bounds, -0.3);
     }},
    {"tinter, HLS with its highlight mask, masked",
     [](fx::PixelBuffer& p, const fx::PixelBuffer& mask, int bytes) {
         Tinter tinter;
         if (bytes == 1) {
             uint8_t c[4];
             colour(c, bytes);
             tinter.tintMasked8(p, mask, p.bounds, c, 0.8, TintHls, 0.5);
             tinter.tint8(p, p.bounds, c, 0.3, TintHsv, 0);
         } else {
             uint16_t c[4];
             colour(c, bytes);
             tinter.tintMasked16(p, mask, p.bounds, c, 0.8, TintHls, 0.5);
             tinter.tint16(p, p.bounds, c, 0.3, TintHsv, 0);
         }
     }},
    {"sRGB to linear and back",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int) {
         SrgbConverter srgb;
         // The linear buffer is always four channels of 2 bytes, whatever the picture's depth.
         fx::PixelBuffer linear(kWidth, kHeight, 4, 2);
         srgb.toLinear(p, linear, p.bounds);
         adjustColor(&linear, &linear.bounds, 0, 0, 0.1, 0.2, 0, 0, 0, 0);
         srgb.fromLinear(linear, p, p.bounds);
     }},
    {"colour adjust",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int) {
         adjustColor(&p, &p.bounds, 40, -0.3, 0.1, 0.2, -0.1, 0.05, 0, -0.05);
     }},
    {"glows and lights",
     [](fx::PixelBuffer& p, const fx::PixelBuffer& mask, int bytes) {
         const double light[3] = {1.0, 0.8, 0.5};
         fx::PixelBufferPtr m = mask.clone();
         fx::Rect r = p.bounds;
         // Both glow modes run in turn over the picture and a copy of the mask, with one light
         // colour.
         for (int mode : {GlowSubtle, GlowSpread})
             applyGlow(GlowParams{&p, m.get(), &r, 3.0, 2.0, 0.7, mode, GlowScreen, light, 1});
         if (bytes == 1) {
             uint8_t c[4];
             colour(c, bytes);
             addMaskColor8(p, mask, r, c, 0.5f);
             selfScreen8(p, mask, r, 0.5f);
         } else {
             uint16_t c[4];
             colour(c, bytes);
             addMaskColor16(p, mask, r, c, 0.5f);
             selfScreen16(p, mask, r, 0.5f);
         }
     }},
    {"matte extraction and inversion",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int bytes) {
         // Extraction writes one grey channel at the picture's depth.
         fx::PixelBuffer grey(kWidth, kHeight, 1, bytes);
         ChannelExtractor extractor;
         extractor.setDepth(bytes);
         extractor.setFalloff(0.6f, 0.5f);
         extractor.extract(p, grey, grey.bounds, ExtractHue);
         // Inverts only the left half, so the inverted part ends in the middle of each row.
         MatteMorphology::invert(grey, fx::Rect{0, 0, kHeight, kWidth / 2});
         // The grey is copied back into an inner rectangle that leaves a 10-pixel border.
         expandGreyToBgra(p, grey, fx::Rect{10, 10, kHeight - 10, kWidth - 10});
     }},
    {"corner-pin warp",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int) {
         const fx::PixelBufferPtr source = p.clone();
         // Four corners given as x, y pairs, all inside the 420 x 330 frame.
         const double quad[8] = {20, 10, 400, 30, 380, 320, 5, 300};
         // No offset, and a full frame the size of the picture.
         const int32_t offset[2] = {0, 0}, full[2] = {kWidth, kHeight};
         warpCornerPin(source.get(), &p, &p.bounds, offset, full, quad, 1.0);
     }},
    {"edge map",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int) {
         const fx::PixelBufferPtr edges =
             SobelFilter().edgeMap(p, fx::Rect{1, 2, kHeight, kWidth - 3});
         greyToBgra(*edges, p, p.bounds);
     }},
    {"placement",
     [](fx::PixelBuffer& p, const fx::PixelBuffer&, int) {
         DvePlacement placement;
         placement.setPosition(0.1f, -0.05f);
         placement.setScale(0.8f, 1.1f);
         placement.apply(&p, p.bounds, 1.0f);
     }},
};

TEST(PoolSize, EveryEngineKernelGivesTheSamePixels) {
    // A fresh mask is built for each kernel and depth, and each render works on its own clone of
    // the scene, which is returned as the output to compare.
    for (const KernelCase& k : kKernels)
        for (int bytes : {1, 2}) {
            const fx::PixelBufferPtr mask = makeMask(bytes);
            expectSameForEveryPoolSize(k.what, bytes, [&](const fx::PixelBuffer& scene) {
                fx::PixelBufferPtr p = scene.clone();
                k.run(*p, *mask, bytes);
                return p;
            });
        }
}

}  // namespace
