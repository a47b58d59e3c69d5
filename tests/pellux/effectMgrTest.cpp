/*
 * Checks the effect manager built over a small test catalogue. It holds one prototype per
 * registered module, and each lookup returns that same prototype. It makes clones that share no
 * values with each other or with the prototype. It builds effects for presets and pairs each with
 * its filter. When memory is refused while it is being built, it throws. Each case first writes
 * the test catalogue as the factory file and then starts the catalogue, so the effects and filters
 * are ready before the test body runs.
 */
#include <gtest/gtest.h>

#include <new>

#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "tests/pellux/modelFixture.h"

namespace {

using vtest::kTestCatalogue;

class EffectMgrTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The catalogue is written before startCatalogue, so the manager starts over the test
        // catalogue.
        writeFactory(kTestCatalogue);
        startCatalogue();
    }
};

TEST_F(EffectMgrTest, OnePrototypePerRegisteredModule) {
    EXPECT_EQ(effects->prototypes().keys(), (QStringList{"ChromaticAberration", "Probe"}));
    // Null ids are skipped. Every other parameter id must carry the effect's name and a dot as its
    // prefix, as in "Probe.gain".
    for (const QString id : {"Probe", "ChromaticAberration"}) {
        const EffectPtr e = effects->effect(id);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name(), id);
        EXPECT_EQ(effects->effect(id), e);  // the prototype itself, every time
        for (int i = 0; i < e->parameterCount(); ++i) {
            const QString pid = e->parameter(i)->id();
            if (!pid.isNull()) {
                EXPECT_TRUE(pid.startsWith(id + ".")) << pid.toStdString();
            }
        }
    }
    EXPECT_FALSE(effects->effect("BlackMist"));
    EXPECT_FALSE(effects->createEffect("BlackMist"));
    EXPECT_FALSE(effects->effect(""));
}

TEST_F(EffectMgrTest, ClonesAreIndependent) {
    const EffectPtr prototype = effects->effect("Probe");
    prototype->setValue("Probe.gain", 40);  // as a thumbnail job leaves it
    const EffectPtr a = effects->createEffect("Probe"), b = effects->createEffect("Probe");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a, prototype);
    a->setValue("Probe.margin", 7);
    // Only a gets the margin of 7. The sibling clone and the prototype stay at 0.
    EXPECT_EQ(a->parameter("Probe.margin")->value(), 7);
    EXPECT_EQ(b->parameter("Probe.margin")->value(), 0);
    EXPECT_EQ(prototype->parameter("Probe.margin")->value(), 0);
}

TEST_F(EffectMgrTest, EffectForAPreset) {
    // The prototype's values do not leak into an effect made for a preset.
    effects->effect("Probe")->setValue("Probe.margin", 9);
    const FilterPtr filter = filters->filter("Probe Filter");
    const EffectRef ref = effects->createEffect(filter->defaultPreset());
    ASSERT_TRUE(ref.effect);
    EXPECT_NE(ref.effect, effects->effect("Probe"));
    EXPECT_EQ(ref.filter, filter);
    // Gain 80 and margin 2 come from the filter's default preset, not from the margin of 9 set on
    // the prototype.
    EXPECT_EQ(ref.effect->parameter("Probe.gain")->value(), 80.0);
    EXPECT_EQ(ref.effect->parameter("Probe.margin")->value(), 2);

    // A preset naming a filter that is not in the catalogue still gets an effect, but no filter.
    // An unknown effect id gets neither, and a null preset gives a null reference.
    const EffectRef orphan = effects->createEffect(PresetPtr(new Preset("X", "Probe", "Nowhere")));
    EXPECT_TRUE(orphan.effect);
    EXPECT_FALSE(orphan.filter);
    const EffectRef unknown =
        effects->createEffect(PresetPtr(new Preset("X", "BlackMist", "Probe Filter")));
    EXPECT_FALSE(unknown.effect);
    EXPECT_FALSE(unknown.filter);
    EXPECT_TRUE(effects->createEffect(PresetPtr()).isNull());
}

TEST_F(EffectMgrTest, RefusedMemoryIsReported) {
    // Both are released, so no manager exists while the constructor below meets the refusal.
    // instance() must then stay null.
    filters.reset();
    effects.reset();
    memory.refuseFrom(0);
    EXPECT_THROW(EffectMgr{vtest::testRegistry()}, std::bad_alloc);
    EXPECT_EQ(EffectMgr::instance(), nullptr);
    // Refusal is turned off again before teardown.
    memory.refuseFrom(-1);
}

}  // namespace
