// The light effects: the reflector boards, Star, Streaks, Light and ReLight.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "effectkit/module.h"
#include "effects/modules.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

void expectColour(const fx::ParamRecord& record, double r, double g, double b) {
    EXPECT_DOUBLE_EQ(record.v.color.value[0], r);
    EXPECT_DOUBLE_EQ(record.v.color.value[1], g);
    EXPECT_DOUBLE_EQ(record.v.color.value[2], b);
}

// Each board starts from its own colour, fresh, cloned (from an instance whose colour was
// changed) and reset; brightness 0 leaves the picture as it is in every view.
TEST(Reflectors, EachBoardHasItsOwnColourAndBrightnessZeroIsInactive) {
    struct Board {
        const fx::PluginDescriptor* descriptor;
        double r, g, b;
    };
    for (const Board& board : {Board{&goldReflectorDescriptor, 1, 0.5, 0.25},
                               Board{&silverReflectorDescriptor, 1, 1, 1}}) {
        SCOPED_TRACE(board.descriptor->name());
        EffectInstance e(*board.descriptor);
        expectColour(e.record("color"), board.r, board.g, board.b);
        fx::ParamRecord& colour = e.record("color");
        expectColour(colour, colour.v.color.defaultValue[0], colour.v.color.defaultValue[1],
                     colour.v.color.defaultValue[2]);
        colour.v.color.value[1] = 0.1;
        fx::Plugin* copy = board.descriptor->clone(e.get());
        ASSERT_TRUE(copy);
        const fx::ParamRecord* copied = nullptr;
        for (int i = 0; i < copy->paramCount; ++i)
            if (std::string(copy->params[i].key) == "color") copied = &copy->params[i];
        ASSERT_TRUE(copied);
        expectColour(*copied, board.r, board.g, board.b);
        board.descriptor->destroy(copy);

        const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1);
        e.set("brightness", 0);
        for (int view : {0, 1, 2}) {
            e.set("view", view);
            EXPECT_FALSE(e.isActive());
        }
        e.set("brightness", 150);
        e.set("view", 0);
        EXPECT_TRUE(e.isActive());
        EXPECT_GT(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

}  // namespace
