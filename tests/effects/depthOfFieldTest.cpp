#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "effectkit/renderInfo.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

constexpr int kDepthInput = 4;

void choose(const EffectInstance& e, const std::string& path) {
    e->param(kDepthInput)->setText(path.c_str());
}

// A greyscale depth file: black on the left half, white on the right.
std::string writeDepth(const QTemporaryDir& dir, const char* name, int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.scanLine(y)[x] = x < width / 2 ? 0 : 255;
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdString();
}

TEST(DepthOfField, RecordsAndActivity) {
    EffectInstance e(depthOfFieldDescriptor);
    EXPECT_EQ(e->paramCount, 24);
    EXPECT_EQ(e->flags & 0x18u, 0x18u);
    EXPECT_EQ(e->param(kDepthInput)->type, fx::ParamImageFile);
    EXPECT_TRUE(e->param(kDepthInput)->hasFlag(0x210));
    EXPECT_TRUE(e.record("ul").hasFlag(fx::ParamHidden));
    EXPECT_FALSE(e.record("blurY").isEnabled());
    EXPECT_STREQ(depthOfFieldDescriptor.description(), "Blur images.");
    EXPECT_TRUE(e.isActive());
    e.set("blurX", 0);
    EXPECT_FALSE(e.isActive());
    e.set("view", 1);
    EXPECT_TRUE(e.isActive());
}

// The default selection: the bright tones are blurred, the dark ones kept.
TEST(DepthOfField, BrightTonesBlurMost) {
    fx::PixelBufferPtr picture = vtest::makePicture(80, 40, 1, [](int x, int y, int c) {
        if (c == 3) return 255;
        const int base = x < 40 ? 20 : 235;
        return base + ((x + y) % 2) * 20 * (x < 40 ? 1 : -1);  // fine checker on both halves
    });
    EffectInstance e(depthOfFieldDescriptor);
    e.set("matteBlur", 0);
    e.set("blurX", 100);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    const int dark = maxDifference(*out, *picture, fx::Rect{0, 0, 40, 30});
    const int bright = maxDifference(*out, *picture, fx::Rect{0, 50, 40, 80});
    EXPECT_GT(bright, dark + 5);
}

// The depth view of the grad shows the fade; moving a corner changes the map, not the margins.
TEST(DepthOfField, GradDepthView) {
    fx::PixelBufferPtr picture = vtest::makeScene(60, 50, 2);
    EffectInstance e(depthOfFieldDescriptor);
    e.set("depthSource", 1);
    e.set("view", 1);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_GT(sample(*out, 30, 2, 1), sample(*out, 30, 47, 1));  // full at the top edge
    EXPECT_EQ(sample(*out, 30, 2, 3), sample(*picture, 30, 2, 3));
    const fx::Rect band{20, 20, 30, 40};
    const vtest::Margins before = vtest::effectMargins(e.get(), *picture, band);
    e.record("ul").v.point.value[1] = 0.2;
    EXPECT_GT(maxDifference(*out, *vtest::renderWhole(e.get(), *picture)), 0);
    const vtest::Margins after = vtest::effectMargins(e.get(), *picture, band);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture),
                            *vtest::renderBanded(e.get(), *picture, 7)),
              0);
}

// A depth file: read once, stretched over the picture whatever its size; a missing, truncated or
// unchosen file passes the picture through; a new path or depth reloads it.
TEST(DepthOfField, DepthFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string small = writeDepth(dir, "small.png", 8, 3);
    const std::string truncated = dir.filePath("cut.png").toStdString();
    {
        QFile whole(QString::fromStdString(small));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile cut(QString::fromStdString(truncated));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 2));
    }
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(64, 40, bytes, 3);
        EffectInstance e(depthOfFieldDescriptor);
        e.set("depthSource", 2);
        e.set("blurX", 60);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);  // none
        for (const std::string& bad : {dir.filePath("missing.png").toStdString(), truncated}) {
            choose(e, bad);
            EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0) << bad;
        }
        choose(e, small);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(maxDifference(*out, *picture, fx::Rect{0, 0, 40, 28}), 0);  // black: sharp
        EXPECT_GT(maxDifference(*out, *picture, fx::Rect{0, 36, 40, 64}), 0);
        EXPECT_EQ(maxDifference(*out, *vtest::renderBanded(e.get(), *picture, 9)), 0);
        e.set("view", 1);
        fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(sample(*view, 2, 20, 1), 0);
        EXPECT_EQ(sample(*view, 61, 20, 1), bytes == 1 ? 255 : 32768);
        // A very long path is used as it is, not cut to another file's name.
        std::string longPath = dir.path().toStdString();
        for (int i = 0; i < 120; ++i) longPath += "/.";
        longPath += "/small.png";
        choose(e, longPath);
        EXPECT_EQ(maxDifference(*view, *vtest::renderWhole(e.get(), *picture)), 0);
    }
}

}  // namespace
