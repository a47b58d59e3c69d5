// 8-bit and 16-bit renders of the same photograph tell the same story: every preset of the
// shipped catalogue (a sample of each swatch book) rendered through the model over the shared
// photographs, reduced in size, at both depths, compared on the 8-bit scale. The 16-bit picture
// is the 8-bit one rescaled, so the content is the same and any gap comes from the arithmetic.
//
// VORLIX_DEPTH_TABLE=FILE writes the measured mean, 99th percentile and maximum of every preset
// to FILE (tab-separated), for comparing builds.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pellux/shippedModel.h"
#include "tests/support/effectHarness.h"
#include "tests/support/modelHarness.h"
#include "tests/support/pictures.h"

namespace {

// How far the two depths may drift apart, in levels of the 8-bit scale.
struct Bound {
    const char* filter;
    const char* preset;
    double mean;
    double p99;
};

constexpr Bound kDefaultBound{"", "", 1.5, 6.0};

// Presets whose arithmetic keeps the depths further apart, each with its own bound (about 15 %
// above what it measures) and the cause. A preset listed here that the catalogue no longer holds
// is simply not checked; presets not listed take the default bound.
const Bound kOwnBounds[] = {
    // The box blur truncates every 8-bit pass (by half a level on average), and the blur runs
    // passes along both axes: the 8-bit picture comes out darker by 1.5 to 2 levels.
    {"Blur", "Soft", 1.9, 6.0},
    {"Blur", "Medium", 2.1, 6.0},
    {"Blur", "Strong", 2.3, 6.0},
    {"Blur", "Blur (Horizontal Blur=150)", 2.3, 6.0},
    {"Blur", "Blur (Horizontal Blur=225)", 2.2, 6.0},
    {"Blur", "Blur (Horizontal Blur=300)", 2.1, 6.0},
    // The 8-bit grey behind a coloured filter is an integer quotient that the filter's factor
    // (up to 1.6) and then the brightness, contrast and gamma correction magnify.
    {"Black and White", "Orange Filter Portrait", 1.9, 6.0},
    {"Mono Tint", "Gold Tone", 1.8, 6.0},
    {"Old Photo", "Cyanotype", 2.7, 7.0},
    {"Old Photo", "Light Cyan", 2.4, 6.0},
    {"Old Photo", "Palladium", 2.0, 6.0},
    {"Old Photo", "Platinum", 1.9, 6.0},
    {"Old Photo", "Sepia", 2.0, 6.0},
    {"Old Photo", "Silver Gelatin", 2.0, 6.0},
    // The 8-bit trip through CMYK truncates, and red and blue are then boosted.
    {"Color Infrared", "Cool Skies", 1.8, 7.0},
    {"Color Infrared", "False Colour", 1.9, 6.0},
    {"Color Infrared", "Strong Magenta", 2.0, 6.0},
    {"Color Infrared", "Subtle", 1.8, 6.0},
    // Hard thresholds: a pixel's hue decides whether the hue selection takes it (Enhancing), its
    // luminance whether a spot becomes a highlight or a star (Rack Focus, Vari-Star); pixels at
    // a threshold fall on different sides at the two depths.
    {"Enhancing", "Deeper Skies", 1.5, 14.5},
    {"Rack Focus", "Heavy Defocus", 1.9, 15.5},
    {"Rack Focus", "Hexagon Highlights", 1.5, 14.0},
    {"Rack Focus", "Night Lights", 2.6, 18.5},
    {"Rack Focus", "Soft Bokeh", 1.5, 8.5},
    {"Vari-Star", "Soft Sparkle", 1.5, 8.0},
};

const Bound& boundFor(const QString& filter, const QString& preset) {
    for (const Bound& b : kOwnBounds)
        if (filter == QLatin1String(b.filter) && preset == QLatin1String(b.preset)) return b;
    return kDefaultBound;
}

// The photographs, reduced to 120 pixels across, as 8-bit BGRA pictures (opaque).
std::vector<fx::PixelBufferPtr> photographs() {
    std::vector<fx::PixelBufferPtr> all;
    const QDir dir(QStringLiteral(SHARED_DATA_DIR "/photos"));
    for (const char* name : {"astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg"}) {
        QImage image(dir.filePath(QLatin1String(name)));
        if (image.isNull()) continue;
        image = image.scaledToWidth(120, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
        all.push_back(
            vtest::makePicture(image.width(), image.height(), 1, [&](int x, int y, int c) {
                const QRgb p = image.pixel(x, y);
                return c == 0 ? qBlue(p) : c == 1 ? qGreen(p) : c == 2 ? qRed(p) : 255;
            }));
    }
    return all;
}

// Absolute differences of the colour channels on the 8-bit scale, appended to `gaps`.
void collectGaps(const fx::PixelBuffer& out8, const fx::PixelBuffer& out16,
                 std::vector<float>& gaps) {
    for (int y = 0; y < out8.height; ++y)
        for (int x = 0; x < out8.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v16 = vtest::sample(out16, x, y, c) * (255.0 / 32768.0);
                gaps.push_back(float(std::abs(vtest::sample(out8, x, y, c) - v16)));
            }
}

struct Agreement {
    double mean = 0, p99 = 0, max = 0;
};

Agreement summarise(std::vector<float>& gaps) {
    Agreement a;
    if (gaps.empty()) return a;
    double sum = 0;
    for (float g : gaps) sum += g;
    a.mean = sum / double(gaps.size());
    const size_t at = std::min(gaps.size() - 1, size_t(double(gaps.size()) * 0.99));
    std::nth_element(gaps.begin(), gaps.begin() + long(at), gaps.end());
    a.p99 = gaps[at];
    a.max = *std::max_element(gaps.begin() + long(at), gaps.end());
    return a;
}

// Every preset of a filter, or an even sample of a swatch book's hundreds.
std::vector<int> chosenPresets(int count) {
    constexpr int kBook = 60, kSample = 12;
    std::vector<int> chosen;
    if (count <= kBook) {
        for (int i = 0; i < count; ++i) chosen.push_back(i);
    } else {
        for (int k = 0; k < kSample; ++k) chosen.push_back(k * (count - 1) / (kSample - 1));
    }
    return chosen;
}

TEST(DepthAgreement, EightAndSixteenBitRendersOfThePhotographsAgree) {
    vtest::useTestFolders();
    static int argc = 1;
    static char name[] = "depth_agreement_tests";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const ShippedModel model;

    const std::vector<fx::PixelBufferPtr> photos8 = photographs();
    ASSERT_EQ(photos8.size(), 4u) << "the photographs of " SHARED_DATA_DIR "/photos";
    std::vector<fx::PixelBufferPtr> photos16;
    for (const fx::PixelBufferPtr& p : photos8) photos16.push_back(vtest::to16(*p));

    std::ofstream table;
    if (const char* path = std::getenv("VORLIX_DEPTH_TABLE")) table.open(path);

    int checked = 0;
    for (const FilterPtr& filter : model.filters->filters()) {
        const QList<PresetPtr>& presets = filter->presets();
        for (int index : chosenPresets(int(presets.size()))) {
            const PresetPtr& preset = presets[index];
            SCOPED_TRACE(testing::Message()
                         << filter->name().toStdString() << " / " << preset->name().toStdString());
            const EffectRef chosen = model.effects->createEffect(preset);
            ASSERT_TRUE(chosen.effect);
            vtest::EffectRenderer renderer(chosen.effect);
            std::vector<float> gaps;
            for (size_t i = 0; i < photos8.size(); ++i) {
                const fx::PixelBufferPtr out8 = vtest::renderWhole(renderer, *photos8[i]);
                const fx::PixelBufferPtr out16 = vtest::renderWhole(renderer, *photos16[i]);
                collectGaps(*out8, *out16, gaps);
            }
            const Agreement a = summarise(gaps);
            const Bound& bound = boundFor(filter->name(), preset->name());
            EXPECT_LE(a.mean, bound.mean) << "mean gap (p99 " << a.p99 << ", max " << a.max << ")";
            EXPECT_LE(a.p99, bound.p99) << "99th percentile (mean " << a.mean << ")";
            if (table.is_open())
                table << filter->name().toStdString() << '\t' << preset->name().toStdString()
                      << '\t' << a.mean << '\t' << a.p99 << '\t' << a.max << '\n';
            ++checked;
        }
    }
    EXPECT_GT(checked, 0) << "the shipped catalogue gave no presets";
}

}  // namespace
