// Edge Glow: its records, the edge map (brightened through a table, softened by the edge blur,
// shown by the Edge view), the margins (edge filter, edge blur and glow add up), and a
// cancelled edge blur, which leaves the output alone.

#include <gtest/gtest.h>

#include <algorithm>

#include "effectkit/renderInfo.h"
#include "effectkit/sobelFilter.h"
#include "effects/mist.h"
#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

TEST(EdgeGlow, RecordsAndIdentity) {
    EffectInstance e(edgeGlowDescriptor);
    ASSERT_EQ(e->paramCount, 15);
    EXPECT_STREQ(e->param(12)->key, "EdgeBrightness");
    EXPECT_STREQ(e->param(13)->key, "EdgeBlur");
    EXPECT_EQ(e.record("EdgeBrightness").v.range.value, 5);
    EXPECT_EQ(e.record("EdgeBlur").v.range.value, 3);
    EXPECT_EQ(e.record("glowHBlur").v.range.value, 20);
    EXPECT_EQ(e.record("glowBlend").v.list.value, 1);  // ADD
    EXPECT_STREQ(e.record("view").v.list.items[1], "Edge");
    EXPECT_STREQ(edgeGlowDescriptor.name(), "Vexo Edge Glow");
    EXPECT_STREQ(edgeGlowDescriptor.category(), "Carrowin Vexo v1 Light");
    EXPECT_STREQ(edgeGlowDescriptor.description(), atmosphereDescription());
}

TEST(EdgeGlow, NoBrightnessGivesTheSource) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 3);
        EffectInstance e(edgeGlowDescriptor);
        e.set("glowBrightness", 0);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

// The Edge view without edge blur shows the Sobel map times the edge brightness, held to full
// scale; brightness 1 shows the map as it is. An 8-bit picture's map is made from its levels on
// the 16-bit scale and rounded to 8 bits at the end.
TEST(EdgeGlow, EdgeViewShowsTheBrightenedMapAndKeepsTheLayerMask) {
    for (int bytes : {1, 2})
        for (double gain : {1.0, 2.5, 10.0}) {
            SCOPED_TRACE(testing::Message() << bytes << " " << gain);
            fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 5);
            EffectInstance e(edgeGlowDescriptor);
            e.set("view", 1);
            e.set("EdgeBlur", 0);
            e.set("EdgeBrightness", gain);
            fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
            const fx::PixelBufferPtr edges = SobelFilter().edgeMap(
                bytes == 1 ? *vtest::to16(*picture) : *picture, picture->bounds);
            const int full = bytes == 1 ? 255 : 32768;
            int white = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const int map = std::min(32768, int(gain * sample(*edges, x, y, 0)));
                    const int expected = bytes == 1 ? (map * 255 + 16384) >> 15 : map;
                    for (int k = 0; k < 3; ++k) ASSERT_EQ(sample(*out, x, y, k), expected);
                    ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
                    white += expected == full;
                }
            if (gain == 10.0) {
                EXPECT_GT(white, 0);
            }
        }
}

TEST(EdgeGlow, MarginsAddTheEdgeFilterTheEdgeBlurAndTheGlow) {
    EffectInstance e(edgeGlowDescriptor);
    fx::PixelBuffer picture(100, 200, 4, 1);
    vtest::PictureCaller caller(picture, 2);
    RenderInfo request(&caller);
    request.fullWidth = 100;
    request.fullHeight = 200;
    auto margin = [&] {
        fx::Rect r{50, 20, 60, 80};
        e->descriptor->expandRect(e.get(), &request, &r);
        return 50 - r.top;
    };
    e.set("EdgeBlur", 30);  // 6 pixels
    e.set("glowHBlur", 50);  // 10 pixels
    EXPECT_EQ(margin(), 1 + fx::BlurFilter::margin(6.0f, false, 1) +
                            fx::BlurFilter::margin(10.0f, false, 1));
    e.set("EdgeBlur", 0);
    e.set("glowBrightness", 0);
    EXPECT_EQ(margin(), 1);  // the edge filter alone
}

TEST(EdgeGlow, CancelledEdgeBlurLeavesTheOutputAlone) {
    fx::PixelBufferPtr picture = vtest::makeScene(300, 200, 1, 2);
    EffectInstance e(edgeGlowDescriptor);
    e.set("view", 1);
    e.set("EdgeBlur", 50);
    fx::PixelBufferPtr buffer = picture->clone();
    vtest::PictureCaller caller(*picture, 1);
    caller.stopAfterProgress(0);
    RenderInfo request(&caller);
    request.setImage(buffer.get(), buffer->bounds);
    request.regionRect = picture->bounds;
    request.fullWidth = picture->width;
    request.fullHeight = picture->height;
    EXPECT_FALSE(fx::renderInstance(e.get(), request));
    EXPECT_EQ(maxDifference(*buffer, *picture), 0);
    // Not cancelled, the view differs from the picture.
    EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

}  // namespace
