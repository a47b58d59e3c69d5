// The long steps of the heaviest settings (the glow's and the selection's blurs, the star and
// aperture stamping, the depth blur) ask the request for progress and cancel as they go, not
// once at their end: a render polls at least once per row of its picture, and once told to stop
// it asks only a few more times (once per step still to come) before it returns.
//
// With one thread the calling thread does all the work, so the number of polls does not depend
// on the machine.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "effectkit/renderInfo.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/poolSize.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct LongRender {
    const char* what;
    const fx::PluginDescriptor* descriptor;
    std::vector<std::pair<const char*, double>> settings;
    int leastPolls;  // what one pass over the picture's rows would ask at least
    std::vector<std::pair<int, double>> byIndex = {};  // records whose key another one shares
};

// One whole render, told to stop after `stopAfter` progress calls (-1: never): the calls made
// and the picture it left.
std::pair<int, fx::PixelBufferPtr> renderWhole(const vtest::EffectInstance& e,
                                               const fx::PixelBuffer& picture, int stopAfter) {
    vtest::PictureCaller caller(picture, 1);
    caller.stopAfterProgress(stopAfter);
    fx::PixelBufferPtr out = picture.clone();
    RenderInfo request(&caller);
    request.setImage(out.get(), out->bounds);
    request.regionRect = picture.bounds;
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    fx::renderInstance(e.get(), request);
    return {caller.progressCalls(), std::move(out)};
}

int pollsOfRender(const vtest::EffectInstance& e, const fx::PixelBuffer& picture, int stopAfter) {
    return renderWhole(e, picture, stopAfter).first;
}

bool samePixels(const fx::PixelBuffer& a, const fx::PixelBuffer& b) {
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), a.pixelRowBytes()) != 0) return false;
    return true;
}

TEST(CancelPolling, LongStepsPollEveryRowAndStopSoonAfterTheyAreAsked) {
    const LongRender renders[] = {
        // Its glow and selection blurs used to run without the request: one poll at the end.
        {"fog, blurs at the top of their ranges",
         &fogDescriptor,
         {{"fogBlurH", 300}, {"matteBlur", 300}, {"mattePosition", 40}},
         kHeight},
        // A star of half the picture height from every bright half cell, unthinned.
        {"vari-star, largest star",
         &variStarDescriptor,
         {{"radius1", 50}, {"mattePosition", 60}, {"matteRange", 100}, {"density", 0}},
         kHeight / 2},
        {"rack focus, largest aperture",
         &rackFocusDescriptor,
         {{"size", 50}, {"blur", 100}, {"density", 0}, {"mattePosition", 50}, {"matteRange", 100}},
         kHeight / 2},
        {"center spot, depth blur at its top", &centerSpotDescriptor, {{"blurX", 100}}, kHeight},
        // Its copies of the picture and of the matte used to run unasked, as one long step each.
        {"low contrast, widest spread",
         &lowContrastDescriptor,
         {{"lightSpread", 300}, {"lightBrightness", 800}, {"shadowBrightness", 30}},
         kHeight},
        {"split field, depth blur and softest split",
         &splitFieldDescriptor,
         {{"blurX", 100}},
         kHeight,
         {{10, 300}}},  // the split's softness, keyed "blur" like the blur group
    };
    vtest::PoolSize oneThread(1);
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(kWidth, kHeight, bytes);
        for (const LongRender& r : renders) {
            SCOPED_TRACE(std::string(r.what) + ", depth " + std::to_string(bytes));
            vtest::EffectInstance e(*r.descriptor);
            for (const auto& [key, value] : r.settings) e.set(key, value);
            for (const auto& [index, value] : r.byIndex) e->param(index)->v.range.value = value;
            EXPECT_GE(pollsOfRender(e, *picture, -1), r.leastPolls);
            for (int stopAt : {0, 3, 40}) {
                const int polls = pollsOfRender(e, *picture, stopAt);
                EXPECT_GE(polls, stopAt);
                EXPECT_LE(polls, stopAt + 4) << "stopped after " << stopAt;
            }
        }
    }
}

// A render stopped at any of its polls may leave its output as it likes, but nothing it made on
// the way (a spot mask, an aperture and its runs) may be kept as if whole: the next render of
// the same instance must come out as a fresh instance's does.
TEST(CancelPolling, AStoppedRenderLeavesNothingHalfMadeForTheNext) {
    const LongRender renders[] = {
        {"rack focus, large aperture",
         &rackFocusDescriptor,
         {{"size", 50}, {"blur", 60}, {"density", 0}, {"mattePosition", 50}, {"matteRange", 100}},
         0},
        {"center spot, spot and falloff", &centerSpotDescriptor, {{"sRadius", 30}}, 0},
    };
    vtest::PoolSize oneThread(1);
    // Tall enough that the masks are drawn in several chunks of rows, each followed by a poll.
    const fx::PixelBufferPtr picture = vtest::makeScene(40, 400, 1);
    // The render's output, told to stop after `stopAfter` polls (-1: never).
    auto render = [&](const vtest::EffectInstance& e, int stopAfter, fx::PixelBuffer& out) {
        out.copyPixels(*picture);
        vtest::PictureCaller caller(*picture, 1);
        caller.stopAfterProgress(stopAfter);
        RenderInfo request(&caller);
        request.setImage(&out, out.bounds);
        request.regionRect = picture->bounds;
        request.fullWidth = picture->width;
        request.fullHeight = picture->height;
        fx::renderInstance(e.get(), request);
        return caller.progressCalls();
    };
    const fx::PixelBufferPtr expected = picture->clone(), out = picture->clone();
    for (const LongRender& r : renders) {
        SCOPED_TRACE(r.what);
        vtest::EffectInstance fresh(*r.descriptor);
        for (const auto& [key, value] : r.settings) fresh.set(key, value);
        const int polls = render(fresh, -1, *expected);
        for (int stopAt = 0; stopAt < polls; stopAt += 1 + stopAt / 8) {
            vtest::EffectInstance e(*r.descriptor);
            for (const auto& [key, value] : r.settings) e.set(key, value);
            render(e, stopAt, *out);
            render(e, -1, *out);
            EXPECT_EQ(vtest::maxDifference(*out, *expected), 0)
                << "stopped after " << stopAt << " of " << polls << " polls";
        }
    }
}

// The per-pixel passes poll as they go, so a stop can come while a mask that an effect keeps
// for its next render is half made. Whatever a stopped render leaves behind, the next render of
// the same instance must give what a fresh instance gives.
TEST(CancelPolling, ARenderStoppedPartWayLeavesNothingHalfMadeForTheNext) {
    struct Kept {
        const char* what;
        const fx::PluginDescriptor* descriptor;
        std::vector<std::pair<const char*, double>> settings;
        // Rendered whole first, so that what the instance keeps holds other work.
        std::vector<std::pair<const char*, double>> before = {};
    };
    const Kept effects[] = {
        {"radial exposure, its spot mask",
         &radialExposureDescriptor,
         {{"edges", -2}, {"center", 1}, {"sRadius", 100}},
         {{"sRadius", 30}}},
        {"tint through its grad", &tintDescriptor, {{"gradEnable", 1}, {"grad_nd", 40}}},
        {"dual tint, both colours", &dualTintDescriptor, {}},
        {"ND grad with highlights kept", &ndGradDescriptor, {{"highlights", 60}}},
        {"gel through its grad", &lGelsDescriptor, {{"gradEnable", 1}, {"grad_nd", 30}}},
        {"relight, placed spot",
         &reLightDescriptor,
         {{"dveRotate", 30}, {"lBlurX", 0}, {"compositeFunc", 1}, {"sRadius", 40}},
         {{"sRadius", 10}}},
        // Coarse grain: its noise is made once for the frame and then softened, both polled.
        {"grain, softened coarse noise",
         &grainDescriptor,
         {{"grainSizeRed", 3}, {"grainSizeGrn", 3}, {"grainSizeBlu", 4},
          {"grainAmountRed", 60}, {"grainAmountGrn", 40}, {"grainAmountBlu", 80},
          {"grainSoftnessRed", 2}, {"grainSoftnessGrn", 3}, {"grainSoftnessBlu", 1.5}},
         {{"grainSoftnessRed", 0}}},
    };
    vtest::PoolSize oneThread(1);
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(kWidth, kHeight, bytes);
        for (const Kept& k : effects) {
            SCOPED_TRACE(std::string(k.what) + ", depth " + std::to_string(bytes));
            vtest::EffectInstance fresh(*k.descriptor);
            for (const auto& [key, value] : k.settings) fresh.set(key, value);
            const auto [polls, expected] = renderWhole(fresh, *picture, -1);
            ASSERT_FALSE(samePixels(*expected, *picture)) << "the settings change nothing";
            for (int stopAt = 1; stopAt < polls; ++stopAt) {
                vtest::EffectInstance e(*k.descriptor);
                if (!k.before.empty()) {
                    for (const auto& [key, value] : k.before) e.set(key, value);
                    renderWhole(e, *picture, -1);
                }
                for (const auto& [key, value] : k.settings) e.set(key, value);
                renderWhole(e, *picture, stopAt);
                EXPECT_TRUE(samePixels(*renderWhole(e, *picture, -1).second, *expected))
                    << "stopped after " << stopAt << " of " << polls << " polls";
            }
        }
    }
}

// Without any blur a render is all per-pixel passes: copies, the selection, filters and the
// glow's composite. Each asks as it goes, so even a picture narrow enough for one chunk of rows
// per pass is polled once per pass, and a render stopped at its first poll asks no more.
TEST(CancelPolling, PassesWithoutBlursPoll) {
    const LongRender renders[] = {
        {"warm mist, gel and spread glow", &warmMistDescriptor, {{"glowBlurH", 0}}, 8},
        {"infrared, tone and conversion",
         &infraredDescriptor,
         {{"glowBlurH", 0}, {"brightness", 20}},
         8},
        {"halo, copy and correction", &haloDescriptor, {{"blurX", 0}}, 3},
        {"enhancing, selection and boost", &enhancingDescriptor, {}, 4},
        // The conversion, the gel and the highlights it keeps.
        {"mono tint, conversion and gel", &monoTintDescriptor, {}, 5},
        // The spot laid over the picture is a pass of its own.
        {"relight, blank selection and spot projection", &reLightDescriptor, {{"lBlurX", 0}}, 10},
        // The copy, the edge map's brightness and the mix with the alpha kept.
        {"skin smoother, copy, bright edges and mix",
         &skinSmootherDescriptor,
         {{"blurX", 1}, {"EdgeBlur", 0}, {"EdgeBrightness", 4}, {"EdgeOpacity", 50},
          {"matteBlur", 0}},
         278},
        // The copy and the noise laid over the selection.
        {"rack focus, copy and noisy selection",
         &rackFocusDescriptor,
         {{"blur", 0}, {"matteBlur", 0}},
         240},
        // One or a few per-pixel passes over the whole picture, each of which asks after each
        // chunk of rows (two chunks here).
        {"selective saturation, saturation by tone", &selectiveSaturationDescriptor,
         {{"mSat", 60}}, 2},
        {"x-ray, inversion and tone", &xRayDescriptor, {}, 4},
        {"temperature, colour corrector", &temperatureDescriptor, {{"temperature", 40}}, 2},
        {"kelvin, conversion and kept highlights", &colorTempDescriptor, {{"destKelvin", 5600}},
         8},
        {"fluorescent, green taken out", &fluorescentDescriptor, {{"temperature", 10}}, 2},
        {"black and white, conversion", &blackAndWhiteDescriptor, {}, 4},
        {"ultra contrast, copy and offsets", &ultraContrastDescriptor, {}, 4},
        // The colour filter's copy, tables and kept highlights, the grad or spot and the mix.
        {"strip grad, filter and strip", &stripGradDescriptor, {}, 10},
        {"color grad, filter and grad", &colorGradDescriptor, {}, 10},
        {"color spot, filter and spot", &colorSpotDescriptor, {}, 8},
    };
    vtest::PoolSize oneThread(1);
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(kWidth, kHeight, bytes);
        for (const LongRender& r : renders) {
            SCOPED_TRACE(std::string(r.what) + ", depth " + std::to_string(bytes));
            vtest::EffectInstance e(*r.descriptor);
            for (const auto& [key, value] : r.settings) e.set(key, value);
            EXPECT_GE(pollsOfRender(e, *picture, -1), r.leastPolls);
            EXPECT_LE(pollsOfRender(e, *picture, 0), 1);
        }
    }
}

// The stars' renders are long chains of steps (copies, the rays' clones, strips and screens,
// the halving, the stamp weights, the stamping, the enlargement, the composite), each of which
// polls and gives up its buffer when told to stop: a stop at any poll must end the render
// without a later step reaching for what was not made, and leave nothing (the star brush, say)
// that the next render of the same instance would take as whole.
TEST(CancelPolling, AStopAtAnyPollOfTheStarsEndsTheRenderCleanly) {
    // Small, so that every poll can be tried.
    constexpr int kStarWidth = 48, kStarHeight = 36;
    const LongRender renders[] = {
        {"star, longest rays and softest selection",
         &starDescriptor,
         {{"StarSize", 500}, {"matteBlur", 300}, {"mattePosition", 60}, {"matteRange", 100}},
         kStarHeight},
        {"vari-star, blurred and thinned stars",
         &variStarDescriptor,
         {{"radius1", 30}, {"starBlur", 40}, {"mattePosition", 60}, {"matteRange", 100}},
         kStarHeight / 2},
    };
    vtest::PoolSize oneThread(1);
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(kStarWidth, kStarHeight, bytes);
        for (const LongRender& r : renders) {
            SCOPED_TRACE(std::string(r.what) + ", depth " + std::to_string(bytes));
            vtest::EffectInstance fresh(*r.descriptor);
            for (const auto& [key, value] : r.settings) fresh.set(key, value);
            const auto [polls, expected] = renderWhole(fresh, *picture, -1);
            EXPECT_GE(polls, r.leastPolls);
            ASSERT_FALSE(samePixels(*expected, *picture)) << "the settings change nothing";
            vtest::EffectInstance e(*r.descriptor);
            for (const auto& [key, value] : r.settings) e.set(key, value);
            for (int stopAt = 0; stopAt < polls; ++stopAt) {
                renderWhole(e, *picture, stopAt);
                EXPECT_TRUE(samePixels(*renderWhole(e, *picture, -1).second, *expected))
                    << "stopped after " << stopAt << " of " << polls << " polls";
            }
        }
    }
}

}  // namespace
