#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "effectkit/blurFilter.h"
#include "effectkit/grainEngine.h"
#include "effectkit/renderInfo.h"
#include "tests/effectkit/probeModule.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/poolSize.h"

namespace {

using vtest::sample;

// A minimal effect around the grain engine, as a film effect would hold it: an image input and
// the 14 grain records, with margins that cover the softness blur.
struct GrainProbe : fx::Plugin {
    static const fx::PluginDescriptor& descriptor() { return ProbeModule<GrainProbe>::descriptor; }
    GrainProbe() : fx::Plugin(&descriptor()) { define(); }
    GrainProbe(const GrainProbe& o) : fx::Plugin(o) { define(); }
    void define() {
        records[0].initInput("input", "Input");
        engine.defineParameters(records + 1);
        setParams(records, 1 + GrainEngine::kParamCount);
    }
    bool isActive() const { return engine.isActive(); }
    void prepare(fx::Plugin::RenderInfo*) { engine.readParameters(records + 1); }
    void render(fx::Plugin::RenderInfo* r) {
        engine.render(r->image, &r->bufferRect, this, r, mono);
    }
    int parameterChanged(int) { return 0; }
    // Margins that cover the softness blur.
    void expandRect(fx::Plugin::RenderInfo*, fx::Rect* rect) const {
        const float soft = std::max({engine.softness[0], engine.softness[1], engine.softness[2]});
        const int m = BlurFilter::margin(soft, false, 0) + 1;
        rect->left -= m, rect->top -= m, rect->right += m, rect->bottom += m;
    }

    fx::ParamRecord records[1 + GrainEngine::kParamCount];
    GrainEngine engine;
    bool mono = false;
};

GrainProbe* probe(fx::Plugin* p) {
    return static_cast<GrainProbe*>(p);
}

struct GrainFixture : ::testing::Test {
    vtest::EffectInstance effect{GrainProbe::descriptor()};
    void setGrain(double size, double amount, double softness) {
        for (const char* c : {"R", "G", "B"}) {
            effect.set((std::string("grain") + c + "Size").c_str(), size);
            effect.set((std::string("grain") + c + "Amount").c_str(), amount);
            effect.set((std::string("grain") + c + "Softness").c_str(), softness);
        }
    }
};

TEST_F(GrainFixture, BandsEqualTheWholePicture) {
    struct Case {
        const char* what;
        double size, amount, softness;
        bool mono;
    };
    const Case cases[] = {
        {"fine", 1, 60, 0, false},     {"fine, soft", 1, 80, 2.5, false},
        {"coarse", 4, 50, 0, false},   {"coarse, soft", 3, 50, 1.5, false},
        {"mono fine", 1, 90, 0, true}, {"mono coarse", 5, 90, 1, true},
    };
    for (const Case& c : cases) {
        setGrain(c.size, c.amount, c.softness);
        probe(effect.get())->mono = c.mono;
        for (int depth : {1, 2}) {
            auto scene = vtest::makeScene(57, 83, depth);
            auto whole = vtest::renderWhole(effect.get(), *scene);
            ASSERT_GT(vtest::maxDifference(*whole, *scene), 0) << c.what << ": grain was added";
            for (int band : {1, 7, 30}) {
                auto banded = vtest::renderBanded(effect.get(), *scene, band);
                ASSERT_EQ(vtest::maxDifference(*whole, *banded), 0)
                    << c.what << ", depth " << depth << ", bands of " << band << ": "
                    << vtest::firstDifference(*whole, *banded);
            }
        }
    }
}

// Each band makes its own strips of grain: whatever the pool's size, the grain is the same.
TEST_F(GrainFixture, EveryPoolSizeGivesTheSameGrain) {
    struct Case {
        const char* what;
        double size, amount, softness;
        bool mono;
    };
    const Case cases[] = {
        {"fine", 1, 60, 0, false},
        {"fine, soft", 1, 80, 2.5, false},
        {"coarse", 4, 50, 0, false},
        {"mono coarse", 5, 90, 1, true},
    };
    for (const Case& c : cases) {
        setGrain(c.size, c.amount, c.softness);
        probe(effect.get())->mono = c.mono;
        for (int depth : {1, 2}) {
            auto scene = vtest::makeScene(420, 330, depth);
            fx::PixelBufferPtr one;
            {
                vtest::PoolSize pool(1);
                one = vtest::renderWhole(effect.get(), *scene);
            }
            vtest::PoolSize pool(8);
            auto eight = vtest::renderWhole(effect.get(), *scene);
            ASSERT_EQ(vtest::maxDifference(*one, *eight), 0)
                << c.what << ", depth " << depth << ": " << vtest::firstDifference(*one, *eight);
        }
    }
}

TEST_F(GrainFixture, ZeroAmountLeavesAChannelAlone) {
    setGrain(1, 70, 0);
    effect.set("grainGAmount", 0);
    auto scene = vtest::makeScene(40, 30, 1);
    auto out = vtest::renderWhole(effect.get(), *scene);
    bool redChanged = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(sample(*out, x, y, 1), sample(*scene, x, y, 1));
            ASSERT_EQ(sample(*out, x, y, 3), sample(*scene, x, y, 3));
            redChanged |= sample(*out, x, y, 2) != sample(*scene, x, y, 2);
        }
    EXPECT_TRUE(redChanged);
    setGrain(1, 0, 0);
    EXPECT_FALSE(effect.isActive());
}

// Mean brightening of grey pictures of one luma (the darkening side clamps at black): the film
// response weighs the grain by luma (1 in the mid-tones, 0.4 at 0.1 of full scale by default).
double meanBrightening(fx::Plugin* effect, int grey, int depth) {
    auto flat = vtest::makePicture(
        64, 64, depth, [&](int, int, int c) { return c == 3 ? (depth == 1 ? 255 : 32768) : grey; });
    auto out = vtest::renderWhole(effect, *flat);
    double sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) sum += std::max(0, sample(*out, x, y, 1) - grey);
    return sum / (64 * 64);
}

TEST_F(GrainFixture, FilmResponseWeighsByLuma) {
    setGrain(1, 100, 0);
    const double mid = meanBrightening(effect.get(), 128, 1);
    const double dark = meanBrightening(effect.get(), 26, 1);
    EXPECT_NEAR(mid, 31.6, 2.0);  // max(0, n - 127) averages 31.6 for n in 0..254
    EXPECT_NEAR(dark / mid, 0.4, 0.03);
    const double mid16 = meanBrightening(effect.get(), 16448, 2);
    EXPECT_NEAR(mid16 / mid, 128.0, 4.0);
}

TEST_F(GrainFixture, MissingCoarseNoiseIsNeverRead) {
    // A seed other than 0 never makes the coarse noise: the engine falls back to fine grain.
    setGrain(4, 50, 0);
    auto scene = vtest::makeScene(32, 32, 1);
    vtest::PictureCaller caller(*scene, 2);
    caller.seed = 3;
    fx::PixelBufferPtr out = scene->clone();
    RenderInfo request(&caller);
    request.setImage(out.get(), out->bounds);
    request.regionRect = out->bounds;
    request.fullWidth = request.fullHeight = 32;
    fx::renderInstance(effect.get(), request);
    EXPECT_GT(vtest::maxDifference(*out, *scene), 0);
    // A picture smaller than one grain cell has no coarse noise either.
    setGrain(10, 50, 0);
    auto tiny = vtest::makeScene(6, 5, 2);
    auto whole = vtest::renderWhole(effect.get(), *tiny);
    EXPECT_EQ(vtest::maxDifference(*whole, *vtest::renderBanded(effect.get(), *tiny, 2)), 0);
}

// Soft grain is its noise blurred; each extra blur pass smooths it further, for the fine grain
// made per pixel and for the coarse grain made once per frame alike. A count of 0 is the
// default: one pass.
TEST_F(GrainFixture, BlurIterationsSmoothTheSoftGrain) {
    auto grey = vtest::makePicture(48, 40, 1, [](int, int, int c) { return c == 3 ? 255 : 128; });
    // The mean distance from the grey: how strong the grain looks.
    auto strength = [&](const fx::PixelBuffer& out) {
        double sum = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) sum += std::abs(sample(out, x, y, 2) - 128);
        return sum / (48 * 40);
    };
    const double sizes[2] = {1, 3};  // fine, coarse
    fx::PixelBufferPtr byDefault[2];
    for (int i = 0; i < 2; ++i) {  // the count never set
        setGrain(sizes[i], 100, 2);
        byDefault[i] = vtest::renderWhole(effect.get(), *grey);
        ASSERT_GT(vtest::maxDifference(*byDefault[i], *grey), 0) << sizes[i];
    }
    GrainEngine& engine = probe(effect.get())->engine;
    for (int i = 0; i < 2; ++i) {
        setGrain(sizes[i], 100, 2);
        engine.setBlurIterations(0);
        auto zero = vtest::renderWhole(effect.get(), *grey);
        EXPECT_EQ(vtest::maxDifference(*zero, *byDefault[i]), 0) << sizes[i];
        double previous = strength(*byDefault[i]);
        for (int passes : {1, 3}) {
            engine.setBlurIterations(passes);
            auto out = vtest::renderWhole(effect.get(), *grey);
            EXPECT_GT(vtest::maxDifference(*out, *byDefault[i]), 0) << sizes[i] << ", " << passes;
            const double s = strength(*out);
            EXPECT_LT(s, previous) << sizes[i] << ", " << passes;
            previous = s;
        }
        engine.setBlurIterations(0);
    }
}

TEST(GrainEngine, SettersAndCopies) {
    GrainEngine e;
    EXPECT_FALSE(e.isActive());
    e.setSeed(-5);
    EXPECT_EQ(e.seed, 0);
    e.setSizes(2, 7, 3);
    EXPECT_EQ(e.maxSize(), 7.0);
    e.setAmounts(0, 0, 12);
    EXPECT_TRUE(e.isActive());
    EXPECT_DOUBLE_EQ(e.amounts[2], 0.12);
    EXPECT_TRUE(e.setUniform(2, 0.3f, 1));
    EXPECT_FALSE(e.setUniform(2, 0.3f, 1));
    e.setResponse(40, 60, 10);
    e.setBlurIterations(3);
    GrainEngine copy(e);
    EXPECT_DOUBLE_EQ(copy.responseRange, 0.6);
    EXPECT_FLOAT_EQ(float(copy.amounts[1]), 0.3f);
    EXPECT_TRUE(copy.isActive());
    e.setSizes(-3, -1, -2);
    EXPECT_EQ(e.maxSize(), 0.0);

    fx::ParamRecord group[GrainEngine::kParamCount];
    GrainEngine().defineParameters(group);
    EXPECT_STREQ(group[0].key, "grainRSize");
    EXPECT_TRUE(group[0].hasFlag(0x100 | fx::ParamInteger));
    EXPECT_DOUBLE_EQ(group[4].v.range.value, 15.0);
    EXPECT_TRUE(group[5].hasFlag(0x400 | 0x4000));
    EXPECT_STREQ(group[9].key, "grainResponse");
    EXPECT_DOUBLE_EQ(group[11].v.range.value, 80.0);
    EXPECT_EQ(group[13].type, fx::ParamGroupEnd);
}

// The coarse noise is made and softened at a frame's first band and kept for the bands after
// it. A render stopped anywhere, the softening included, keeps no noise that a later render
// would take for whole: the next full render of the same engine gives what a fresh engine's
// does.
TEST(GrainEngine, AStoppedRenderLeavesNoHalfMadeNoise) {
    vtest::PoolSize oneThread(1);
    // Tall and narrow: the noise is made and softened in many chunks of rows, each followed by
    // a poll.
    const int width = 48, height = 1200;
    auto setUp = [](GrainEngine& e) {
        e.setSizes(3, 3, 3);
        e.setAmounts(60, 40, 80);
        e.setSoftness(2, 3, 1.5f);
    };
    // The first band of a final render of two (the noise is kept for the second), told to stop
    // after `stopAfter` polls (-1: never): the polls made and the picture.
    auto render = [&](GrainEngine& e, const fx::PixelBuffer& picture, bool mono, int stopAfter) {
        vtest::PictureCaller caller(picture, 2);
        caller.stopAfterProgress(stopAfter);
        fx::PixelBufferPtr out = picture.clone();
        RenderInfo request(&caller);
        request.setImage(out.get(), out->bounds);
        request.regionRect = picture.bounds;
        request.fullWidth = width;
        request.fullHeight = height;
        e.render(out.get(), &out->bounds, nullptr, &request, mono);
        return std::make_pair(caller.progressCalls(), std::move(out));
    };
    for (int depth : {1, 2}) {
        const fx::PixelBufferPtr picture = vtest::makeScene(width, height, depth);
        for (bool mono : {false, true}) {
            SCOPED_TRACE(std::string(mono ? "mono" : "colour") + ", depth " +
                         std::to_string(depth));
            GrainEngine fresh;
            setUp(fresh);
            const auto [polls, expected] = render(fresh, *picture, mono, -1);
            ASSERT_GT(vtest::maxDifference(*expected, *picture), 0) << "grain was added";
            for (int stopAt = 0; stopAt < polls; stopAt += 1 + stopAt / 16) {
                GrainEngine e;
                setUp(e);
                render(e, *picture, mono, stopAt);
                const fx::PixelBufferPtr out = render(e, *picture, mono, -1).second;
                EXPECT_EQ(vtest::maxDifference(*out, *expected), 0)
                    << "stopped after " << stopAt << " of " << polls << " polls";
            }
        }
    }
}

TEST(GrainNoise, DependsOnlyOnSeedAndPosition) {
    fx::PixelBuffer whole(20, 10, 1, 1), part(5, 4, 1, 1);
    makeGrainNoise(whole, 7, 0, 0);
    makeGrainNoise(part, 7, 12, 3);
    int histogram[256] = {};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ++histogram[*whole.pixelAddress(x, y)];
    EXPECT_EQ(histogram[255], 0);  // values run 0..254
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(*part.pixelAddress(x, y), *whole.pixelAddress(x + 12, y + 3));
    makeGrainNoise(part, 8, 12, 3);
    int same = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            same += *part.pixelAddress(x, y) == *whole.pixelAddress(x + 12, y + 3);
    EXPECT_LT(same, 4);
}

}  // namespace
