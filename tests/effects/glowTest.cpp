// Glow: its records and defaults, the glow modes and blends, the blur gang, and the preview's
// glow radius, which the proxy scale shrinks once more. And the record order of the modules that
// share the glow's records (Glow, Fog, Edge Glow, Double Fog).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effectkit/renderInfo.h"
#include "effects/mist.h"
#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

// Every record in its place (a group end has no key).
TEST(GlowFamilyRecords, KeysInOrder) {
    struct Case {
        const fx::PluginDescriptor* descriptor;
        std::vector<const char*> keys;
    };
    const Case cases[] = {
        {&glowDescriptor,
         {"background", "view", "glow", "glowMode", "glowBlend", "glowBrightness", "glowHBlur",
          "glowVBlur", "glowGangBlur", "glowColor", nullptr, "matte", "mattePosition",
          "matteRange", "matteBlur", nullptr}},
        {&fogDescriptor,
         {"background", "view", "fog", "fogMode", "fogBlend", "fogLevel", "fogBlurH", "fogBlurV",
          "fogBlurGang", "fogColor", nullptr, "matte", "mattePosition", "matteRange", "matteBlur",
          nullptr}},
        {&edgeGlowDescriptor,
         {"background", "view", "glow", "glowMode", "glowBlend", "glowBrightness", "glowHBlur",
          "glowVBlur", "glowGangBlur", "glowColor", nullptr, "edge", "EdgeBrightness", "EdgeBlur",
          nullptr}},
        {&doubleFogDescriptor,
         {"background", "view", "fogGroup", "color", "vanish", "density", "minDepth", "maxDepth",
          nullptr, "glow", "glowBlend", "glowBrightness", "glowHBlur", "glowVBlur",
          "glowGangBlur", "glowColor", nullptr, "matte", "mattePosition", "matteRange",
          "matteBlur", nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor->name());
        EffectInstance e(*c.descriptor);
        ASSERT_EQ(e->paramCount, int(c.keys.size()));
        for (int i = 0; i < e->paramCount; ++i) {
            if (c.keys[size_t(i)]) {
                EXPECT_STREQ(e->param(i)->key, c.keys[size_t(i)]) << i;
            } else {
                EXPECT_EQ(e->param(i)->type, fx::ParamGroupEnd) << i;
            }
            // Only the horizontal blur and the gang tell the module of their changes, and the
            // mist family's and Fog's vertical blur.
            const bool notify = e->param(i)->hasFlag(fx::ParamNotify);
            const std::string key = c.keys[size_t(i)] ? c.keys[size_t(i)] : "";
            const bool blurPair = key == "glowHBlur" || key == "glowGangBlur" ||
                                  key.rfind("fogBlur", 0) == 0;
            EXPECT_EQ(notify, blurPair) << key;
        }
    }
}

TEST(Glow, RecordsAndIdentity) {
    EffectInstance e(glowDescriptor);
    ASSERT_EQ(e->paramCount, 16);
    EXPECT_EQ(e->flags & 0x9u, 0x9u);
    EXPECT_STREQ(e->param(3)->key, "glowMode");
    EXPECT_EQ(e.record("glowMode").v.list.value, 1);   // Spread
    EXPECT_EQ(e.record("glowBlend").v.list.value, 1);  // ADD
    EXPECT_EQ(e.record("glowBrightness").v.range.value, 75);
    EXPECT_EQ(e.record("mattePosition").v.range.value, 100);
    EXPECT_EQ(e.record("matteRange").v.range.value, 80);
    EXPECT_STREQ(glowDescriptor.name(), "Vexo Glow");
    EXPECT_STREQ(glowDescriptor.category(), "Carrowin Vexo v1 Light");
    EXPECT_STREQ(glowDescriptor.description(), atmosphereDescription());
}

TEST(Glow, NoBrightnessGivesTheSource) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 3);
        EffectInstance e(glowDescriptor);
        e.set("glowBrightness", 0);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 4), *picture), 0);
    }
}

// The light takes the glow colour: a pure colour touches only its own channel, and both
// modes only brighten it, Spread with ADD (the defaults) and Subtle with Screen alike.
TEST(Glow, LightOfThePureColourBrightensOnlyItsChannel) {
    struct Case {
        int mode, blend, channel;  // channel in memory order: 0 blue, 1 green, 2 red
        double r, g, b;
    } const cases[] = {{1, 1, 2, 1, 0, 0}, {0, 0, 0, 0, 0, 1}, {1, 0, 1, 0, 1, 0}};
    for (int bytes : {1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bytes << " " << c.mode << " " << c.blend);
            fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 5);
            EffectInstance e(glowDescriptor);
            e.set("glowMode", c.mode);
            e.set("glowBlend", c.blend);
            e.set("glowBrightness", 200);
            e.setColour("glowColor", c.r, c.g, c.b);
            fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
            int raised = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const int was = sample(*picture, x, y, k), is = sample(*out, x, y, k);
                        if (k != c.channel) {
                            ASSERT_EQ(is, was) << x << "," << y << " " << k;
                        } else {
                            ASSERT_GE(is, was);
                            raised += is > was;
                        }
                    }
            EXPECT_GT(raised, 100);
        }
}

TEST(Glow, VerticalBlurCountsOnlyWithTheGangOff) {
    fx::PixelBufferPtr picture = vtest::makeScene(50, 40, 1, 7);
    EffectInstance ganged(glowDescriptor), apart(glowDescriptor);
    for (const EffectInstance* e : {&ganged, &apart}) {
        e->set("glowHBlur", 60);
        e->record("glowVBlur").v.range.value = 250;  // not through the gang
    }
    apart.set("glowGangBlur", 0);
    EXPECT_TRUE(apart.record("glowVBlur").isEnabled());
    EffectInstance even(glowDescriptor);
    even.set("glowHBlur", 60);
    fx::PixelBufferPtr a = vtest::renderWhole(ganged.get(), *picture);
    EXPECT_EQ(maxDifference(*a, *vtest::renderWhole(even.get(), *picture)), 0);
    EXPECT_GT(maxDifference(*a, *vtest::renderWhole(apart.get(), *picture)), 0);
    ganged.set("glowHBlur", 90);
    EXPECT_EQ(ganged.record("glowVBlur").v.range.value, 90);
}

// The margin around a rectangle for a preview at half scale of a 200-row picture.
int previewMargin(const fx::PluginDescriptor& d) {
    EffectInstance e(d);
    fx::PixelBuffer picture(100, 100, 4, 1);
    vtest::PictureCaller caller(picture, 2, 0);
    RenderInfo request(&caller);
    request.fullWidth = 100;
    request.fullHeight = 100;
    request.proxyScaleX = request.proxyScaleY = 0.5f;
    fx::Rect r{40, 40, 60, 60};
    e->descriptor->expandRect(e.get(), &request, &r);
    return 40 - r.left;
}

// Glow's preview radius is scaled by the proxy scale once more than the mist's: at half scale
// a glow of 50 thousandths of 100 rows is 2.5 pixels, the mist's 5.
TEST(Glow, PreviewRadiusIsScaledByTheProxyScaleOnceMore) {
    EXPECT_EQ(previewMargin(glowDescriptor), fx::BlurFilter::margin(2.5f, false, 1));
    EXPECT_EQ(previewMargin(mistDescriptor), fx::BlurFilter::margin(5.0f, false, 1));
}

}  // namespace
