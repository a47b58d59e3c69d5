// 8-bit and 16-bit renders of the same photograph tell the same story: every preset of the
// shipped catalogue (a sample of each swatch book) rendered through the model over the shared
// scenes, reduced to about 800 pixels across so that blurs, stars and highlights have the length
// they have in a photograph, at both depths, compared on the 8-bit scale (a star filter whose
// stars grow in number with the pixels at 1600 pixels too). The 16-bit picture is the 8-bit one
// rescaled, so the content is the same and any gap comes from the arithmetic.
//
// One case a filter, so that CTest runs the program in shards; `--gtest_filter=*Vari_Star`
// runs one filter. VORLIX_DEPTH_TABLE=FILE writes the width and the measured mean, 99th
// percentile and maximum of every preset to FILE (tab-separated), for comparing builds.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "filterhost/picture.h"
#include "fx/imageScaler.h"
#include "tests/pellux/shippedModel.h"
#include "tests/support/effectHarness.h"
#include "tests/support/modelHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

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
// above what it measures on the scenes) and the cause. A preset listed here that the catalogue
// no longer holds is simply not checked; presets not listed take the default bound.
const Bound kOwnBounds[] = {
    // The box blur truncates every 8-bit pass (by half a level on average), and the blur runs
    // passes along both axes: the 8-bit picture comes out darker by 1.5 to 2 levels.
    {"Blur", "Soft", 1.8, 6.0},
    {"Blur", "Medium", 2.1, 6.0},
    {"Blur", "Strong", 2.0, 6.0},
    {"Blur", "Blur (Horizontal Blur=300)", 2.3, 6.0},
    // The 8-bit grey behind a coloured filter is an integer quotient that the filter's factor
    // (up to 1.6) and then the brightness, contrast and gamma correction magnify.
    {"Black and White", "Orange Filter Portrait", 1.85, 6.0},
    {"Mono Tint", "Gold Tone", 1.8, 6.0},
    {"Old Photo", "Cyanotype", 2.75, 7.0},
    {"Old Photo", "Light Cyan", 2.5, 6.0},
    {"Old Photo", "Palladium", 2.0, 6.0},
    {"Old Photo", "Platinum", 1.9, 6.0},
    {"Old Photo", "Sepia", 2.1, 6.0},
    {"Old Photo", "Silver Gelatin", 2.0, 6.0},
    // The 8-bit trip through CMYK truncates, and red and blue are then boosted.
    {"Color Infrared", "Cool Skies", 2.4, 9.5},
    {"Color Infrared", "False Colour", 2.2, 6.0},
    {"Color Infrared", "Soft Contrast", 2.1, 6.0},
    {"Color Infrared", "Strong Magenta", 2.4, 6.5},
    {"Color Infrared", "Subtle", 1.75, 6.0},
    // The strips are box-blurred at 8 bits (each pass truncating) and then go through two
    // truncating products: darker at 8 bits by 1 to 1.4 levels (Three Strip by about 1).
    {"Two Strip", "Coral and Teal", 1.6, 6.0},
    {"Two Strip", "Faded Two-Strip", 1.55, 6.0},
    {"Two Strip", "Soft Cartoon Colour", 1.6, 6.0},
    // The contrast of +50 after the 8-bit moonlight filter doubles its steps.
    {"Day for Night", "Dark Alley", 1.5, 7.5},
    // Hard thresholds: a pixel's hue decides whether the hue selection takes it (Enhancing), its
    // luminance whether a spot becomes a highlight (Rack Focus); pixels at a threshold fall on
    // different sides at the two depths.
    {"Enhancing", "Gentle Skin Warmth", 1.5, 14.5},
    // Defringe weighs each pixel by a hue index with 256 steps at 8 bits and 32769 at 16: the
    // yellow range's steep edge takes some pixels at one depth and not at the other.
    {"Defringe", "Yellow Halo", 1.5, 11.5},
    {"Rack Focus", "Heavy Defocus", 1.5, 9.5},
    {"Rack Focus", "Hexagon Highlights", 1.5, 10.0},
    {"Rack Focus", "Large Bokeh Discs", 1.5, 9.0},
};

const Bound& boundFor(const QString& filter, const QString& preset) {
    for (const Bound& b : kOwnBounds)
        if (filter == QLatin1String(b.filter) && preset == QLatin1String(b.preset)) return b;
    return kDefaultBound;
}

// The scenes, read by the host's own reader and reduced to kWidth pixels across, as 8-bit BGRA
// pictures (opaque).
constexpr int kWidth = 800;

// Filters whose stars grow in number with the picture's pixels (every bright pixel stamps a star
// of a size that is a share of the height) are compared at a camera's size as well, where as many
// stamps fall near the matte's threshold as a photograph gives.
constexpr int kCameraWidth = 1600;
const char* const kCameraSizeFilters[] = {"Vari-Star"};

bool judgedAtCameraSize(const QString& filter) {
    for (const char* name : kCameraSizeFilters)
        if (filter == QLatin1String(name)) return true;
    return false;
}

fx::PixelBufferPtr scene(const char* name, int across) {
    const filterhost::Picture file =
        filterhost::readPicture(std::string(SHARED_DATA_DIR) + "/scenes/" + name);
    if (file.channels != 3 || file.bits != 8) return {};
    const fx::PixelBufferPtr full = vtest::makePicture(
        file.width, file.height, 1,
        [&](int x, int y, int c) { return c == 3 ? 255 : int(file.at(x, y, 2 - c)); });
    const int height = int(std::lround(double(file.height) * across / file.width));
    fx::PixelBufferPtr reduced(new fx::PixelBuffer(across, height, 4, 1));
    fx::ImageScaler().scale(*full, *reduced, 1);
    return reduced;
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

// The filters of the shipped catalogue, by name.
std::vector<std::string> shippedFilters() {
    const ShippedModel model;
    std::vector<std::string> names;
    for (const FilterPtr& filter : model.filters->filters())
        names.push_back(filter->name().toStdString());
    return names;
}

// The scenes at one width, at both depths.
struct Scenes {
    int width = 0;
    std::vector<fx::PixelBufferPtr> at8, at16;

    void load(int across) {
        width = across;
        for (const char* file : {"storm.jpg", "ladybird.jpg", "yellowflower.jpg"}) {
            const fx::PixelBufferPtr picture = scene(file, across);
            if (!picture) continue;
            at8.push_back(picture);
            at16.push_back(vtest::to16(*picture));
        }
    }
};

class DepthAgreement : public ShippedSuite<std::string> {
protected:
    static void SetUpTestSuite() {
        makeShared("depth_agreement_tests");
        scenes.load(kWidth);
        if (const char* path = std::getenv("VORLIX_DEPTH_TABLE")) table.open(path, std::ios::app);
    }
    static void TearDownTestSuite() {
        table.close();
        scenes = Scenes();
        cameraScenes = Scenes();
        dropShared();
    }
    // The scenes at a camera's size, read when a filter first needs them.
    static const Scenes& atCameraSize() {
        if (cameraScenes.width == 0) cameraScenes.load(kCameraWidth);
        return cameraScenes;
    }

    static inline Scenes scenes, cameraScenes;
    static inline std::ofstream table;
};

TEST_P(DepthAgreement, EightAndSixteenBitRendersOfTheScenesAgree) {
    ASSERT_EQ(scenes.at8.size(), 3u) << "the scenes of " << SHARED_DATA_DIR << "/scenes";
    const FilterPtr filter = model->filters->filter(QString::fromStdString(GetParam()));
    ASSERT_TRUE(filter);
    const QList<PresetPtr>& presets = filter->presets();
    ASSERT_FALSE(presets.isEmpty());
    std::vector<const Scenes*> sizes{&scenes};
    if (judgedAtCameraSize(filter->name())) {
        sizes.push_back(&atCameraSize());
        ASSERT_EQ(sizes.back()->at8.size(), 3u);
    }
    for (int index : chosenPresets(int(presets.size()))) {
        const PresetPtr& preset = presets[index];
        const EffectRef chosen = model->effects->createEffect(preset);
        ASSERT_TRUE(chosen.effect);
        vtest::EffectRenderer renderer(chosen.effect);
        for (const Scenes* at : sizes) {
            // At 800 pixels the three scenes are pooled; at a camera's size each is held to the
            // bound on its own, so that the stars of one are not lost in the others' dark skies.
            const bool pooled = at == &scenes;
            std::vector<float> gaps;
            for (size_t i = 0; i < at->at8.size(); ++i) {
                const fx::PixelBufferPtr out8 = vtest::renderWhole(renderer, *at->at8[i]);
                const fx::PixelBufferPtr out16 = vtest::renderWhole(renderer, *at->at16[i]);
                collectGaps(*out8, *out16, gaps);
                if (pooled && i + 1 < at->at8.size()) continue;
                SCOPED_TRACE(testing::Message()
                             << filter->name().toStdString() << " / "
                             << preset->name().toStdString() << " at " << at->width << " pixels"
                             << (pooled ? std::string() : ", scene " + std::to_string(i)));
                const Agreement a = summarise(gaps);
                gaps.clear();
                const Bound& bound = boundFor(filter->name(), preset->name());
                EXPECT_LE(a.mean, bound.mean)
                    << "mean gap (p99 " << a.p99 << ", max " << a.max << ")";
                EXPECT_LE(a.p99, bound.p99) << "99th percentile (mean " << a.mean << ")";
                if (table.is_open())
                    table << filter->name().toStdString() << '\t' << preset->name().toStdString()
                          << '\t' << at->width << (pooled ? "" : "/" + std::to_string(i)) << '\t'
                          << a.mean << '\t' << a.p99 << '\t' << a.max << std::endl;
            }
        }
    }
}

// A catalogue that could not be read would leave the cases above with nothing to check.
TEST(DepthAgreementCatalogue, HasFiltersToRender) {
    EXPECT_FALSE(shippedFilters().empty());
}

INSTANTIATE_TEST_SUITE_P(Shipped, DepthAgreement, testing::ValuesIn(shippedFilters()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return caseIdentifier(QString::fromStdString(info.param));
                         });

}  // namespace
