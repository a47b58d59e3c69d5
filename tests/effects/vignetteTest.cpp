#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effectkit/host.h"
#include "effectkit/textureLoader.h"
#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

// A host that finds the shipped images where the build put them, while it lives.
class ShippedImages : public fx::Host {
public:
    void imagePath(const char* library, const char* folder, const char* file, char* out) override {
        (void)library;
        std::string path = std::string(VORLIX_BUILT_DATA_DIR) + "/images/";
        if (folder) path += std::string(folder) + "/";
        if (file) path += file;
        std::strncpy(out, path.c_str(), kPathCapacity - 1);
        out[kPathCapacity - 1] = 0;
    }
};

fx::PixelBufferPtr flat(int width, int height, int bytes) {
    const int level = bytes == 1 ? 180 : 22000;
    return vtest::makePicture(width, height, bytes, [&](int x, int y, int c) {
        return c == 3 ? level - (x + y) % 9 : level;
    });
}

TEST(VignetteShapes, BothShipAndLoad) {
    for (const char* file : {"circle.png", "square.png"}) {
        const std::string path = std::string(VORLIX_BUILT_DATA_DIR) + "/images/Vignettes/" + file;
        for (bool sixteen : {false, true}) {
            fx::PixelBufferPtr shape = fx::loadImageFile(path.c_str(), sixteen, nullptr, nullptr);
            ASSERT_TRUE(shape) << path;
            EXPECT_EQ(shape->width, 512);
            EXPECT_EQ(shape->height, 512);
            EXPECT_EQ(shape->channels, 1);
            const int full = sixteen ? 32768 : 255;
            auto at = [&](int x, int y) {
                return sixteen ? reinterpret_cast<const uint16_t*>(shape->scanLine(y))[x]
                               : shape->scanLine(y)[x];
            };
            EXPECT_EQ(at(256, 256), full);  // white inside
            EXPECT_EQ(at(0, 0), 0);         // black outside
            // At the default size of 180 % the picture's corners still lie outside the shape:
            // the shape's point at 1 / 1.8 of the way from its centre to its corner is dark.
            EXPECT_LT(at(256 + 142, 256 + 142), full / 10) << file;
        }
    }
}

TEST(Vignette, RecordsAndActivity) {
    EffectInstance e(vignetteDescriptor);
    EXPECT_EQ(e->paramCount, 19);
    EXPECT_EQ(e->flags & 0x18u, 0x18u);
    EXPECT_STREQ(e->param(0)->key, "background");
    EXPECT_TRUE(e.isActive());
    e.set("blurX", 0);
    e.set("opacity", 0);
    EXPECT_FALSE(e.isActive());
    e.set("view", 1);
    EXPECT_TRUE(e.isActive());
    e.set("view", 2);
    EXPECT_FALSE(e.isActive());
    e.set("view", 0);
    e.set("softnessX", 30);  // ganged
    EXPECT_EQ(e.record("softnessY").v.range.value, 30);
}

// The default vignette with the shipped circle: the middle is kept, the corners go dark, the
// shape view shows the projected shape itself; banded renders equal the whole one.
TEST(Vignette, DarkensOutsideTheShape) {
    ShippedImages host;
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        fx::PixelBufferPtr picture = flat(90, 60, bytes);
        EffectInstance e(vignetteDescriptor);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(sample(*out, 45, 30, 1), sample(*picture, 45, 30, 1));
        EXPECT_LT(sample(*out, 0, 0, 1), sample(*picture, 0, 0, 1) / 4);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 90; ++x)
                ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));
        for (int band : {1, 7, 25}) {
            fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
            EXPECT_EQ(maxDifference(*out, *banded), 0) << vtest::firstDifference(*out, *banded);
        }
        e.set("view", 1);
        fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(sample(*view, 45, 30, 1), full);
        EXPECT_LT(sample(*view, 0, 0, 1), full / 20);  // the softened shape's far edge
        EXPECT_EQ(sample(*view, 0, 0, 3), sample(*picture, 0, 0, 3));
        // The rectangular shape is another shape, dark in the corners too.
        e.set("type", 1);
        fx::PixelBufferPtr square = vtest::renderWhole(e.get(), *picture);
        EXPECT_GT(maxDifference(*square, *view), full / 10);
        EXPECT_LT(sample(*square, 0, 0, 1), full / 20);  // the corners darken as well
        EXPECT_EQ(sample(*square, 45, 30, 1), full);
        // A type no list gives acts as the circle.
        e.set("type", 7);
        EXPECT_EQ(maxDifference(*view, *vtest::renderWhole(e.get(), *picture)), 0);
    }
}

// The same picture at 8 and 16 bits comes out alike: the 8-bit render blurs wherever the 16-bit
// one does, also on the thin ring where the shape's depth is just above 0. The 16-bit depth
// steps to its next kernel between the 8-bit levels, so single pixels may differ by more.
TEST(Vignette, EightAndSixteenBitPicturesComeOutAlike) {
    ShippedImages host;
    const fx::PixelBufferPtr picture8 = vtest::makeScene(160, 107, 1, 4);
    const fx::PixelBufferPtr picture16 = vtest::to16(*picture8);
    for (double blur : {20.0, 60.0, 100.0})
        for (double opacity : {0.0, 100.0}) {
            SCOPED_TRACE(testing::Message() << "blur " << blur << ", opacity " << opacity);
            EffectInstance e(vignetteDescriptor);
            e.set("blurX", blur);
            e.set("opacity", opacity);
            const fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *picture8);
            const fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *picture16);
            std::vector<double> gaps;
            int keptAt8 = 0;  // pixels the 16-bit render changes and the 8-bit one keeps
            for (int y = 0; y < 107; ++y)
                for (int x = 0; x < 160; ++x) {
                    bool changed16 = false, changed8 = false;
                    for (int c = 0; c < 3; ++c) {
                        const double v16 = sample(*out16, x, y, c) * 255.0 / 32768;
                        gaps.push_back(std::abs(sample(*out8, x, y, c) - v16));
                        changed16 = changed16 || std::abs(v16 - sample(*picture8, x, y, c)) > 2;
                        changed8 = changed8 || sample(*out8, x, y, c) != sample(*picture8, x, y, c);
                    }
                    keptAt8 += changed16 && !changed8;
                }
            EXPECT_EQ(keptAt8, 0);
            std::sort(gaps.begin(), gaps.end());
            double sum = 0;
            for (double g : gaps) sum += g;
            EXPECT_LE(sum / double(gaps.size()), 1.5);
            EXPECT_LE(gaps[gaps.size() * 99 / 100], 6.0);
        }
}

// At 16 bits the shape itself is the vignette: inverted, it is the depth blur's depth and the
// colour's amount, at its own precision. The expected picture is made here from the shape view
// and the core blur, step by step.
TEST(Vignette, SixteenBitOutputIsTheInvertedShapeAtItsOwnPrecision) {
    ShippedImages host;
    constexpr int kW = 160, kH = 107;
    const fx::PixelBufferPtr picture = vtest::makeScene(kW, kH, 2, 4);
    for (double blur : {20.0, 100.0}) {
        SCOPED_TRACE(testing::Message() << "blur " << blur);
        EffectInstance e(vignetteDescriptor);
        e.set("blurX", blur);
        e.set("opacity", 60);
        e.set("view", 1);
        const fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
        e.set("view", 0);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);

        fx::PixelBufferPtr depth(new fx::PixelBuffer(kW, kH, 1, 2));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                reinterpret_cast<uint16_t*>(depth->scanLine(y))[x] =
                    uint16_t(32768 - sample(*view, x, y, 0));
        fx::PixelBufferPtr expected = picture->clone();
        fx::BlurFilter gauss;
        gauss.setGaussian(1);
        gauss.setIterations(1);
        const float radius =
            float(static_cast<long double>(kH) * (static_cast<long double>(blur) / 1000.0L));
        gauss.setRadius(radius, radius);
        gauss.depthBlur(*expected, expected->bounds, *depth);
        const int64_t o = int64_t(0.6 * 32768);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int64_t q = reinterpret_cast<const uint16_t*>(depth->scanLine(y))[x];
                const int64_t a = o * q >> 15;
                for (int c = 0; c < 3; ++c) {
                    const int64_t v = sample(*expected, x, y, c);
                    if (q != 0) vtest::setSample(*expected, x, y, c, int(v * (32768 - a) >> 15));
                }
                vtest::setSample(*expected, x, y, 3, sample(*picture, x, y, 3));
            }
        EXPECT_EQ(maxDifference(*out, *expected), 0) << vtest::firstDifference(*out, *expected);
    }
}

// The 8-bit shape view shows what the 8-bit render does: white exactly where the render leaves
// the picture as it was, also on the faint edge of the shape where the depth is just above 0.
TEST(Vignette, EightBitShapeViewIsWhiteExactlyWhereTheRenderKeepsThePicture) {
    ShippedImages host;
    constexpr int kW = 160, kH = 107;
    const fx::PixelBufferPtr picture = vtest::makeScene(kW, kH, 1, 4);
    EffectInstance e(vignetteDescriptor);
    e.set("scaleX", 100);  // the shape's soft edge inside the picture
    e.set("view", 1);
    const fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
    e.set("view", 0);
    e.set("opacity", 0);
    const fx::PixelBufferPtr blurred = vtest::renderWhole(e.get(), *picture);
    e.set("blurX", 0);
    e.set("opacity", 100);
    const fx::PixelBufferPtr tinted = vtest::renderWhole(e.get(), *picture);
    int white = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool shownWhite = sample(*view, x, y, 0) == 255;
            white += shownWhite;
            bool same = true, darker = false;
            for (int c = 0; c < 3; ++c) {
                same = same && sample(*blurred, x, y, c) == sample(*picture, x, y, c) &&
                       sample(*tinted, x, y, c) == sample(*picture, x, y, c);
                darker = darker || sample(*tinted, x, y, c) < sample(*picture, x, y, c);
            }
            const bool black =
                sample(*picture, x, y, 0) + sample(*picture, x, y, 1) + sample(*picture, x, y, 2) ==
                0;
            if (shownWhite) {
                ASSERT_TRUE(same) << "a white pixel of the view changed at " << x << ", " << y;
            } else if (!black) {
                ASSERT_TRUE(darker) << "a grey pixel of the view kept at " << x << ", " << y;
            }
        }
    EXPECT_GT(white, 0);
    EXPECT_LT(white, kW * kH);
}

// Opacity beyond 100 blends as 100; the colour step leaves pixels where the mask is 0.
TEST(Vignette, OpacityIsHeldToItsRange) {
    ShippedImages host;
    fx::PixelBufferPtr picture = flat(60, 40, 1);
    EffectInstance e(vignetteDescriptor), over(vignetteDescriptor);
    e.set("blurX", 0);
    over.set("blurX", 0);
    over.record("opacity").v.range.value = 250;
    fx::PixelBufferPtr a = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(maxDifference(*a, *vtest::renderWhole(over.get(), *picture)), 0);
    EXPECT_LT(sample(*a, 0, 0, 1), 10);  // an almost full mask, black at full opacity
}

// Without the shipped shape (a broken install, no host here) the shape is empty, so the whole
// picture is vignetted; nothing crashes.
TEST(Vignette, AMissingShapeCoversTheWholePicture) {
    fx::PixelBufferPtr picture = flat(40, 30, 2);
    EffectInstance e(vignetteDescriptor);
    e.set("blurX", 0);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(sample(*out, x, y, 1), 0);
}

// The margins cover the Gaussian depth blur (three times the radius); the softness does not
// count.
TEST(Vignette, MarginsFollowTheBlurOnly) {
    fx::PixelBufferPtr picture = vtest::makeScene(100, 100, 1);
    EffectInstance e(vignetteDescriptor);
    e.set("blurX", 50);  // 5 pixels
    const fx::Rect band{40, 40, 60, 60};
    const vtest::Margins m = vtest::effectMargins(e.get(), *picture, band);
    EXPECT_GE(m.top, 15);
    EXPECT_GE(m.left, 15);
    e.set("softnessX", 90);
    const vtest::Margins soft = vtest::effectMargins(e.get(), *picture, band);
    EXPECT_EQ(soft.top, m.top);
}

}  // namespace
