// The graduated and spot effects: Color Grad, Strip Grad, Dual Grad, Combined Grad,
// Sunset/Twilight, ND Grad, Tint, Dual Tint, Center Spot and Color Spot. Their grads and spots
// lie in whole-picture coordinates, so a picture rendered in bands (or a filter rectangle one
// band high) must equal the whole render; "Original" and neutral settings give the input back;
// and each keeps the behaviour its controls promise.

#include <gtest/gtest.h>

#include <functional>

#include "effectkit/gradColors.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::maxDifference;
using vtest::sample;

namespace {

void setColour(const EffectInstance& e, const char* key, double r, double g, double b) {
    double* v = e.record(key).v.color.value;
    v[0] = r, v[1] = g, v[2] = b;
}

void setPoint(const EffectInstance& e, const char* key, double x, double y) {
    double* v = e.record(key).v.point.value;
    v[0] = x, v[1] = y;
}

// A tilted frame inside the picture, so that the grad runs across bands at an angle.
void tiltFrame(const EffectInstance& e) {
    setPoint(e, "ul", -0.4, -0.3);
    setPoint(e, "ur", 0.45, -0.45);
    setPoint(e, "lr", 0.3, 0.35);
    setPoint(e, "ll", -0.35, 0.2);
}

// A frame over the upper seven tenths of the picture: the rows below it lie beyond the grad's
// far edge.
void upperFrame(const EffectInstance& e) {
    setPoint(e, "lr", 0.5, 0.2);
    setPoint(e, "ll", -0.5, 0.2);
}

const double* colourOf(const EffectInstance& e, const char* key) {
    return e.record(key).v.color.value;
}

struct EffectCase {
    const char* name;
    const fx::PluginDescriptor* descriptor;
    std::function<void(const EffectInstance&)> neutral;  // settings that give the input back
    std::function<void(const EffectInstance&)> busy;     // settings that change a lot
    int originalView;
    int maskView;     // the view that shows the grad or spot, -1 for none
    int tolerance16;  // 8-bit against 16-bit after scaling
};

const EffectCase kCases[] = {
    {"ColorGrad", &colorGradDescriptor,
     [](const EffectInstance& e) {
         e.set("opacity", 0);
         e.set("grad_nd", 0);
     },
     [](const EffectInstance& e) {
         e.set("presets", 47);
         e.set("highlights", 40);
         e.set("exposure", 30);
         e.set("grad_nd", 30);
         e.set("grad_size", 70);
         e.set("dir", 2);
         tiltFrame(e);
     },
     2, 1, 3},
    {"StripGrad", &stripGradDescriptor,
     [](const EffectInstance& e) {
         e.set("opacity", 0);
         e.set("grad_nd", 0);
     },
     [](const EffectInstance& e) {
         e.set("presets", 20);
         e.set("grad_nd", 50);
         e.set("highlights", 30);
         e.set("dir", 1);
         tiltFrame(e);
     },
     2, 1, 3},
    {"DualGrad", &dualGradDescriptor,
     [](const EffectInstance& e) {
         e.set("opacity1", 0);
         e.set("opacity2", 0);
         e.set("highlights", 0);
     },
     [](const EffectInstance& e) {
         e.set("color1presets", 70);
         e.set("opacity2", 60);
         e.set("exposure", 40);
         e.set("dir", 3);
         e.set("grad_size", 140);
         tiltFrame(e);
     },
     2, 1, 4},
    {"SunsetTwilight", &sunsetTwilightDescriptor,
     [](const EffectInstance& e) {
         e.set("opacity1", 0);
         e.set("opacity2", 0);
         e.set("opacity3", 0);
         e.set("highlights", 0);
     },
     [](const EffectInstance& e) {
         e.set("preset", 5);
         e.set("opacity2", 50);
         e.set("exposure", 20);
         e.set("dir", 1);
         tiltFrame(e);
     },
     2, 1, 4},
    {"CombinedGrad", &combinedGradDescriptor,
     [](const EffectInstance& e) {
         e.set("ndOpacity", 0);
         e.set("opacity", 0);
         e.set("hue", 0);
         e.set("contrast", 0);
         e.set("warmCool", 0);
     },
     [](const EffectInstance& e) {
         e.set("hue", 20);
         e.set("contrast", 20);
         e.set("warmCool", 15);
         e.set("size", 60);
         tiltFrame(e);
     },
     2, 1, 6},
    {"NDGrad", &ndGradDescriptor, [](const EffectInstance& e) { e.set("exposure", 0); },
     [](const EffectInstance& e) {
         e.set("exposure", 2.5);
         e.set("highlights", 60);
         e.set("dir", 2);
         tiltFrame(e);
     },
     2, 1, 3},
    {"Tint", &tintDescriptor, [](const EffectInstance& e) { e.set("opacity", 0); },
     [](const EffectInstance& e) {
         e.set("opacity", 80);
         e.set("gradEnable", 1);
         e.set("grad_nd", 25);
         e.set("highlights", 60);
         tiltFrame(e);
     },
     2, 1, 6},
    {"DualTint", &dualTintDescriptor,
     [](const EffectInstance& e) {
         e.set("opacity1", 0);
         e.set("opacity2", 0);
     },
     [](const EffectInstance& e) {
         e.set("opacity1", 70);
         e.set("tint2mode", 0);
         e.set("grad_size", 50);
         tiltFrame(e);
     },
     2, 1, 6},
    {"CenterSpot", &centerSpotDescriptor, [](const EffectInstance& e) { e.set("blurX", 0); },
     [](const EffectInstance& e) {
         e.set("blurX", 40);
         e.set("sRadius", 20);
         e.set("sFalloff", 50);
         e.set("sAspect", 150);
         setPoint(e, "pos", 0.2, -0.1);
     },
     2, 1, 12},
    {"ColorSpot", &colorSpotDescriptor, [](const EffectInstance& e) { e.set("opacity", 0); },
     [](const EffectInstance& e) {
         e.set("presets", 62);
         e.set("highlights", 30);
         e.set("sRadius", 20);
         e.set("sFalloff", 70);
         e.set("sAspect", 60);
         setPoint(e, "pos", -0.2, 0.15);
     },
     2, 1, 3},
};

void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << c.name;
}

class GradEffects : public testing::TestWithParam<EffectCase> {};

TEST_P(GradEffects, NeutralAndOriginalGiveTheInputBack) {
    const EffectCase& c = GetParam();
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(64, 48, bytes);
        EffectInstance e(*c.descriptor);
        c.busy(e);
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        c.neutral(e);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 10), *picture), 0);
        c.busy(e);
        e.set("view", c.originalView);
        EXPECT_FALSE(e.isActive());
        // Also the render itself copies the input through.
        fx::PixelBufferPtr out = picture->clone();
        EffectInstance direct(*c.descriptor);
        c.busy(direct);
        direct.set("view", c.originalView);
        EXPECT_EQ(
            maxDifference(*vtest::renderPart(direct.get(), *picture, picture->bounds), *picture),
            0);
    }
}

// The pattern lies in the picture, not in the band: bands of any height, a filter rectangle
// one band high (whose render is told it is the only band) and one over several bands all give
// the whole render's pixels, for the output and for the view of the grad or spot.
TEST_P(GradEffects, BandedRenderEqualsTheWholeRender) {
    const EffectCase& c = GetParam();
    for (int bytes : {1, 2}) {
        for (int view : {0, c.maskView}) {
            if (view < 0) continue;
            SCOPED_TRACE(testing::Message() << bytes << " bytes, view " << view);
            fx::PixelBufferPtr picture = vtest::makeScene(90, 70, bytes, 11);
            EffectInstance e(*c.descriptor);
            c.busy(e);
            e.set("view", view);
            fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
            for (int band : {1, 9, 64}) {
                fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
                EXPECT_EQ(maxDifference(*whole, *banded), 0)
                    << band << ": " << vtest::firstDifference(*whole, *banded);
            }
            for (const fx::Rect selection : {fx::Rect{20, 15, 36, 80}, fx::Rect{12, 7, 50, 80}}) {
                fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 16, selection);
                EXPECT_EQ(maxDifference(*whole, *part, selection), 0)
                    << vtest::firstDifference(*whole, *part, selection);
                EXPECT_EQ(maxDifference(*picture, *part, fx::Rect{0, 0, selection.top, 90}), 0);
            }
        }
    }
}

TEST_P(GradEffects, EightAndSixteenBitAgreeAndAlphaIsKept) {
    const EffectCase& c = GetParam();
    fx::PixelBufferPtr picture8 = vtest::makeScene(96, 64, 1, 3);
    fx::PixelBufferPtr picture16 = vtest::to16(*picture8);
    EffectInstance e(*c.descriptor);
    c.busy(e);
    fx::PixelBufferPtr out8 = vtest::renderWhole(e.get(), *picture8);
    fx::PixelBufferPtr out16 = vtest::renderWhole(e.get(), *picture16);
    EXPECT_LE(maxDifference(*out8, *vtest::to8(*out16)), c.tolerance16)
        << vtest::firstDifference(*out8, *vtest::to8(*out16));
    if (c.descriptor == &centerSpotDescriptor) return;  // blurs the mask with the colours
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            ASSERT_EQ(sample(*out8, x, y, 3), sample(*picture8, x, y, 3));
            ASSERT_EQ(sample(*out16, x, y, 3), sample(*picture16, x, y, 3));
        }
}

INSTANTIATE_TEST_SUITE_P(Effects, GradEffects, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EffectCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- Behaviour of the controls ----

// What reading stored settings does: every notifying record's handler runs once, in record
// order, over the values as they were read.
void runLoadHandlers(const EffectInstance& e) {
    for (int i = 1; i < e->paramCount; ++i)
        if (e->param(i)->flags & fx::ParamNotify) e->descriptor->parameterChanged(e.get(), i);
}

void setRaw(const EffectInstance& e, const char* key, int listIndex) {
    e.record(key).v.list.value = listIndex;
}

void expectColour(const EffectInstance& e, const char* key, double r, double g, double b) {
    const double* v = colourOf(e, key);
    EXPECT_NEAR(v[0], r, 1e-9) << key;
    EXPECT_NEAR(v[1], g, 1e-9) << key;
    EXPECT_NEAR(v[2], b, 1e-9) << key;
}

struct ColourList {
    const fx::PluginDescriptor* descriptor;
    const char* list;
    const char* colour;
    double defaults[3];
};

const ColourList kColourLists[] = {
    {&colorGradDescriptor, "presets", "color", {0.9961, 0.7961, 0.4784}},
    {&stripGradDescriptor, "presets", "color", {0.9961, 0.7961, 0.4784}},
    {&colorSpotDescriptor, "presets", "color", {0.9961, 0.7961, 0.4784}},
    {&dualGradDescriptor, "color1presets", "tint1", {0, 0, 1}},
    {&dualGradDescriptor, "color2presets", "tint2", {1, 0.6, 0.39}},
    {&sunsetTwilightDescriptor, "color1presets", "color1", {1, 0, 1}},
    {&sunsetTwilightDescriptor, "color3presets", "color3", {1, 1, 0}},
};

// Picking a row fills the colour and disables it; picking "Custom" again enables it with the
// record's default, not with the colour shown before.
TEST(GradColourLists, PickingARowFillsTheColour) {
    for (const ColourList& c : kColourLists) {
        SCOPED_TRACE(testing::Message() << c.descriptor->name() << " " << c.list);
        EffectInstance e(*c.descriptor);
        e.set(c.list, 72);
        const GelSwatch& blue5 = GradColorPresets[72];
        expectColour(e, c.colour, blue5.red, blue5.green, blue5.blue);
        EXPECT_FALSE(e.record(c.colour).isEnabled());
        EXPECT_TRUE(e.record(c.colour).hasFlag(fx::ParamChangedByEffect));
        e.set(c.list, 0);
        expectColour(e, c.colour, c.defaults[0], c.defaults[1], c.defaults[2]);
        EXPECT_TRUE(e.record(c.colour).isEnabled());
    }
}

// A recorded "Custom" colour comes back as recorded when the settings are read again, and a
// recorded row keeps the row's colour.
TEST(GradColourLists, ReadingSettingsKeepsACustomColour) {
    for (const ColourList& c : kColourLists) {
        SCOPED_TRACE(testing::Message() << c.descriptor->name() << " " << c.list);
        EffectInstance e(*c.descriptor);
        setColour(e, c.colour, 0.2, 0.4, 0.6);
        runLoadHandlers(e);
        expectColour(e, c.colour, 0.2, 0.4, 0.6);
        EXPECT_TRUE(e.record(c.colour).isEnabled());

        EffectInstance named(*c.descriptor);
        setRaw(named, c.list, 5);
        const GelSwatch& row = GradColorPresets[5];
        setColour(named, c.colour, row.red, row.green, row.blue);
        runLoadHandlers(named);
        expectColour(named, c.colour, row.red, row.green, row.blue);
        EXPECT_FALSE(named.record(c.colour).isEnabled());
        // Picked afterwards, the list still fills the colour.
        named.set(c.list, 8);
        expectColour(named, c.colour, GradColorPresets[8].red, GradColorPresets[8].green,
                     GradColorPresets[8].blue);
    }
}

// A stored row outside the table acts as "Custom": the colour record is used.
TEST(GradColourLists, ARowOutsideTheTableActsAsCustom) {
    for (const fx::PluginDescriptor* d :
         {&colorGradDescriptor, &stripGradDescriptor, &colorSpotDescriptor}) {
        SCOPED_TRACE(d->name());
        for (int bytes : {1, 2}) {
            fx::PixelBufferPtr picture = vtest::makeScene(30, 24, bytes, 4);
            EffectInstance custom(*d), wild(*d);
            for (const EffectInstance* e : {&custom, &wild}) setColour(*e, "color", 0.3, 0.9, 0.5);
            setRaw(wild, "presets", 500);
            EXPECT_EQ(maxDifference(*vtest::renderWhole(custom.get(), *picture),
                                    *vtest::renderWhole(wild.get(), *picture)),
                      0);
            setRaw(wild, "presets", -3);
            EXPECT_EQ(maxDifference(*vtest::renderWhole(custom.get(), *picture),
                                    *vtest::renderWhole(wild.get(), *picture)),
                      0);
        }
    }
}

// With the default frame the grad starts at the top: the top row is the filtered picture, the
// bottom row the source; an unknown direction acts as the first.
TEST(ColorGrad, FadesFromTheStartEdgeAndCoversAllWithoutTheGrad) {
    fx::PixelBufferPtr picture =
        vtest::makePicture(16, 11, 1, [](int x, int, int c) { return c == 3 ? 200 : 100 + 5 * x; });
    EffectInstance on(colorGradDescriptor), off(colorGradDescriptor);
    upperFrame(on);
    upperFrame(off);
    off.set("gradEnable", 0);
    fx::PixelBufferPtr graded = vtest::renderWhole(on.get(), *picture);
    fx::PixelBufferPtr whole = vtest::renderWhole(off.get(), *picture);
    EXPECT_EQ(maxDifference(*graded, *whole, fx::Rect{0, 0, 1, 16}), 0);
    EXPECT_EQ(maxDifference(*graded, *picture, fx::Rect{10, 0, 11, 16}), 0);
    EXPECT_GT(maxDifference(*whole, *picture, fx::Rect{10, 0, 11, 16}), 0);
    // The default colour: blue 100 becomes trunc(0.4784 x 100 / 255 x 255).
    EXPECT_EQ(sample(*whole, 0, 5, 0), 47);
    EXPECT_EQ(sample(*whole, 0, 5, 3), 200);

    setRaw(on, "dir", 17);
    EXPECT_EQ(maxDifference(*graded, *vtest::renderWhole(on.get(), *picture)), 0);

    // The grad view shows the fade whether or not the grad is on, and keeps the layer mask.
    off.set("view", 1);
    fx::PixelBufferPtr view = vtest::renderWhole(off.get(), *picture);
    EXPECT_EQ(sample(*view, 3, 0, 1), 255);
    EXPECT_EQ(sample(*view, 3, 10, 1), 0);
    EXPECT_EQ(sample(*view, 3, 5, 3), 200);
    // Switching the grad off disables its records, the hidden corners too.
    EXPECT_FALSE(off.record("ll").isEnabled());
    EXPECT_FALSE(off.record("grad_nd").isEnabled());
}

TEST(StripGrad, TheStripIsClearAtItsEdgesAndFullAlongItsMiddle) {
    fx::PixelBufferPtr picture =
        vtest::makePicture(12, 21, 2, [](int, int, int c) { return c == 3 ? 32768 : 20000; });
    EffectInstance e(stripGradDescriptor);
    e.set("grad_nd", 100);
    // The frame from the first row to the last, so that row 10 is its middle.
    setPoint(e, "lr", 0.5, 20.0 / 21.0 - 0.5);
    setPoint(e, "ll", -0.5, 20.0 / 21.0 - 0.5);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(sample(*out, x, 0, 1), 20000);
        EXPECT_EQ(sample(*out, x, 20, 1), 20000);
        EXPECT_EQ(sample(*out, x, 10, 1), 0);  // full ND on the middle line
    }
    e.set("opacity", 0);
    e.set("gradEnable", 0);
    EXPECT_FALSE(e.isActive());
}

TEST(NDGrad, DarkensByStopsInLinearLight) {
    fx::PixelBufferPtr picture =
        vtest::makePicture(8, 11, 1, [](int, int, int c) { return c == 3 ? 255 : 200; });
    EffectInstance e(ndGradDescriptor);
    upperFrame(e);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    // 200 is 0.578 in linear light; five stops make it 0.0181, which sRGB codes as 36 or so.
    EXPECT_NEAR(sample(*out, 2, 0, 1), 36, 2);
    EXPECT_EQ(sample(*out, 2, 10, 1), 200);
    EXPECT_EQ(maxDifference(*out, *picture, fx::Rect{10, 0, 11, 8}), 0);

    // Highlights 100 keep a pixel whose highlight mask is full.
    fx::PixelBufferPtr white = vtest::makePicture(4, 4, 2, [](int, int, int) { return 32768; });
    e.set("highlights", 100);
    e.set("gradEnable", 0);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *white), *white), 0);
}

TEST(NDGrad, PresetsAndExposureFollowEachOther) {
    EffectInstance e(ndGradDescriptor);
    e.set("preset", 2);
    EXPECT_EQ(e.record("exposure").v.range.value, 2.0);
    e.set("exposure", 3.3);
    EXPECT_EQ(e.record("preset").v.list.value, 0);
    e.set("preset", 3);
    e.set("preset", 0);
    EXPECT_EQ(e.record("exposure").v.range.value, 5.0);  // "Custom" starts at 5

    // Read back, a custom exposure stays.
    EffectInstance loaded(ndGradDescriptor);
    loaded.record("exposure").v.range.value = 3.3;
    runLoadHandlers(loaded);
    EXPECT_EQ(loaded.record("exposure").v.range.value, 3.3);
    EXPECT_EQ(loaded.record("preset").v.list.value, 0);
}

TEST(Tint, ControlsAndActivity) {
    EffectInstance e(tintDescriptor);
    e.set("tintMode", 0);
    EXPECT_FALSE(e.record("highlights").isEnabled());
    e.set("tintMode", 1);
    EXPECT_TRUE(e.record("highlights").isEnabled());
    e.set("opacity", 0);
    e.set("gradEnable", 1);
    e.set("grad_nd", 80);
    EXPECT_FALSE(e.isActive());  // the ND of the grad does not count at opacity 0
    e.set("gradEnable", 0);
    e.set("view", 1);
    EXPECT_TRUE(e.isActive());
    upperFrame(e);
    fx::PixelBufferPtr picture = vtest::makeScene(10, 9, 1);
    fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*view, 4, 0, 0), 255);
    EXPECT_EQ(sample(*view, 4, 8, 0), 0);
}

TEST(CombinedGrad, DarkensAndTintsTheStartEndOnly) {
    fx::PixelBufferPtr picture = vtest::makeScene(20, 15, 1, 6);
    EffectInstance e(combinedGradDescriptor);
    upperFrame(e);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(maxDifference(*out, *picture, fx::Rect{14, 0, 15, 20}), 0);
    EXPECT_GT(maxDifference(*out, *picture, fx::Rect{0, 0, 1, 20}), 0);
    e.set("hue", 90);
    e.set("view", 1);
    fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*view, 5, 0, 2), 255);
    EXPECT_EQ(sample(*view, 5, 14, 2), 0);
    e.set("tintMode", 2);
    EXPECT_FALSE(e.record("highlights").isEnabled());
}

// Both tints on: the start edge shows tint 1 alone, the far edge tint 2 alone.
TEST(DualTint, EachEdgeShowsItsOwnTint) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(24, 17, bytes, 8);
        EffectInstance both(dualTintDescriptor), first(dualTintDescriptor),
            second(dualTintDescriptor);
        for (const EffectInstance* e : {&both, &first, &second}) upperFrame(*e);
        first.set("opacity2", 0);
        second.set("opacity1", 0);
        fx::PixelBufferPtr b = vtest::renderWhole(both.get(), *picture);
        EXPECT_EQ(
            maxDifference(*b, *vtest::renderWhole(first.get(), *picture), fx::Rect{0, 0, 1, 24}),
            0);
        EXPECT_EQ(
            maxDifference(*b, *vtest::renderWhole(second.get(), *picture), fx::Rect{16, 0, 17, 24}),
            0);
    }
    EffectInstance e(dualTintDescriptor);
    e.set("tint2mode", 2);
    EXPECT_FALSE(e.record("highlights2").isEnabled());
    EXPECT_TRUE(e.record("highlights1").isEnabled());
}

TEST(DualGrad, ColourOneAtTheTopColourTwoAtTheBottom) {
    fx::PixelBufferPtr picture =
        vtest::makePicture(6, 11, 1, [](int, int, int c) { return c == 3 ? 255 : 200; });
    EffectInstance e(dualGradDescriptor);
    e.set("highlights", 0);
    upperFrame(e);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    // Colour 1 (0, 0, 1) keeps only blue; colour 2 (1, 0.6, 0.39).
    EXPECT_EQ(sample(*out, 2, 0, 2), 0);
    EXPECT_EQ(sample(*out, 2, 0, 0), 200);
    EXPECT_EQ(sample(*out, 2, 10, 2), 200);
    EXPECT_EQ(sample(*out, 2, 10, 1), 200 * 153 / 255);
    e.set("dir", 1);
    fx::PixelBufferPtr up = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*up, 2, 10, 2), 0);
    EXPECT_EQ(sample(*up, 2, 0, 2), 200);
}

TEST(SunsetTwilight, PresetsSetTheThreeColours) {
    EffectInstance e(sunsetTwilightDescriptor);
    e.set("color2presets", 30);
    e.set("preset", 1);
    for (const char* list : {"color1presets", "color2presets", "color3presets"})
        EXPECT_EQ(e.record(list).v.list.value, 0) << list;
    expectColour(e, "color1", 1, 0, 0);
    expectColour(e, "color2", 1, 0.5, 0);
    expectColour(e, "color3", 1, 1, 0);
    EXPECT_FALSE(e.record("color2").isEnabled());
    e.set("preset", 0);
    expectColour(e, "color1", 1, 0, 1);
    EXPECT_TRUE(e.record("color1").isEnabled());

    // Read back with a preset chosen, the colour lists and colours stay as recorded.
    EffectInstance loaded(sunsetTwilightDescriptor);
    setRaw(loaded, "preset", 1);
    setRaw(loaded, "color2presets", 0);
    setColour(loaded, "color1", 1, 0, 0);
    setColour(loaded, "color2", 1, 0.5, 0);
    setColour(loaded, "color3", 1, 1, 0);
    runLoadHandlers(loaded);
    expectColour(loaded, "color2", 1, 0.5, 0);
    EXPECT_FALSE(loaded.record("color3").isEnabled());
}

// The Grad view shows the grad as it looks laid over white: each colour at its opacity (white
// where it is clear), the layer mask kept.
TEST(SunsetTwilight, GradViewShowsTheColoursAtTheirOpacities) {
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bytes << " bits");
        const int full = bytes == 1 ? 255 : 32768;
        const fx::PixelBufferPtr picture = vtest::makeScene(30, 40, bytes, 3);
        auto gradView = [&](double opacity) {
            EffectInstance e(sunsetTwilightDescriptor);
            e.set("view", 1);
            for (const char* key : {"opacity1", "opacity2", "opacity3"}) e.set(key, opacity);
            return vtest::renderWhole(e.get(), *picture);
        };
        const fx::PixelBufferPtr opaque = gradView(100), half = gradView(50), clear = gradView(0);
        bool coloured = false;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 30; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int colour = sample(*opaque, x, y, c);
                    coloured = coloured || colour < full / 2;
                    // Opacity 50 % is a level of the picture's depth: 127 of 255 at 8 bits.
                    ASSERT_NEAR(sample(*half, x, y, c), full - (full - colour) / 2.0,
                                bytes == 1 ? 2.0 : 1.0)
                        << x << ", " << y << " channel " << c;
                    ASSERT_EQ(sample(*clear, x, y, c), full) << x << ", " << y;
                }
                for (const fx::PixelBufferPtr& view : {opaque, half, clear})
                    ASSERT_EQ(sample(*view, x, y, 3), sample(*picture, x, y, 3)) << "layer mask";
            }
        EXPECT_TRUE(coloured) << "the opaque grad shows its colours";
    }
}

// Stored rows outside the sunset table or the grad colour table act as "Custom".
TEST(SunsetTwilight, RowsOutsideTheTablesActAsCustom) {
    fx::PixelBufferPtr picture = vtest::makeScene(30, 40, 2, 7);
    EffectInstance custom(sunsetTwilightDescriptor), wild(sunsetTwilightDescriptor);
    setRaw(wild, "preset", 7);
    setRaw(wild, "color1presets", 73);
    setRaw(wild, "color3presets", -1);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(custom.get(), *picture),
                            *vtest::renderWhole(wild.get(), *picture)),
              0);
}

TEST(CenterSpot, TheSpotSetsWhereTheBlurActs) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1, 9);
    EffectInstance e(centerSpotDescriptor);
    e.set("sRadius", 0);
    e.set("sFalloffRadius", 0);
    e.set("view", 1);
    fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(sample(*view, x, y, 0), 255);
    e.set("view", 0);
    EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    e.set("sRadius", 200);
    EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

// The margin covers the Gaussian reach of the full (ganged) radius.
TEST(CenterSpot, MarginsFollowTheGangedBlur) {
    fx::PixelBufferPtr picture = vtest::makeScene(90, 100, 1);
    EffectInstance e(centerSpotDescriptor);
    e.set("blurX", 40);
    e.record("blurY").v.range.value = 90;
    const fx::Rect band{40, 0, 60, 90};
    const vtest::Margins m = vtest::effectMargins(e.get(), *picture, band);
    // 40 thousandths of 100 rows are 4 pixels; the Gaussian reaches three times as far.
    EXPECT_EQ(m.top, 12);
    EXPECT_EQ(m.bottom, 12);
    e.set("gang", 0);
    EXPECT_EQ(vtest::effectMargins(e.get(), *picture, band).top, 27);
    EXPECT_TRUE(e.record("blurY").isEnabled());
}

TEST(ColorSpot, ClearSpotFilteredSurround) {
    fx::PixelBufferPtr picture =
        vtest::makePicture(40, 30, 1, [](int, int, int c) { return c == 3 ? 255 : 160; });
    EffectInstance e(colorSpotDescriptor);
    fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*out, 20, 15, 0), 160);
    EXPECT_EQ(sample(*out, 0, 0, 0), 160 * 122 / 255);  // trunc(0.4784 x 160)
    e.set("sRadius", 0);
    e.set("sFalloffRadius", 0);
    fx::PixelBufferPtr all = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*all, 20, 15, 0), sample(*out, 0, 0, 0));
    // The spot view shows even at opacity 0.
    e.set("opacity", 0);
    e.set("view", 1);
    EXPECT_TRUE(e.isActive());
}

// A stored aspect at or below 0 would divide by 0 and a falloff beyond its range would make the
// curve negative: both act as the nearest end of their range.
TEST(ColorSpot, AspectAndFalloffOutsideTheirRangesActAsTheirEnds) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(48, 36, bytes, 2);
        EffectInstance wild(colorSpotDescriptor), held(colorSpotDescriptor);
        wild.set("sAspect", 0);
        held.set("sAspect", 20);
        wild.set("sFalloff", 900);
        held.set("sFalloff", 100);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(wild.get(), *picture),
                                *vtest::renderWhole(held.get(), *picture)),
                  0);
        wild.set("sAspect", -50);
        wild.set("sFalloff", -3);
        held.set("sFalloff", 0);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(wild.get(), *picture),
                                *vtest::renderWhole(held.get(), *picture)),
                  0);
    }
}

// The final render tells a module how many bands it renders; a selection one band high must
// not put the spot at the selection's corner.
TEST(ColorSpot, AOneBandSelectionPlacesTheSpotAsTheWholeRenderDoes) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(80, 60, bytes, 5);
        EffectInstance e(colorSpotDescriptor);
        setPoint(e, "pos", 0.25, 0.1);
        e.set("sRadius", 25);
        const fx::Rect selection{30, 40, 50, 78};
        fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 512, selection);
        EXPECT_EQ(maxDifference(*whole, *part, selection), 0)
            << vtest::firstDifference(*whole, *part, selection);
    }
}

}  // namespace
