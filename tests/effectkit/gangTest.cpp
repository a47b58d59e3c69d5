/*
 * Checks the gang helpers of fx::Plugin on a four-record instance. gangedValues and gangedValuesF
 * report the first value for both members of the pair while the toggle is on. linkGang, given a
 * changed record and the pair's first index, either copies the first value into the second or
 * switches the second value's enabled state when the toggle itself changed.
 */
#include <gtest/gtest.h>

#include "effectkit/plugin.h"

namespace {

// An instance with a ganged pair at records 1..3 after an unrelated record.
struct Ganged : fx::Plugin {
    // Records 1 and 2 are the pair and record 3 is the toggle, which starts on. setParams
    // registers all four, so the helpers can address them by index.
    Ganged() {
        records[0].initRange("other", "Other", 0, 10, 5, 0);
        records[1].initRange("sizeX", "X", 0, 100, 20, 1);
        records[2].initRange("sizeY", "Y", 0, 100, 30, 1);
        records[3].initToggle("gang", "Gang", true);
        setParams(records, 4);
    }
    fx::ParamRecord records[4];
};

TEST(Gang, ValuesFollowTheToggle) {
    Ganged g;
    double x = 0, y = 0;
    // With the gang on, y reports x's 20 instead of its own 30.
    g.gangedValues(1, &x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
    g.records[3].v.toggle.value = 0;
    g.gangedValues(1, &x, &y);
    EXPECT_EQ(y, 30);
    float fx = 0, fy = 0;
    g.records[1].v.range.value = 12.5;
    // The float variant keeps the same rule: 12.5 comes through exactly, and y stays 30 because
    // the toggle is now off.
    g.gangedValuesF(1, &fx, &fy);
    EXPECT_EQ(fx, 12.5f);
    EXPECT_EQ(fy, 30.0f);
}

TEST(Gang, LinkCopiesTheFirstValueOnlyWhileGanged) {
    Ganged g;
    // The flag is cleared first, so the later check proves that linkGang set it.
    g.records[2].flags &= ~fx::ParamChangedByEffect;
    g.records[1].v.range.value = 44;
    // A change to record 1 while ganged copies 44 into record 2 and returns 1.
    EXPECT_EQ(g.linkGang(1, 1), 1);
    EXPECT_EQ(g.records[2].v.range.value, 44);
    EXPECT_TRUE(g.records[2].hasFlag(fx::ParamChangedByEffect));

    g.records[3].v.toggle.value = 0;
    g.records[1].v.range.value = 60;
    // With the toggle off, the copy is skipped, the call returns 0 and record 2 keeps 44.
    EXPECT_EQ(g.linkGang(1, 1), 0);
    EXPECT_EQ(g.records[2].v.range.value, 44);
}

TEST(Gang, TheToggleEnablesTheSecondValueExactlyWhileOff) {
    Ganged g;
    g.records[3].v.toggle.value = 0;
    // A change to the toggle record itself updates the second value's enabled state.
    g.linkGang(3, 1);
    EXPECT_TRUE(g.records[2].isEnabled());
    g.records[3].v.toggle.value = 1;
    g.linkGang(3, 1);
    EXPECT_FALSE(g.records[2].isEnabled());
    // Other records do nothing.
    g.records[1].v.range.value = 99;
    // Record 0 lies outside the gang and record 2 is the second value, so neither copies: record 2
    // keeps 30 even though record 1 holds 99.
    EXPECT_EQ(g.linkGang(0, 1), 0);
    EXPECT_EQ(g.linkGang(2, 1), 0);
    EXPECT_EQ(g.records[2].v.range.value, 30);
}

}  // namespace
