// The swatch-book effects through their descriptor tables: their identity, their presets list,
// every swatch's transmission on a flat grey, the views, and banded renders (with the grad)
// equal to whole ones at both depths.

#include <gtest/gtest.h>

#include <string>

#include "effectkit/gelEngine.h"
#include "effectkit/gradientRamp.h"
#include "effects/gelSwatches.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

// Each row names one swatch-book effect with the strings its descriptor must report, its swatch
// table, the number of swatches before the table's end row, and the default its highlights record
// must start at.
struct Book {
    const char* id;
    const fx::PluginDescriptor* descriptor;
    const char* name;
    const char* category;
    const char* description;
    const char* groupLabel;
    const GelSwatch* swatches;
    int rows;
    double highlightsDefault;
};

// The twelve books run as separate instances of every GelFilters test; only Naked Cosmetics starts
// highlights at 25, and the Light Balancing, Photographic, Compensating and Conversion books use
// the "Filters" group label instead of "Gels".
const Book kBooks[] = {
    {"GamCineFilters", &gamCineFiltersDescriptor, "Vexo GamColor CineFilters",
     "Carrowin Vexo v1 Gels", "GamColor CineFilters", "Gels", gamCineFilterSwatches, 30, 50},
    {"GamColor", &gamColorDescriptor, "Vexo GamColor", "Carrowin Vexo v1 Gels", "Gam Color", "Gels",
     gamColorSwatches, 137, 50},
    {"GamNakedCosmetics", &gamNakedCosmeticsDescriptor, "Vexo GamColor Naked Cosmetics",
     "Carrowin Vexo v1 Gels", "GamColor Naked Cosmetics", "Gels", gamNakedCosmeticsSwatches, 6, 25},
    {"LGels", &lGelsDescriptor, "Vexo Gels", "Carrowin Vexo v1 Gels", "Gels", "Gels", lGelSwatches,
     193, 50},
    {"LightBalancing", &lightBalancingDescriptor, "Vexo Light Balancing",
     "Carrowin Vexo v1 Grads / Tints", "Light Balancing Gels", "Filters", lightBalancingSwatches,
     10, 50},
    {"PhotoFilters", &photoFiltersDescriptor, "Vexo Photographic Filters",
     "Carrowin Vexo v1 Grads / Tints", "Photo Filter Gels", "Filters", photoFilterSwatches, 95, 50},
    {"RoscoCalcolor", &roscoCalcolorDescriptor, "Vexo Rosco Calcolor", "Carrowin Vexo v1 Gels",
     "Rosco Calcolor", "Gels", roscoCalcolorSwatches, 32, 50},
    {"RoscoCinegel", &roscoCinegelDescriptor, "Vexo Rosco Cinegel", "Carrowin Vexo v1 Gels",
     "Rosco Cinegel", "Gels", roscoCinegelSwatches, 38, 50},
    {"RoscoCinelux", &roscoCineluxDescriptor, "Vexo Rosco Cinelux", "Carrowin Vexo v1 Gels",
     "Rosco Cinelux", "Gels", roscoCineluxSwatches, 131, 50},
    {"RoscoVelaquin", &roscoVelaquinDescriptor, "Vexo Rosco Velaquin Selection",
     "Carrowin Vexo v1 Gels", "Rosco Velaquin", "Gels", roscoVelaquinSwatches, 10, 50},
    {"ColorCompensating", &colorCompensatingDescriptor, "Vexo Color Compensating",
     "Carrowin Vexo v1 Grads / Tints", "Color Compensating Gels", "Filters",
     colorCompensatingSwatches, 36, 50},
    {"ColorConversion", &colorConversionDescriptor, "Vexo Color Conversion",
     "Carrowin Vexo v1 Grads / Tints", "Color Conversion Gels", "Filters", colorConversionSwatches,
     10, 50},
};

// Googletest prints the parameter through this overload in failure messages, so only the id
// appears rather than the struct's pointers.
void PrintTo(const Book& b, std::ostream* os) {
    *os << b.id;
}

// The fixture holds no state; each test reads its book with GetParam and builds its own instance.
class GelFilters : public testing::TestWithParam<Book> {};

// A 3 x 2 picture whose colour channels all hold value and whose channel 3 holds alpha; the
// transmission test reads the last pixel, (2, 1).
fx::PixelBufferPtr flat(int value, int bytes, int alpha) {
    return vtest::makePicture(3, 2, bytes, [=](int, int, int c) { return c == 3 ? alpha : value; });
}

TEST_P(GelFilters, IdentityAndParameters) {
    const Book& b = GetParam();
    EXPECT_STREQ(b.descriptor->name(), b.name);
    EXPECT_STREQ(b.descriptor->category(), b.category);
    EXPECT_STREQ(b.descriptor->description(), b.description);
    EXPECT_STREQ(b.descriptor->vendor(), "Carrowin");
    EXPECT_STREQ(b.descriptor->product(), "Vorlix v7 PS");
    EXPECT_STREQ(b.descriptor->brand(), "Vexo");
    EffectInstance e(*b.descriptor);
    EXPECT_EQ(e->paramCount, GelEngine::kRecordCount);
    // Both bits of 0xa must be set, so the masked flags must equal 0xa exactly.
    EXPECT_EQ(e->flags & 0xa, 0xau);
    const fx::ParamRecord& group = *e->param(GelEngine::kGels);
    EXPECT_STREQ(group.key, "Gels");
    EXPECT_STREQ(group.label, b.groupLabel);
    // "Custom", then every swatch in book order.
    const fx::ParamRecord& presets = e.record("presets");
    // The list holds "Custom" plus one item per swatch, then a null end: 30 swatches give 31 items
    // and items[31] is null.
    ASSERT_EQ(presets.v.list.count, b.rows + 1);
    EXPECT_STREQ(presets.v.list.items[0], "Custom");
    // Preset index i + 1 is swatch i; the tests below rely on this when they set "presets" to row
    // + 1.
    for (int i = 0; i < b.rows; ++i) EXPECT_STREQ(presets.v.list.items[i + 1], b.swatches[i].name);
    EXPECT_EQ(presets.v.list.items[b.rows + 1], nullptr);
    // A new instance holds its defaults: the highlights value starts at the module's default,
    // so that a replay and a choice in the window start alike.
    const fx::ParamRecord& highlights = e.record("highlights");
    EXPECT_EQ(highlights.v.range.value, b.highlightsDefault);
    EXPECT_EQ(highlights.v.range.defaultValue, b.highlightsDefault);
    // A clone has the same records at their defaults, with a list of its own.
    fx::Plugin* copy = b.descriptor->clone(e.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->param(GelEngine::kPresets)->v.list.count, b.rows + 1);
    // The clone must own its list array, so destroying one instance cannot leave the other
    // pointing at freed items.
    EXPECT_NE(copy->param(GelEngine::kPresets)->v.list.items, presets.v.list.items);
    EXPECT_EQ(copy->param(GelEngine::kHighlights)->v.range.defaultValue, b.highlightsDefault);
    b.descriptor->destroy(copy);
}

// On a flat grey v, a swatch of transmission t gives trunc(t x v) per channel (t taken as a
// float), at full opacity without exposure compensation or highlight protection.
TEST_P(GelFilters, EverySwatchGivesItsTransmissionOnFlatGrey) {
    const Book& b = GetParam();
    EffectInstance e(*b.descriptor);
    // Highlight protection at 0, so each channel is the plain product of transmission and value.
    e.set("highlights", 0);
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        const int v = bytes == 1 ? 200 : 27000;
        // Alpha at a third of full, 85 or 10922, shows that channel 3 passes through unchanged
        // while the colours are scaled.
        const fx::PixelBufferPtr grey = flat(v, bytes, full / 3);
        for (int row = 0; row < b.rows; ++row) {
            const GelSwatch& s = b.swatches[row];
            e.set("presets", row + 1);
            const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *grey);
            // The swatch stores red, green, blue, but pixels are laid out blue, green, red, so
            // channel 0 is compared with the blue transmission.
            const double t[3] = {s.blue, s.green, s.red};  // memory order
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(sample(*out, 2, 1, c), int(float(t[c]) * float(v)))
                    << s.name << " channel " << c << " bytes " << bytes;
            ASSERT_EQ(sample(*out, 2, 1, 3), full / 3);
        }
    }
}

TEST_P(GelFilters, OpacityZeroAndOriginalGiveTheInputBack) {
    const Book& b = GetParam();
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr scene = vtest::makeScene(40, 30, bytes, 5);
        EffectInstance e(*b.descriptor);
        // The last swatch; the following check that it changes the scene keeps the two
        // zero-difference checks meaningful.
        e.set("presets", b.rows);
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
        e.set("opacity", 0);
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
        e.set("opacity", 100);
        e.set("view", GelEngine::kViewOriginal);
        EXPECT_FALSE(e.isActive());
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *scene), *scene), 0);
    }
}

TEST_P(GelFilters, BandedEqualsWholeWithTheGradAtBothDepths) {
    const Book& b = GetParam();
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr scene = vtest::makeScene(50, 70, bytes, 9);
        EffectInstance e(*b.descriptor);
        // A middle swatch of the book: 30 rows give preset 15, 6 rows give 3.
        e.set("presets", (b.rows + 1) / 2);
        e.set("exposure", 30);
        e.set("gradEnable", 1);
        e.set("grad_nd", 25);
        e.set("dir", GradLeftToRight);
        e.set("grad_size", 60);
        for (int view : {GelEngine::kViewOutput, GelEngine::kViewGrad}) {
            e.set("view", view);
            const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *scene);
            // Band heights of 1 row, 7 rows (ten even bands of 70) and 32 rows (a short last band
            // of 6); the grad depends on the row, so each band must place it by full-picture
            // position.
            for (int band : {1, 7, 32}) {
                const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *scene, band);
                EXPECT_EQ(maxDifference(*whole, *banded), 0)
                    << view << " " << band << ": " << vtest::firstDifference(*whole, *banded);
            }
            // Rect lists top, left, bottom, right, as the Fog margin test reads it: rows 9 to 61,
            // columns 5 to 44.
            const fx::Rect selection{9, 5, 61, 44};
            const fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *scene, 16, selection);
            EXPECT_EQ(maxDifference(*whole, *part, selection), 0);
            // Rows 0 to 9 across the full width of 50 lie above the selection and must come back
            // as the source.
            EXPECT_EQ(maxDifference(*scene, *part, fx::Rect{0, 0, 9, 50}), 0);
        }
    }
}

// The grad view shows the grad as grey and keeps the layer mask.
TEST_P(GelFilters, GradViewKeepsTheLayerMask) {
    const Book& b = GetParam();
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr scene = vtest::makeScene(24, 40, bytes, 4);
        EffectInstance e(*b.descriptor);
        // Only the view changes, so the grad keeps its default direction and strength.
        e.set("view", GelEngine::kViewGrad);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *scene);
        const int full = bytes == 1 ? 255 : 32768;
        EXPECT_EQ(sample(*out, 3, 0, 1), full);  // top to bottom: full at the top
        // With the default grad the bottom row must fall below a tenth of full.
        EXPECT_LT(sample(*out, 3, 39, 1), full / 10);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 24; ++x) {
                // Alpha is kept from the scene; equal channels 0 and 2 show the grad is drawn as
                // grey.
                ASSERT_EQ(sample(*out, x, y, 3), sample(*scene, x, y, 3));
                ASSERT_EQ(sample(*out, x, y, 0), sample(*out, x, y, 2));
            }
    }
}

// Test names end in the book's id, so ids must stay unique and made of letters and digits only, as
// googletest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Books, GelFilters, testing::ValuesIn(kBooks),
                         [](const testing::TestParamInfo<Book>& i) {
                             return std::string(i.param.id);
                         });

}  // namespace
