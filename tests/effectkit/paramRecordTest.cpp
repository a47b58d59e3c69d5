/*
 * Checks how ParamRecord's initialisers, flag setters and owned strings behave, and how Plugin
 * reads a record array passed to setParams. Plugin is checked for input counting, index writing,
 * typed getters, point and colour conversion, and image references. Each test builds records on
 * the stack, initialises them, passes them to a Plugin, and reads the values back through its
 * getters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "effectkit/plugin.h"

using fx::ParamRecord;
using fx::Plugin;

namespace {

// List item labels for initList; the three entries match the count of 3 passed with them.
const char* const kItems[] = {"A", "B", "C"};

// A default-constructed record has no type and no key. Its flag word is compared as a raw number,
// so a change to the default flags must also update 0x21 here and 0x23 in the group check below.
TEST(ParamRecord, FreshRecordIsEnabledAndChangedWithoutType) {
    ParamRecord r;
    EXPECT_EQ(r.type, fx::ParamNone);
    EXPECT_EQ(r.flags, 0x21u);
    EXPECT_EQ(r.key, nullptr);
    EXPECT_EQ(r.v.range.value, 0.0);
}

TEST(ParamRecord, InitialisersSetTypeAndValueEqualToDefault) {
    // Nine records of different kinds, initialised in order so that each index below names one
    // kind.
    ParamRecord records[9];
    records[0].initInput("input", "Input");
    records[1].initRange("amount", "Amount", -100, 100, 25, 1);
    records[2].initToggle("on", "On", true);
    records[3].initList("view", "View", kItems, 3, 2);
    records[4].initColor("color", "Color", 1.0, 0.5, 0.25);
    records[5].initPoint("center", "Center", -0.25, 0.125);
    records[6].initGroup("group", "Group", false);
    records[7].initGroupEnd();
    records[8].initImageFile("file", "File", 3, 4, "a/b.png");

    EXPECT_EQ(records[0].type, fx::ParamInput);
    EXPECT_EQ(records[0].v.input.image, nullptr);
    EXPECT_EQ(records[0].v.input.one, 1);
    EXPECT_EQ(records[1].v.range.value, 25);
    EXPECT_EQ(records[1].v.range.defaultValue, 25);
    EXPECT_EQ(records[1].v.range.minimum, -100);
    EXPECT_EQ(records[1].v.range.decimals, 1);
    EXPECT_EQ(records[2].v.toggle.value, 1);
    EXPECT_EQ(records[3].v.list.value, 2);
    EXPECT_EQ(records[3].v.list.count, 3);
    EXPECT_EQ(records[4].v.color.defaultValue[1], 0.5);
    EXPECT_EQ(records[5].v.point.value[0], -0.25);
    EXPECT_EQ(records[6].flags & fx::ParamGroupOpen, 0u);
    EXPECT_EQ(records[7].type, fx::ParamGroupEnd);
    EXPECT_EQ(records[7].key, nullptr);
    // The first int goes to the second slot.
    EXPECT_EQ(records[8].v.imageFile.slot0, 4);
    EXPECT_EQ(records[8].v.imageFile.slot1, 3);
    ASSERT_NE(records[8].v.imageFile.path, nullptr);
    EXPECT_STREQ(records[8].v.imageFile.path, "a/b.png");
    // The path and the default path are distinct pointers even though they start with the same
    // text.
    EXPECT_NE(records[8].v.imageFile.path, records[8].v.imageFile.defaultPath);

    // setParams takes the array and its count and writes each record's index, checked next for the
    // last record; the typed getters then read values by that index.
    Plugin p;
    p.setParams(records, 9);
    EXPECT_EQ(p.inputCount, 1);
    EXPECT_EQ(records[8].index, 8);
    EXPECT_EQ(p.doubleValue(1), 25);
    EXPECT_TRUE(p.boolValue(2));
    EXPECT_EQ(p.intValue(3), 2);
    double r, g, b;
    p.colorValue(4, r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(b, 0.25);
    float fx, fy;
    p.pointValueF(5, fx, fy);
    EXPECT_EQ(fx, -0.25f);
    EXPECT_STREQ(p.textValue(8), "a/b.png");
}

// Each case pairs a setter with the bit it drives and whether changing that bit also sets
// ParamChanged. Enabled and open do; bit17 and changed-by-effect do not.
TEST(ParamRecord, FlagSettersMarkChangesOnlyWhenTheStateChanges) {
    struct Case {
        const char* name;
        void (*set)(ParamRecord&, bool);
        uint32_t bit;
        bool marksChanged;
    };
    const Case cases[] = {
        {"enabled", [](ParamRecord& r, bool on) { r.setEnabled(on); }, fx::ParamEnabled, true},
        {"open", [](ParamRecord& r, bool on) { r.setOpen(on); }, fx::ParamGroupOpen, true},
        {"bit17", [](ParamRecord& r, bool on) { r.setBit17(on); }, fx::ParamBit17, false},
        {"byEffect", [](ParamRecord& r, bool on) { r.setChangedByEffect(on); },
         fx::ParamChangedByEffect, false},
    };
    for (const Case& c : cases) {
        ParamRecord r;
        // ParamChanged is cleared first so that any mark seen afterwards can only come from the
        // setter.
        r.flags = r.flags & ~fx::ParamChanged;
        const bool initially = r.flags & c.bit;
        c.set(r, initially);  // the same state: nothing at all
        EXPECT_EQ(bool(r.flags & fx::ParamChanged), false) << c.name;
        c.set(r, !initially);
        EXPECT_EQ(bool(r.flags & c.bit), !initially) << c.name;
        EXPECT_EQ(bool(r.flags & fx::ParamChanged), c.marksChanged) << c.name;
    }
    ParamRecord group;
    group.initGroup("g", "G", true);
    // An open group's flag word differs from a fresh record's, again compared raw.
    EXPECT_EQ(group.flags, 0x23u);
}

// An empty string given to setText leaves a null path rather than an empty copy. setKey with true
// copies the text and sets ParamOwnsKey.
TEST(ParamRecord, SetTextAndSetKeyOwnWhatTheyCopy) {
    ParamRecord r;
    r.initImageFile("file", "File", 0, 0, nullptr);
    EXPECT_EQ(r.v.imageFile.path, nullptr);
    r.setText("one");
    EXPECT_STREQ(r.v.imageFile.path, "one");
    r.setText("");
    EXPECT_EQ(r.v.imageFile.path, nullptr);
    r.setText("two");

    char key[] = "dynamic";
    r.setKey(key, true);
    EXPECT_TRUE(r.flags & fx::ParamOwnsKey);
    EXPECT_NE(r.key, key);
    // Overwriting the caller's buffer shows the record kept its own copy of the key.
    key[0] = 'X';
    EXPECT_STREQ(r.key, "dynamic");
    r.setKey("static", false);
    EXPECT_FALSE(r.flags & fx::ParamOwnsKey);
    r.setKey("again", true);
    // The destructor frees the path and the owned key (ASan checks).
}

// Inputs are counted by type wherever they sit, here records 0 and 2, and every record gets its
// position as its index.
TEST(Plugin, SetParamsCountsInputsAndWritesIndexes) {
    ParamRecord records[4];
    records[0].initInput("a", "A");
    records[1].initRange("b", "B", 0, 1, 0, 0);
    records[2].initInput("c", "C");
    records[3].initGroup("d", "D", true);
    Plugin p;
    // A fresh Plugin's flag word, compared raw; the copy test below adds to it.
    EXPECT_EQ(p.flags, 0x2020u);
    p.setParams(records, 4);
    EXPECT_EQ(p.inputCount, 2);
    EXPECT_EQ(p.paramCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(records[i].index, i);
    EXPECT_EQ(p.firstInputIndex(), 0);
}

// The copy constructor carries the flags set by addFlags, but starts with no record array and a
// count of 0.
TEST(Plugin, InitCopyTakesDescriptorAndFlagsButNoRecords) {
    ParamRecord records[1];
    Plugin source;
    source.addFlags(0x148);
    source.setParams(records, 1);
    Plugin copy(source);
    EXPECT_EQ(copy.flags, 0x2020u | 0x148u);
    EXPECT_EQ(copy.params, nullptr);
    EXPECT_EQ(copy.paramCount, 0);
}

// Every case fits x = trunc((px + 0.5) × w) and y = trunc((py + 0.5) × h). For 0.25 in width 10,
// 0.75 × 10 = 7.5 gives 7; for -0.65, -0.15 × 10 = -1.5 gives -1; values beyond the int range
// saturate to its limits.
TEST(Plugin, PointToPixelTable) {
    struct Case {
        double px, py;
        int w, h;
        int x, y;
    };
    const Case cases[] = {
        {-0.5, 0.5, 200, 100, 0, 100},
        {0, 0, 200, 100, 100, 50},
        {0.25, -0.25, 10, 10, 7, 2},
        {-0.65, -0.65, 10, 10, -1, -1},  // truncation toward zero
        {1e300, -1e300, 10, 10, 2147483647, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        ParamRecord r;
        r.initPoint("p", "P", c.px, c.py);
        Plugin p;
        p.setParams(&r, 1);
        const fx::Point pt = p.pointToPixel(0, c.w, c.h);
        EXPECT_EQ(pt.x, c.x) << c.px;
        EXPECT_EQ(pt.y, c.y) << c.py;
    }
}

// Pixels come out in blue, green, red, alpha order with alpha at full scale. Each level is the
// component times 255 or 32768, truncated: 0.3 gives 76 and 9830, 0.2 gives 51 and 6553.
TEST(Plugin, ColorPixelsTable) {
    struct Case {
        double r, g, b;
        uint8_t p8[4];
        uint16_t p16[4];
    };
    const Case cases[] = {
        {1.0, 0.5, 0.0, {0, 127, 255, 255}, {0, 16384, 32768, 32768}},
        {0.1, 0.2, 0.3, {76, 51, 25, 255}, {9830, 6553, 3276, 32768}},
        {2.0, -1.0, 0.0, {0, 0, 255, 255}, {0, 0, 32768, 32768}},  // out of range: clamped
    };
    for (const Case& c : cases) {
        ParamRecord r;
        r.initColor("c", "C", c.r, c.g, c.b);
        Plugin p;
        p.setParams(&r, 1);
        uint8_t out8[4];
        p.colorPixel8(0, out8);
        fx::Pixel16 out16;
        p.colorPixel16(0, out16);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out8[i], c.p8[i]) << c.r << " channel " << i;
        EXPECT_EQ(out16.blue, c.p16[0]);
        EXPECT_EQ(out16.green, c.p16[1]);
        EXPECT_EQ(out16.red, c.p16[2]);
        EXPECT_EQ(out16.alpha, c.p16[3]);
    }
}

// inputImage returns an empty pointer while the record holds no image. Once an image is attached,
// the returned pointer holds a reference of its own, which is dropped when it leaves scope.
TEST(Plugin, InputImageAddsAReference) {
    ParamRecord r;
    r.initInput("input", "Input");
    Plugin p;
    p.setParams(&r, 1);
    EXPECT_FALSE(p.inputImage(0));
    fx::PixelBufferPtr image(new fx::PixelBuffer(2, 2, 4, 1));
    r.v.input.image = image.get();
    {
        fx::PixelBufferPtr held = p.inputImage(0);
        EXPECT_EQ(image->refCount, 2);
    }
    EXPECT_EQ(image->refCount, 1);
}

}  // namespace
