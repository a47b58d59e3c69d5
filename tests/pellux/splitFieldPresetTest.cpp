// Split Field keys its transition softness "blur", like the group of its blur sizes (a stored
// format): a preset's "SplitField.blur" names the softness, and a preset made from the effect
// carries it back.

#include <gtest/gtest.h>

#include "effects/modules.h"
#include "pellux/effectRef.h"
#include "pellux/filterEffect.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "tests/support/memoryHandlers.h"

namespace {

TEST(SplitFieldPreset, TheSharedKeyReachesTheSplitBlur) {
    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler scope{&memory};
    auto* split = new FilterEffect("SplitField");
    EffectPtr effect(split);
    split->addPlugin("SplitField", splitFieldDescriptor.create());
    const Parameter* p = effect->parameter("SplitField.blur");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type(), fx::ParamRange);

    PresetPtr preset(new Preset("Soft Split", "SplitField", "SplitField"));
    preset->setValue("SplitField.blur", QString("45"));
    effect->applyPreset(preset);
    EXPECT_EQ(p->value().toDouble(), 45.0);

    auto* other = new FilterEffect("SplitField");
    EffectPtr again(other);
    other->addPlugin("SplitField", splitFieldDescriptor.create());
    again->applyPreset(effect->currentPreset());
    EXPECT_EQ(again->parameter("SplitField.blur")->value().toDouble(), 45.0);
    EXPECT_TRUE(again->currentPreset()->hasSameValues(*effect->currentPreset()));
    effect.reset();
    again.reset();
}

}  // namespace
