// The gel and camera-filter effects in the shipped catalogue: each filter offers its swatch book
// as presets, one per swatch under the book's own name, and a chosen colour comes back from
// preset XML and from a preset applied after a swatch.

#include <gtest/gtest.h>

#include <QColor>
#include <QDomDocument>

#include "effects/gelSwatches.h"
#include "effects/registrations.h"
#include "pellux/effectRef.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "tests/pellux/modelFixture.h"
#include "tests/support/testPaths.h"

namespace {

struct Book {
    const char* filter;
    const char* effect;
    const GelSwatch* swatches;
};

const Book kBooks[] = {
    {"GamColor CineFilters", "GamCineFilters", gamCineFilterSwatches},
    {"GamColor", "GamColor", gamColorSwatches},
    {"GamColor Naked Cosmetics", "GamNakedCosmetics", gamNakedCosmeticsSwatches},
    {"Gels", "LGels", lGelSwatches},
    {"Light Balancing", "LightBalancing", lightBalancingSwatches},
    {"Photographic Filters", "PhotoFilters", photoFilterSwatches},
    {"Rosco Calcolor", "RoscoCalcolor", roscoCalcolorSwatches},
    {"Rosco Cinegel", "RoscoCinegel", roscoCinegelSwatches},
    {"Rosco Cinelux", "RoscoCinelux", roscoCineluxSwatches},
    {"Rosco Velaquin Selection", "RoscoVelaquin", roscoVelaquinSwatches},
    {"Color Compensating", "ColorCompensating", colorCompensatingSwatches},
    {"Color Conversion", "ColorConversion", colorConversionSwatches},
};

class GelCatalogueTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        fx::registerEffectModules();
        effects = std::make_unique<EffectMgr>();
        Globals::setApplicationDir(QString(VORLIX_BUILT_DATA_DIR) + "/..");
        filters = std::make_unique<FilterMgr>();
    }
    Parameter* param(const EffectPtr& e, const QString& effect, const char* key) {
        Parameter* p = e->parameter(effect + "." + key);
        EXPECT_TRUE(p) << key;
        return p;
    }
};

TEST_F(GelCatalogueTest, EachFilterOffersItsSwatchesByName) {
    for (const Book& b : kBooks) {
        SCOPED_TRACE(b.filter);
        const FilterPtr filter = filters->filter(b.filter);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->effectId(), b.effect);
        const QList<PresetPtr> presets = filter->presets();
        ASSERT_EQ(presets.size(), swatchCount(b.swatches));
        EXPECT_TRUE(presets.contains(filter->defaultPreset()));
        for (int i = 0; i < presets.size(); ++i) {
            const GelSwatch& s = b.swatches[i];
            ASSERT_EQ(presets[i]->name(), s.name);
            // Applied, the preset chooses that swatch, whose colour the colour record shows as
            // its text stores it (8 bits per channel).
            const EffectRef ref = effects->createEffect(presets[i]);
            ASSERT_TRUE(ref.effect);
            const QString id = b.effect;
            EXPECT_EQ(param(ref.effect, id, "presets")->value().toString(), s.name);
            const fx::ParamRecord& colour = *param(ref.effect, id, "color")->record();
            EXPECT_FALSE(colour.isEnabled());
            EXPECT_EQ(colour.v.color.value[0], Parameter::colourLevel(s.red));
            EXPECT_EQ(colour.v.color.value[1], Parameter::colourLevel(s.green));
            EXPECT_EQ(colour.v.color.value[2], Parameter::colourLevel(s.blue));
        }
    }
}

// A swatch preset leaves the other settings at their defaults: Naked Cosmetics protects
// highlights at 25 then, the others at 50.
TEST_F(GelCatalogueTest, SwatchPresetsApplyTheModulesDefaults) {
    for (const char* filter : {"GamColor Naked Cosmetics", "GamColor"}) {
        const FilterPtr f = filters->filter(filter);
        ASSERT_TRUE(f);
        const EffectRef ref = effects->createEffect(f->presets().first());
        const double expected = QString(filter) == "GamColor" ? 50 : 25;
        EXPECT_EQ(param(ref.effect, f->effectId(), "highlights")->value().toDouble(), expected);
    }
}

// A colour of the user's own ("Custom") comes back from preset XML, and from a preset applied
// after a swatch was chosen; choosing a swatch, and "Custom" again, still fill the colour.
TEST_F(GelCatalogueTest, ACustomColourSurvivesReloadAndPresets) {
    const QString id = "GamColor";
    const FilterPtr filter = filters->filter("GamColor");
    ASSERT_TRUE(filter);
    PresetPtr custom(new Preset("Mine", id, filter->name()));
    custom->setValue(id + ".presets", "Custom");
    custom->setValue(id + ".color", QColor("#336699"));
    custom->setValue(id + ".opacity", 70.0);

    EffectRef ref = effects->createEffect(custom);
    ASSERT_TRUE(ref.effect);
    EXPECT_EQ(param(ref.effect, id, "color")->value().value<QColor>().name().toStdString(),
              "#336699");

    QDomDocument doc;
    QDomElement element = doc.createElement("effect");
    doc.appendChild(element);
    ASSERT_TRUE(ref.save(element));
    EffectRef loaded;
    ASSERT_TRUE(loaded.load(element));
    EXPECT_EQ(param(loaded.effect, id, "color")->value().value<QColor>().name().toStdString(),
              "#336699");
    EXPECT_TRUE(param(loaded.effect, id, "color")->isEnabled());
    EXPECT_EQ(param(loaded.effect, id, "opacity")->value().toDouble(), 70.0);

    // A swatch, then the preset of one's own.
    loaded.effect->applyPreset(filter->presets().at(3));
    EXPECT_EQ(param(loaded.effect, id, "color")->value().value<QColor>(),
              QColor::fromRgbF(float(Parameter::colourLevel(gamColorSwatches[3].red)),
                               float(Parameter::colourLevel(gamColorSwatches[3].green)),
                               float(Parameter::colourLevel(gamColorSwatches[3].blue))));
    loaded.effect->applyPreset(custom);
    EXPECT_EQ(param(loaded.effect, id, "color")->value().value<QColor>().name().toStdString(),
              "#336699");

    // Interactive choices: a swatch fills its colour, "Custom" the default.
    loaded.effect->setValue(id + ".presets", gamColorSwatches[0].name);
    EXPECT_FALSE(param(loaded.effect, id, "color")->isEnabled());
    EXPECT_EQ(param(loaded.effect, id, "color")->record()->v.color.value[0],
              Parameter::colourLevel(gamColorSwatches[0].red));
    loaded.effect->setValue(id + ".presets", "Custom");
    EXPECT_EQ(param(loaded.effect, id, "color")->value().value<QColor>().name().toStdString(),
              "#fecb79");
}

// Flashing: presets of our own first, then one per photographic filter, holding the highlights
// back through that filter.
TEST_F(GelCatalogueTest, FlashingOffersItsFiltersAsHighlightFilters) {
    const QString id = "Flashing";
    const FilterPtr filter = filters->filter(id);
    ASSERT_TRUE(filter);
    const QList<PresetPtr> presets = filter->presets();
    const int own = presets.size() - swatchCount(photoFilterSwatches);
    EXPECT_GE(own, 4);
    EXPECT_LE(own, 8);
    EXPECT_LT(presets.indexOf(filter->defaultPreset()), own);
    for (int i = 0; i < swatchCount(photoFilterSwatches); ++i) {
        const GelSwatch& s = photoFilterSwatches[i];
        const PresetPtr& preset = presets[own + i];
        ASSERT_EQ(preset->name(), s.name);
        const EffectRef ref = effects->createEffect(preset);
        EXPECT_EQ(param(ref.effect, id, "hPresets")->value().toString(), s.name);
        EXPECT_EQ(param(ref.effect, id, "hBrightness")->value().toDouble(), 60.0);
        EXPECT_EQ(param(ref.effect, id, "hPos")->value().toDouble(), 60.0);
        EXPECT_EQ(param(ref.effect, id, "hRange")->value().toDouble(), 100.0);
        EXPECT_EQ(param(ref.effect, id, "hColor")->record()->v.color.value[2],
                  Parameter::colourLevel(s.blue));
    }
    // A preset with colours of its own, applied after one that chose filters for both zones.
    const auto named = [&](const char* name) {
        for (const PresetPtr& p : presets)
            if (p->name() == name) return p;
        return PresetPtr();
    };
    const PresetPtr cream = named("Cream Flash"), teal = named("Teal and Orange");
    ASSERT_TRUE(cream && teal);
    const EffectRef ref = effects->createEffect(teal);
    EXPECT_FALSE(param(ref.effect, id, "hColor")->isEnabled());
    ref.effect->applyPreset(cream);
    EXPECT_EQ(param(ref.effect, id, "sColor")->value().value<QColor>().name().toStdString(),
              "#f0dcbe");
    EXPECT_EQ(param(ref.effect, id, "hColor")->value().value<QColor>().name().toStdString(),
              "#d2c8b4");
    EXPECT_TRUE(param(ref.effect, id, "hColor")->isEnabled());
}

}  // namespace
