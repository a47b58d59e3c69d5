// The mist core and its five modules: their records and defaults, the index map, the blur
// gang, the margins (selection and glow reaches add), and what the render gives with the glow
// off, in the selection view and for a part of the picture.

#include <gtest/gtest.h>

#include <cstring>

#include "effectkit/gelEngine.h"
#include "effectkit/matte.h"
#include "effectkit/reach.h"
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

// One row per mist module. Its record count picks the layout: 16 records means no gel group, and
// `mistRecordIndex` is then called with mode 0. 22 records means a cooling or warming group sits
// at 11, and mode 1 is used. `position` is the default that both the value and the default of
// "mattePosition" must hold.
struct ModuleCase {
    const char* id;
    const fx::PluginDescriptor* descriptor;
    int records;
    const char* group11;  // key of record 11
    double position;      // "mattePosition" default
};

// Black Mist and Warm Black Mist default the matte position to 0. The other three default it to
// 100.
const ModuleCase kModules[] = {
    {"BlackMist", &blackMistDescriptor, 16, "matte", 0},
    {"CoolMist", &coolMistDescriptor, 22, "cooling", 100},
    {"Mist", &mistDescriptor, 16, "matte", 100},
    {"WarmMist", &warmMistDescriptor, 22, "warming", 100},
    {"WarmBlackMist", &warmBlackMistDescriptor, 22, "warming", 0},
};

TEST(MistModules, RecordsAndDefaultsPerModuleAlsoInClones) {
    for (const ModuleCase& m : kModules) {
        SCOPED_TRACE(m.id);
        EffectInstance e(*m.descriptor);
        ASSERT_EQ(e->paramCount, m.records);
        EXPECT_STREQ(e->param(11)->key, m.group11);
        // Index 18 names "mattePosition" in the 22-record layout. In mode 0 it lowers to 12, past
        // the shorter table's glow group (0 to 10) and the matte group record at 11.
        const fx::ParamRecord& position = *e->param(mistRecordIndex(m.records == 16 ? 0 : 1, 18));
        const fx::ParamRecord& range = *e->param(mistRecordIndex(m.records == 16 ? 0 : 1, 19));
        EXPECT_STREQ(position.key, "mattePosition");
        EXPECT_STREQ(range.key, "matteRange");
        EXPECT_EQ(position.v.range.value, m.position);
        EXPECT_EQ(position.v.range.defaultValue, m.position);
        EXPECT_EQ(range.v.range.value, 80);
        EXPECT_EQ(range.v.range.defaultValue, 80);
        EXPECT_STREQ(e->param(3)->key, "mist");
        EXPECT_EQ(e->param(4)->v.list.value, 0);  // Screen
        EXPECT_EQ(e->param(5)->v.range.value, 75);

        // A clone has the module's own defaults, not the source's values.
        e.set("mattePosition", 55);
        e.set("glowBrightness", 300);
        // The clone is made after the source's values were changed, so matching the module
        // defaults shows nothing is carried over. It is released through the descriptor's
        // `destroy`.
        fx::Plugin* copy = m.descriptor->clone(e.get());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->paramCount, m.records);
        EXPECT_EQ(copy->param(mistRecordIndex(m.records == 16 ? 0 : 1, 18))->v.range.value,
                  m.position);
        EXPECT_EQ(copy->param(5)->v.range.value, 75);
        m.descriptor->destroy(copy);
    }
}

// Every record in its place, as the modules' tables give them.
TEST(MistModules, RecordKeysInOrder) {
    // Records 0 to 9 are the same in every module. `types` runs one further, to the group end at
    // 10 that closes the glow group.
    const char* const glow[] = {"background", "view", "glow", "mist", "glowBlend",
                                "glowBrightness", "glowBlurH", "glowBlurV", "glowBlurGang",
                                "glowColor"};
    const char* const cooling[] = {"cooling", "color", "coolingOpacity", "coolingHighlights",
                                   "coolingExposure"};
    const char* const warming[] = {"warming", "color", "warmingOpacity", "warmingHighlights",
                                   "warmingExposure"};
    const char* const matte[] = {"matte", "mattePosition", "matteRange", "matteBlur"};
    const int types[] = {fx::ParamInput, fx::ParamList,  fx::ParamGroup, fx::ParamList,
                         fx::ParamList,  fx::ParamRange, fx::ParamRange, fx::ParamRange,
                         fx::ParamToggle, fx::ParamColor, fx::ParamGroupEnd};
    for (const ModuleCase& m : kModules) {
        SCOPED_TRACE(m.id);
        EffectInstance e(*m.descriptor);
        for (int i = 0; i < 10; ++i) EXPECT_STREQ(e->param(i)->key, glow[i]) << i;
        for (int i = 0; i < 11; ++i) EXPECT_EQ(e->param(i)->type, types[i]) << i;
        // The matte group starts at 11. In the 22-record modules it starts at 17, after the five
        // gel records (11 to 15) and their group end at 16. Either way, four matte records and a
        // group end close the table: 11 + 5 = 16 records, 17 + 5 = 22.
        int next = 11;
        if (m.records == 22) {
            const char* const* gel = std::strcmp(m.group11, "cooling") == 0 ? cooling : warming;
            for (int i = 0; i < 5; ++i) EXPECT_STREQ(e->param(11 + i)->key, gel[i]) << i;
            EXPECT_EQ(e->param(16)->type, fx::ParamGroupEnd);
            next = 17;
        }
        for (int i = 0; i < 4; ++i) EXPECT_STREQ(e->param(next + i)->key, matte[i]) << i;
        EXPECT_EQ(e->param(next + 4)->type, fx::ParamGroupEnd);
        double c[3];
        e->colorValue(9, c[0], c[1], c[2]);
        EXPECT_EQ(c[0] + c[1] + c[2], 3.0);  // white
    }
}

TEST(MistModules, IdentityTexts) {
    EXPECT_STREQ(blackMistDescriptor.name(), "Vexo Black Mist");
    EXPECT_STREQ(coolMistDescriptor.name(), "Vexo Cool Mist");
    EXPECT_STREQ(warmBlackMistDescriptor.name(), "Vexo Warm Black Mist");
    for (const ModuleCase& m : kModules)
        EXPECT_STREQ(m.descriptor->category(), "Carrowin Vexo v1 Diffusion") << m.id;
    EXPECT_STREQ(mistDescriptor.description(), atmosphereDescription());
    EXPECT_STREQ(blackMistDescriptor.description(), "");
    EXPECT_STREQ(warmMistDescriptor.description(), "");
}

// Only mode 0 moves indices, and only the selection records 18 to 21, each lowered by 6 (18 → 12,
// 21 → 15). Index 16 and the glow indices stay as they are. Modes 1 and 2 leave every index shown
// unchanged.
TEST(MistModules, IndexMapLowersOnlyThePlainModesSelectionRecords) {
    struct Case {
        int mode, index, expected;
    } const cases[] = {{0, 18, 12}, {0, 19, 13}, {0, 21, 15}, {0, 16, 16}, {0, 6, 6},
                       {1, 18, 18}, {2, 19, 19}, {2, 5, 5},   {1, 21, 21}};
    for (const Case& c : cases)
        EXPECT_EQ(mistRecordIndex(c.mode, c.index), c.expected) << c.mode << " " << c.index;
}

// While ganged, setting "glowBlurH" copies its value into "glowBlurV" and marks that record as
// changed by the effect. Ungang enables "glowBlurV" and stops the copying, so 10 does not
// overwrite 120. Reganging disables it again.
TEST(MistModules, VerticalBlurFollowsWhileGanged) {
    EffectInstance e(blackMistDescriptor);
    e.set("glowBlurH", 120);
    EXPECT_EQ(e.record("glowBlurV").v.range.value, 120);
    EXPECT_TRUE(e.record("glowBlurV").hasFlag(fx::ParamChangedByEffect));
    e.set("glowBlurGang", 0);
    EXPECT_TRUE(e.record("glowBlurV").isEnabled());
    e.set("glowBlurH", 10);
    EXPECT_EQ(e.record("glowBlurV").v.range.value, 120);
    e.set("glowBlurGang", 1);
    EXPECT_FALSE(e.record("glowBlurV").isEnabled());
}

// The margins a 100 x 200 picture asks of the effect around a rectangle.
fx::Rect grown(const EffectInstance& e, fx::Rect r, int iterations = 1) {
    fx::PixelBuffer picture(100, 200, 4, 1);
    vtest::PictureCaller caller(picture, 2);
    RenderInfo request(&caller);
    request.fullWidth = 100;
    request.fullHeight = 200;
    request.intParam0 = iterations;
    e->descriptor->expandRect(e.get(), &request, &r);
    return r;
}

// Blur amounts are thousandths of the 200-row height: glow 50 → 10 pixels, glow 20 → 4 pixels,
// selection 30 → 6 pixels. The selection blur's margin and the glow's margin are summed per axis,
// horizontal with the horizontal glow blur and vertical with the vertical one.
TEST(MistModules, MarginsAddTheSelectionAndGlowReaches) {
    const fx::Rect band{50, 20, 60, 80};
    EffectInstance e(mistDescriptor);
    e.set("glowBlurH", 0);
    // With the gang still on, zeroing the horizontal glow blur zeroes the vertical one too, so
    // nothing is read around the band.
    EXPECT_EQ(grown(e, band), band);  // no blur at all: not grown

    // Glow 50 and 20 thousandths of 200 rows (10 and 4 pixels), selection blur 30 (6 pixels),
    // one box iteration: two passes each.
    e.set("glowBlurGang", 0);
    e.set("glowBlurH", 50);
    e.set("glowBlurV", 20);
    e.set("matteBlur", 30);
    const int matte = fx::BlurFilter::margin(6.0f, false, 1);
    const int glowX = fx::BlurFilter::margin(10.0f, false, 1);
    const int glowY = fx::BlurFilter::margin(4.0f, false, 1);
    const fx::Rect r = grown(e, band);
    EXPECT_EQ(band.left - r.left, matte + glowX);
    EXPECT_EQ(r.right - band.right, matte + glowX);
    EXPECT_EQ(band.top - r.top, matte + glowY);
    EXPECT_EQ(r.bottom - band.bottom, matte + glowY);
    // More box iterations read further.
    const fx::Rect three = grown(e, band, 3);
    EXPECT_GT(band.left - three.left, band.left - r.left);

    // "Original" reads nothing around; without glow only the selection's blur counts, and only
    // for the selection view.
    e.set("view", 2);
    EXPECT_EQ(grown(e, band), band);
    e.set("view", 1);
    e.set("glowBrightness", 0);
    EXPECT_EQ(band.left - grown(e, band).left, matte);
}

// The plain Mist with no glow brightness gives the input exactly. The cool module still applies
// its gel. The reference gel uses the percentages as fractions (70 → 0.7, 30 → 0.3, 20 → 0.2) and
// the colour (1/3, 2/3, 1). It is applied to a clone with the untouched picture as source, and the
// render must match it to the level.
TEST(MistModules, WithoutBrightnessThePlainMistGivesTheSourceAndTheGelsTheFilteredSource) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 6);
        EffectInstance plain(mistDescriptor);
        plain.set("glowBrightness", 0);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(plain.get(), *picture), *picture), 0);

        EffectInstance cool(coolMistDescriptor);
        cool.set("glowBrightness", 0);
        cool.set("coolingOpacity", 70);
        cool.set("coolingHighlights", 30);
        cool.set("coolingExposure", 20);
        GelEngine gel(nullptr, 0);
        const float colour[3] = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
        gel.setFilter(colour, 0.7f, 0.3f, 0.2f);
        fx::PixelBufferPtr expected = picture->clone();
        gel.apply(*expected, expected->bounds, picture.get());
        fx::PixelBufferPtr out = vtest::renderWhole(cool.get(), *picture);
        EXPECT_GT(maxDifference(*out, *picture), 0);
        EXPECT_EQ(maxDifference(*out, *expected), 0) << vtest::firstDifference(*out, *expected);
    }
}

// The reference matte uses Warm Black Mist's default position 0 and the range scaled by 1/50 (60 →
// 1.2). Each colour channel of the view must equal the matte's channel 0, and alpha must equal the
// picture's.
TEST(MistModules, SelectionViewShowsTheMatteEvenWithoutBrightness) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(40, 30, bytes, 8);
        EffectInstance e(warmBlackMistDescriptor);
        e.set("glowBrightness", 0);
        e.set("view", 1);
        e.set("matteRange", 60);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);

        Matte matte;
        matte.setPosition(0.0f);
        matte.setRange(60.0f / 50.0f);
        matte.updateCurve();
        const fx::PixelBufferPtr m = matte.render(*picture, picture->bounds, nullptr);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                for (int k = 0; k < 3; ++k) ASSERT_EQ(sample(*out, x, y, k), sample(*m, x, y, 0));
                ASSERT_EQ(sample(*out, x, y, 3), sample(*picture, x, y, 3));  // the layer mask
            }
    }
}

// A part rendered on its own, with the whole picture as its buffer, is the whole render's part:
// the glow reads the selection and the filtered picture around the part, which are made over the
// whole buffer.
TEST(MistModules, APartRenderedAloneMatchesTheWholeRender) {
    // Every module is checked at both depths. A horizontal glow blur of 150 on 50 rows reaches
    // about 7.5 pixels, so the part's result depends on pixels outside it.
    for (const ModuleCase& m : kModules)
        for (int bytes : {1, 2}) {
            SCOPED_TRACE(testing::Message() << m.id << " " << bytes);
            fx::PixelBufferPtr picture = vtest::makeScene(60, 50, bytes, 12);
            EffectInstance e(*m.descriptor);
            e.set("glowBrightness", 250);
            e.set("glowBlurH", 150);
            e.set("matteRange", 100);
            const fx::Rect part{10, 20, 40, 45};
            fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
            fx::PixelBufferPtr alone = vtest::renderPart(e.get(), *picture, part);
            EXPECT_EQ(maxDifference(*whole, *alone, part), 0)
                << vtest::firstDifference(*whole, *alone, part);
        }
}

// Subtle lays light of the glow colour where the blurred selection is; Spread spreads the
// picture's own bright parts. Both only brighten with Screen.
TEST(MistModules, GlowModesOnlyBrightenWithScreen) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1, 2);
    for (int mode : {0, 1}) {
        EffectInstance e(mistDescriptor);
        e.set("mist", mode);
        e.set("glowBrightness", 200);
        fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        EXPECT_GT(maxDifference(*out, *picture), 0) << mode;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_GE(sample(*out, x, y, k), sample(*picture, x, y, k)) << mode;
    }
}

}  // namespace
