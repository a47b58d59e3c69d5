// The grad colour effects through the model: the shipped catalogue offers every named grad colour
// as a preset, a preset fills the colour it names, and a colour of the user's own comes back as
// it was saved, for every effect whose colours follow a list of rows.

#include <gtest/gtest.h>

#include <QDomDocument>

#include "effectkit/gradColors.h"
#include "effects/registrations.h"
#include "pellux/filter.h"
#include "pellux/filterMgr.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/valueText.h"
#include "tests/pellux/modelFixture.h"
#include "tests/support/testPaths.h"

namespace {

class GradPresetsTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        fx::registerEffectModules();
        effects = std::make_unique<EffectMgr>();
        Globals::setApplicationDir(QString(VORLIX_BUILT_DATA_DIR) + "/..");
        filters = std::make_unique<FilterMgr>();
    }

    // Saves the effect and loads the text into a fresh effect of the same id.
    EffectPtr reloaded(const EffectPtr& effect, const QString& id) {
        QDomDocument doc;
        QDomElement root = doc.createElement("effect");
        EXPECT_TRUE(effect->save(root));
        EffectPtr again = effects->createEffect(id);
        EXPECT_TRUE(again->load(root));
        return again;
    }
};

TEST_F(GradPresetsTest, EveryNamedGradColourIsAPreset) {
    for (const char* name : {"Color Grad", "Strip Grad", "Dual Grad"}) {
        const FilterPtr f = filters->filter(name);
        ASSERT_TRUE(f) << name;
        QSet<QString> presets;
        for (const PresetPtr& p : f->presets()) presets.insert(p->name());
        const QString prefix = QString(name) == "Dual Grad" ? "Top " : "";
        for (int i = 1; i < kGradColorRows; ++i)
            EXPECT_TRUE(presets.contains(prefix + GradColorPresets[i].name))
                << name << ": " << GradColorPresets[i].name;
    }
}

TEST_F(GradPresetsTest, APresetFillsTheColourItNames) {
    const FilterPtr f = filters->filter("Color Grad");
    ASSERT_TRUE(f);
    PresetPtr blue5;
    for (const PresetPtr& p : f->presets())
        if (p->name() == "Blue 5") blue5 = p;
    ASSERT_TRUE(blue5);
    const EffectRef ref = effects->createEffect(blue5);
    const EffectPtr effect = ref.effect;
    ASSERT_TRUE(effect);
    const QColor c = effect->parameter("ColorGrad.color")->value().value<QColor>();
    EXPECT_EQ(c.name(), QColor::fromRgbF(0.0f, 0.4902f, 0.7725f).name());
}

struct Saved {
    const char* effect;
    const char* colour;
};

TEST_F(GradPresetsTest, ACustomColourComesBackAsSaved) {
    for (const Saved& s :
         {Saved{"ColorGrad", "color"}, Saved{"StripGrad", "color"}, Saved{"ColorSpot", "color"},
          Saved{"DualGrad", "tint2"}, Saved{"SunsetTwilight", "color3"}}) {
        SCOPED_TRACE(s.effect);
        const EffectPtr effect = effects->createEffect(s.effect);
        ASSERT_TRUE(effect);
        const QString id = QString("%1.%2").arg(s.effect, s.colour);
        effect->setValue(id, QColor("#336699"));
        const EffectPtr again = reloaded(effect, s.effect);
        EXPECT_EQ(again->parameter(id)->value().value<QColor>().name(), "#336699");
    }
}

}  // namespace
