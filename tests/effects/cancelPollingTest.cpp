// The long steps of the heaviest settings (the glow's and the selection's blurs, the star and
// aperture stamping, the depth blur) ask the request for progress and cancel as they go, not
// once at their end: a render polls at least once per row of its picture, and once told to stop
// it asks only a few more times (once per step still to come) before it returns.
//
// With one thread the calling thread does all the work, so the number of polls does not depend
// on the machine.

#include <gtest/gtest.h>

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

// The progress calls of one whole render, told to stop after `stopAfter` of them (-1: never).
int pollsOfRender(const vtest::EffectInstance& e, const fx::PixelBuffer& picture, int stopAfter) {
    vtest::PictureCaller caller(picture, 1);
    caller.stopAfterProgress(stopAfter);
    const fx::PixelBufferPtr out = picture.clone();
    RenderInfo request(&caller);
    request.setImage(out.get(), out->bounds);
    request.regionRect = picture.bounds;
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    fx::renderInstance(e.get(), request);
    return caller.progressCalls();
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

}  // namespace
