/*
 * Tests ColorCorrector with googletest on 8-bit buffers and, in a few cases, 16-bit ones. The
 * fixture builds every parameter record and sets depth 1 before each test. A test then edits
 * record values and calls readParams, which reports whether anything changed and sets the active
 * and masterOnly flags, before apply or zoneMatte runs over a buffer. The order is defineParams,
 * setDepth, edit records, readParams, then apply. Single-row pictures carry alpha 99 so each test
 * can check that alpha passes through unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "effectkit/colorCorrector.h"
#include "tests/support/pictures.h"

using vtest::sample;

namespace {

// Pixels given as (red, green, blue); alpha 99.
fx::PixelBufferPtr rgbRow(int bytes, std::initializer_list<std::array<int, 3>> px) {
    // The listed pixels are read by index x, so the row is as wide as the list.
    std::vector<std::array<int, 3>> v(px);
    // The picture stores channels as blue, green, red, alpha, hence v[x][2 - c]: for {200, 100,
    // 50}, channel 0 gets 50 (blue) and channel 2 gets 200 (red).
    return vtest::makePicture(int(v.size()), 1, bytes,
                              [&](int x, int, int c) { return c == 3 ? 99 : v[x][2 - c]; });
}

// Reads channels 2, 1, 0 so the result is (red, green, blue) again, matching the order given to
// rgbRow.
std::array<int, 3> rgbAt(const fx::PixelBuffer& b, int x) {
    return {sample(b, x, 0, 2), sample(b, x, 0, 1), sample(b, x, 0, 0)};
}

class Corrector : public testing::Test {
protected:
    void SetUp() override {
        corrector.defineParams(records, ColorCorrector::kAllRecords);
        corrector.setDepth(1);
    }
    // Linear search by key that skips records with a null key. On a miss it logs a non-fatal
    // failure and hands back records[0], so the test keeps running and writes into the first
    // record.
    fx::ParamRecord& key(const char* k) {
        for (fx::ParamRecord& r : records)
            if (r.key && std::string(r.key) == k) return r;
        ADD_FAILURE() << "no record " << k;
        return records[0];
    }
    // Only the record changes; the corrector sees the value at the next read().
    void set(const char* k, double v) { key(k).v.range.value = v; }
    // A count below kAllRecords reads only the leading records, as MasterBlockAloneIgnoresZones
    // does with kMasterRecords.
    bool read(int count = ColorCorrector::kAllRecords) {
        return corrector.readParams(records, count);
    }

    fx::ParamRecord records[ColorCorrector::kAllRecords];
    ColorCorrector corrector;
};

TEST_F(Corrector, RecordsAsDefined) {
    EXPECT_STREQ(records[0].key, "ccMaster");
    EXPECT_EQ(records[0].type, fx::ParamGroup);
    EXPECT_STREQ(records[9].label, "Flash Amount");
    EXPECT_EQ(records[10].type, fx::ParamColor);
    EXPECT_EQ(records[10].v.color.defaultValue[1], 1.0);
    EXPECT_EQ(records[11].type, fx::ParamGroupEnd);
    EXPECT_STREQ(records[22].key, "ccMid");
    EXPECT_EQ(records[23].v.range.defaultValue, 50);
    EXPECT_EQ(records[24].v.range.defaultValue, 40);
    EXPECT_STREQ(records[41 - 1].key, "ccHighB");
    EXPECT_EQ(records[33].v.range.defaultValue, 100);
    EXPECT_TRUE(records[1].hasFlag(0x8000));
}

// The first read reports a change even with all defaults, a second identical read does not, and an
// inactive corrector leaves every pixel bit-identical.
TEST_F(Corrector, NeutralIsInactiveAndRereadingReportsNoChange) {
    EXPECT_TRUE(read());
    EXPECT_FALSE(corrector.active);
    EXPECT_FALSE(read());
    fx::PixelBufferPtr p = vtest::makeScene(20, 10, 1);
    fx::PixelBufferPtr before = p->clone();
    corrector.apply(*p, p->bounds);
    EXPECT_EQ(vtest::maxDifference(*p, *before), 0);
}

// Each case gets a fresh corrector, so only its one parameter differs from the defaults. For
// example, red gain 100 doubles red (100 to 200, while 200 clamps at 255), brightness 50 scales by
// 1.5 (100, 50 to 150, 75), and saturation -100 turns the pixel grey at its largest channel.
TEST_F(Corrector, MasterClosedForms) {
    struct Case {
        const char* key;
        double value;
        std::array<int, 3> in, out;
    };
    const Case cases[] = {
        {"ccMasterSat", -100, {200, 100, 50}, {200, 200, 200}},
        {"ccMasterSat", -100, {90, 90, 90}, {90, 90, 90}},
        {"ccMasterHue", 180, {255, 0, 0}, {0, 255, 255}},
        {"ccMasterHue", 180, {40, 40, 40}, {40, 40, 40}},
        {"ccMasterR", 100, {100, 7, 7}, {200, 7, 7}},
        {"ccMasterR", 100, {200, 7, 7}, {255, 7, 7}},
        {"ccBrightness", 50, {100, 50, 0}, {150, 75, 0}},
    };
    for (const Case& c : cases) {
        ColorCorrector cc;
        fx::ParamRecord r[ColorCorrector::kAllRecords];
        cc.defineParams(r, ColorCorrector::kAllRecords);
        cc.setDepth(1);
        for (fx::ParamRecord& rec : r)
            if (rec.key && std::string(rec.key) == c.key) rec.v.range.value = c.value;
        EXPECT_TRUE(cc.readParams(r, ColorCorrector::kAllRecords));
        EXPECT_TRUE(cc.active);
        fx::PixelBufferPtr p = rgbRow(1, {c.in});
        cc.apply(*p, p->bounds);
        EXPECT_EQ(rgbAt(*p, 0), c.out) << c.key << " " << c.value;
        EXPECT_EQ(sample(*p, 0, 0, 3), 99);
    }
}

// Flash colour (1, 0.5, 0) at amount 100 replaces every input. Half of 255 comes out as 127, so
// the fraction is truncated, not rounded.
TEST_F(Corrector, FlashTurnsEveryPixelIntoTheFlashColour) {
    set("ccTintAmount", 100);
    key("ccTintColor").v.color.value[0] = 1;
    key("ccTintColor").v.color.value[1] = 0.5;
    key("ccTintColor").v.color.value[2] = 0;
    ASSERT_TRUE(read());
    EXPECT_TRUE(corrector.masterOnly);
    fx::PixelBufferPtr p = rgbRow(1, {{0, 0, 0}, {255, 255, 255}, {10, 200, 30}});
    corrector.apply(*p, p->bounds);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(rgbAt(*p, x), (std::array<int, 3>{255, 127, 0}));
}

// Shadow offsets are scaled by luma over full, so black stays black and white stays white. A dark
// grey at luma 40 rises, and red rises most.
TEST_F(Corrector, ZonesScaleByLumaAndAZoneOfNoWidthDoesNothing) {
    set("ccShadBri", 60);
    set("ccShadR", 50);
    ASSERT_TRUE(read());
    EXPECT_FALSE(corrector.masterOnly);
    fx::PixelBufferPtr p = rgbRow(1, {{0, 0, 0}, {40, 40, 40}, {255, 255, 255}});
    corrector.apply(*p, p->bounds);
    EXPECT_EQ(rgbAt(*p, 0), (std::array<int, 3>{0, 0, 0}));  // luma 0: offsets scaled to 0
    EXPECT_GT(sample(*p, 1, 0, 2), 40);                      // a dark grey is lifted, red most
    EXPECT_GT(sample(*p, 1, 0, 2), sample(*p, 1, 0, 1));
    EXPECT_EQ(rgbAt(*p, 2), (std::array<int, 3>{255, 255, 255}));

    ColorCorrector flat;
    fx::ParamRecord r[ColorCorrector::kAllRecords];
    flat.defineParams(r, ColorCorrector::kAllRecords);
    flat.setDepth(1);
    // The records are addressed by index here; the assert on the key follows the writes.
    r[24].v.range.value = 0;   // ccMidRange
    r[25].v.range.value = 80;  // ccMidBri
    ASSERT_STREQ(r[24].key, "ccMidRange");
    // Changing the values makes the corrector active, yet a mid zone of range 0 must leave every
    // pixel as it was.
    ASSERT_TRUE(flat.readParams(r, ColorCorrector::kAllRecords));
    EXPECT_TRUE(flat.active);
    fx::PixelBufferPtr scene = vtest::makeScene(30, 20, 1);
    fx::PixelBufferPtr before = scene->clone();
    flat.apply(*scene, scene->bounds);
    EXPECT_EQ(vtest::maxDifference(*scene, *before), 0);
}

// offset_k[L] = trunc(L / full x sum over zones of ((T_z[L] - L) / full + k_z) x W_z[L]), added
// to each channel k, with T_z the zone's tone table and W_z its weight (full at the zone's own
// position). At a luma where one adjusted zone weighs fully the sum has a single exact term.
TEST_F(Corrector, ZoneOffsetsInClosedForm) {
    struct Case {
        int depth;
        std::vector<std::pair<const char*, double>> settings;
        std::array<int, 3> in, out;
    };
    const Case cases[] = {
        // Highlights red -0.5 at white (luma 255, weight 255): trunc(1 x -0.5 x 255) = -127.
        {1, {{"ccHighR", -50}}, {255, 255, 255}, {128, 255, 255}},
        // Midtones at mid grey (luma 16384, weight 32768), brightness 0.2 and red 0.25: the tone
        // table gives round(32768 x 0.5 x 1.2) = 19661, 3277 above the luma, so red gains
        // trunc(0.5 x (3277 + 0.25 x 32768)) = 5734 and green and blue trunc(0.5 x 3277) = 1638.
        {2, {{"ccMidBri", 20}, {"ccMidR", 25}}, {16384, 16384, 16384}, {22118, 18022, 18022}},
    };
    for (const Case& c : cases) {
        ColorCorrector cc;
        fx::ParamRecord r[ColorCorrector::kAllRecords];
        cc.defineParams(r, ColorCorrector::kAllRecords);
        cc.setDepth(c.depth);
        // Each setting scans every record, so a key that matches nothing is silently ignored here,
        // unlike the fixture's key().
        for (const auto& [k, v] : c.settings)
            for (fx::ParamRecord& rec : r)
                if (rec.key && std::string(rec.key) == k) rec.v.range.value = v;
        ASSERT_TRUE(cc.readParams(r, ColorCorrector::kAllRecords));
        // Any zone parameter set away from its default clears masterOnly.
        EXPECT_FALSE(cc.masterOnly);
        fx::PixelBufferPtr p = rgbRow(c.depth, {c.in});
        cc.apply(*p, p->bounds);
        EXPECT_EQ(rgbAt(*p, 0), c.out) << "depth " << c.depth;
    }
}

TEST_F(Corrector, MasterBlockAloneIgnoresZones) {
    // The shadows zone is set directly, not through records; the last two arguments are -1, and
    // the position check below shows that negative means keep.
    corrector.setShadows(0.5f, 0, 0, 0.3f, 0, 0, -1, -1);
    set("ccBrightness", 10);
    // Only the master block is read, so masterOnly is reported even though the shadows zone holds
    // brightness 0.5.
    ASSERT_TRUE(read(ColorCorrector::kMasterRecords));
    EXPECT_TRUE(corrector.masterOnly);
    EXPECT_EQ(corrector.zone(ZoneShadows).position, 0.0f);  // kept: negative means keep
    EXPECT_EQ(corrector.zone(ZoneShadows).brightness, 0.5f);
}

TEST_F(Corrector, HighlightsZoneMatte) {
    fx::PixelBufferPtr p =
        rgbRow(1, {{255, 255, 255}, {51, 51, 51}, {20, 40, 60}, {128, 128, 128}});
    // No params are read first. The highlights weight is written as grey: full at white, 0 at 51
    // and at the dark colour, above 0 at 128. Alpha is kept.
    corrector.zoneMatte(*p, p->bounds, ZoneHighlights);
    EXPECT_EQ(rgbAt(*p, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgbAt(*p, 1), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgbAt(*p, 2), (std::array<int, 3>{0, 0, 0}));
    EXPECT_GT(sample(*p, 3, 0, 0), 0);
    EXPECT_EQ(sample(*p, 3, 0, 3), 99);
}

TEST_F(Corrector, DepthChangeRebuildsAndSixteenBitAgrees) {
    set("ccMasterHue", 25);
    set("ccMasterSat", 30);
    set("ccGamma", 20);
    set("ccMasterB", -30);
    set("ccMidBri", 40);
    set("ccHighG", 30);
    set("ccShadPos", 10);
    // Parameters are spread over hue, saturation, gamma, master gain, midtones, highlights and
    // shadow position, so every table and weight takes part.
    ASSERT_TRUE(read());
    fx::PixelBufferPtr p8 = vtest::makeScene(48, 32, 1, 9);
    fx::PixelBufferPtr p16 = vtest::to16(*p8);
    corrector.apply(*p8, p8->bounds);
    // Changing depth makes the next read report a change even though no record was edited.
    corrector.setDepth(2);
    EXPECT_TRUE(read());  // a new depth rebuilds everything
    EXPECT_FALSE(read());
    corrector.apply(*p16, p16->bounds);
    // Each 8-bit step truncates (HSV, offsets, tables): a few levels apart at most.
    EXPECT_LE(vtest::maxDifference(*p8, *vtest::to8(*p16)), 4);
    // At 16 bits full scale is 32768, and no colour channel may exceed it.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_LE(sample(*p16, x, y, c), 32768);
    // Back at 8 bits the zone weights are rebuilt for a zone that moved meanwhile.
    set("ccHighPos", 60);
    corrector.setDepth(1);
    EXPECT_TRUE(read());
}

TEST(ColorCorrectorMaster, SetMasterReportsChanges) {
    // Used without defineParams; setMaster returns whether its values changed and rebuilds the
    // tables when they do.
    ColorCorrector cc;
    cc.setDepth(1);
    EXPECT_TRUE(cc.setMaster(0, 0, 0, 0, 0, 0, 0, 0));  // first use: empty tables
    EXPECT_FALSE(cc.active);
    EXPECT_FALSE(cc.setMaster(0, 0, 0, 0, 0, 0, 0, 0));
    // Nonzero arguments that leave the first argument at 0 make the corrector active and
    // master-only; a first argument of 10 clears masterOnly.
    EXPECT_TRUE(cc.setMaster(0, 0, 0, 0, 0.7f, -0.5f, 0, 1.0f));
    EXPECT_TRUE(cc.active);
    EXPECT_TRUE(cc.masterOnly);
    EXPECT_TRUE(cc.setMaster(10, 0, 0, 0, 0.7f, -0.5f, 0, 1.0f));
    EXPECT_FALSE(cc.masterOnly);
    const uint8_t grey[4] = {100, 100, 100, 3};
    uint8_t out[4];
    // applyRow8 works on raw 4-byte BGRA pixels, here a single pixel; alpha 3 must come out as it
    // went in.
    cc.applyRow8(grey, out, 1);
    EXPECT_EQ(out[3], 3);
    EXPECT_GT(out[0], out[2]);  // blue gain up, red gain down
}

}  // namespace
