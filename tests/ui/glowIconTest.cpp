// The glowing-icon builder and the compiled-in images.

#include <QFile>
#include <QIcon>
#include <QPixmap>

#include "tests/ui/uiTest.h"
#include "ui/glowIcon.h"

namespace vtest {
namespace {

using GlowIconTest = UiTest;

// Three modes by two states give the six pixmaps every icon holds.
const QIcon::Mode kModes[] = {QIcon::Disabled, QIcon::Normal, QIcon::Active};
const QIcon::State kStates[] = {QIcon::Off, QIcon::On};

// The pixmap is converted to ARGB32 so that pixel values compare the same whatever format the icon
// renders in.
QImage pixmapOf(const QIcon& icon, QIcon::Mode mode, QIcon::State state, QSize size) {
    return icon.pixmap(size, mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(GlowIconTest, TintMultipliesColourBytesAndKeepsAlpha) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(100, 200, 0, 255));
    image.setPixel(1, 0, qRgba(100, 100, 100, 77));
    image.setPixel(2, 0, qRgba(171, 60, 255, 0));
    // Factor 1.5 worked through: 100 gives 150, while 200 gives 300 and is capped at 255. The
    // third pixel has alpha 0, yet its colour is tinted too: 171 gives 256.5, capped to 255, and
    // 60 gives 90.
    const QImage bright = tintImage(image, 1.5, Qt::white);
    EXPECT_EQ(bright.pixel(0, 0), qRgba(150, 255, 0, 255));
    EXPECT_EQ(bright.pixel(1, 0), qRgba(150, 150, 150, 77));
    EXPECT_EQ(bright.pixel(2, 0), qRgba(255, 90, 255, 0));
    // With a colour: trunc(fraction x byte x factor) per channel.
    const QImage tinted = tintImage(image, 2.0, QColor(255, 0, 51));
    // With colour (255, 0, 51) and factor 2: red 255/255 × 100 × 2 = 200, green 0, and blue 51/255
    // × 100 × 2 = 40.
    EXPECT_EQ(tinted.pixel(1, 0), qRgba(200, 0, 40, 77));
    EXPECT_EQ(image.pixel(0, 0), qRgba(100, 200, 0, 255)) << "the input is left alone";
}

TEST_F(GlowIconTest, HighlightIsTheSteelBlueMoreSaturated) {
    const QColor c = glowHighlightColor();
    // The value check fixes the brightness at 225, the value of both greys' blue; the distance
    // check allows the hue to shift by at most 2.
    EXPECT_LE(colorDistance(c, QColor(134, 189, 225)), 2);
    EXPECT_EQ(c.value(), QColor(152, 196, 225).value());
}

TEST_F(GlowIconTest, HaloIsABlurredShadowAroundTheArtwork) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 255));
    const QImage halo = haloImage(image, Qt::black);
    // The halo grows the 8-pixel artwork by 2 pixels on each side, so point (6, 6) lies inside the
    // artwork and (0, 0) lies in the border.
    ASSERT_EQ(halo.size(), QSize(12, 12));
    // Inside the artwork the shadow is dense; it fades towards the grown border.
    const QColor centre = halo.pixelColor(6, 6);
    const QColor corner = halo.pixelColor(0, 0);
    EXPECT_EQ(centre.red(), 0);
    EXPECT_GT(centre.alpha(), 200);
    EXPECT_GT(corner.alpha(), 0);
    EXPECT_LT(corner.alpha(), centre.alpha());
    EXPECT_EQ(halo.pixelColor(6, 0).alpha(), halo.pixelColor(6, 11).alpha()) << "symmetric";
}

TEST_F(GlowIconTest, SixPixmapsFourPixelsLargerWithTheArtworkAtTwoTwo) {
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(100, 100, 100, 255));
    image.setPixel(23, 23, qRgba(40, 80, 120, 255));
    const QIcon icon = glowIcon(image);
    // The artwork is 24 pixels, and every pixmap is 28, with the artwork offset by 2 pixels. Input
    // (0, 0) therefore lands at (2, 2), and input (23, 23) lands at (25, 25).
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(28, 28)});

    const QColor highlight = glowHighlightColor();
    // For the highlighted On states this recomputes trunc(highlight fraction × byte × factor) per
    // channel, capped at 255.
    auto tinted = [&](int v, double f) {
        return QColor(std::min(255, int(highlight.redF() * (v * f))),
                      std::min(255, int(highlight.greenF() * (v * f))),
                      std::min(255, int(highlight.blueF() * (v * f))));
    };
    const struct {
        QIcon::Mode mode;
        QIcon::State state;
        QColor expected;  // of the input's grey 100 at (0, 0)
    } cases[] = {
        {QIcon::Disabled, QIcon::Off, QColor(100, 100, 100)},
        {QIcon::Disabled, QIcon::On, QColor(100, 100, 100)},
        {QIcon::Normal, QIcon::Off, QColor(150, 150, 150)},
        {QIcon::Normal, QIcon::On, tinted(100, 2.5)},
        {QIcon::Active, QIcon::Off, QColor(250, 250, 250)},
        {QIcon::Active, QIcon::On, tinted(100, 4.0)},
    };
    for (const auto& c : cases) {
        const QImage pixmap = pixmapOf(icon, c.mode, c.state, QSize(28, 28));
        ASSERT_EQ(pixmap.size(), QSize(28, 28));
        EXPECT_EQ(pixmap.pixelColor(2, 2), c.expected) << "mode " << c.mode << " state " << c.state;
        EXPECT_EQ(pixmap.pixelColor(25, 25).alpha(), 255);
        // Around the artwork only the black halo shows.
        const QColor rim = pixmap.pixelColor(1, 1);
        EXPECT_GT(rim.alpha(), 0);
        EXPECT_EQ(rim.red(), 0);
    }
}

TEST_F(GlowIconTest, TransparentArtworkGivesATransparentIcon) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QIcon icon = glowIcon(image);
    for (QIcon::Mode mode : kModes)
        for (QIcon::State state : kStates) {
            // The 16-pixel artwork is asked for at 20 pixels, its size with the 2-pixel border on
            // each side, and no pixel of any of the six pixmaps may be drawn.
            const QImage pixmap = pixmapOf(icon, mode, state, QSize(20, 20));
            ASSERT_EQ(pixmap.size(), QSize(20, 20));
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) ASSERT_EQ(qAlpha(pixmap.pixel(x, y)), 0);
        }
}

TEST_F(GlowIconTest, EveryNamedImageIsCompiledIn) {
    const struct {
        const char* name;
        int size;
    } images[] = {
        {"help_24.png", 24},      {"windowList.png", 24},   {"open_24.png", 24},
        {"savas_24.png", 24},     {"undo_24.png", 24},      {"redo_24.png", 24},
        {"reset.png", 24},        {"apps_24.png", 24},      {"1to1.png", 24},
        {"zoomi_24.png", 24},     {"zoomo_24.png", 24},     {"fitImage.png", 24},
        {"srch_24.png", 24},      {"compareGrid.png", 24},  {"compareSplitH.png", 24},
        {"compareSplit.png", 24}, {"compareCycle.png", 24}, {"createPreset.png", 24},
        {"wrap.png", 24},         {"color_16x16.png", 16},  {"sinfo_32.png", 32},
        {"cancl_32.png", 32},     {"stop_32.png", 32},      {"help_32.png", 32},
        {"zqv_16.png", 16},       {"zqv_32.png", 32},       {"zqv_48.png", 48},
    };
    for (const auto& entry : images) {
        const QString name = QString::fromLatin1(entry.name);
        const QImage withSlash(QStringLiteral(":/Resources/") + name);
        // Both path forms, with and without the slash after the colon, must load the same image.
        const QImage withoutSlash(QStringLiteral(":Resources/") + name);
        ASSERT_FALSE(withSlash.isNull()) << entry.name;
        EXPECT_EQ(withSlash, withoutSlash) << entry.name;
        EXPECT_EQ(withSlash.size(), QSize(entry.size, entry.size)) << entry.name;
        EXPECT_TRUE(withSlash.hasAlphaChannel()) << entry.name;
        // Artwork, not an empty square: some pixels are drawn, some are clear.
        int drawn = 0;
        const QImage argb = withSlash.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) drawn += qAlpha(argb.pixel(x, y)) > 0;
        EXPECT_GT(drawn, 0) << entry.name;
        EXPECT_LT(drawn, entry.size * entry.size) << entry.name;
    }
}

// The resources stay registered and icons can be built again after the application that
// built the first ones is gone, as every filter run makes its own.
TEST_F(GlowIconTest, IconsCanBeBuiltInEveryApplication) {
    const QImage first = glowIcon(QImage(":/Resources/undo_24.png")).pixmap(28, 28).toImage();
    // A new application is made by calling SetUp again on the same fixture. The second icon must
    // equal the first pixel for pixel, which shows the resources outlive the first application.
    app.reset();
    SetUp();
    const QImage second = glowIcon(QImage(":/Resources/undo_24.png")).pixmap(28, 28).toImage();
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace vtest
