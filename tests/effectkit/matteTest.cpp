#include <gtest/gtest.h>

#include <vector>

#include "effectkit/matte.h"
#include "effectkit/renderInfo.h"
#include "tests/support/pictures.h"

using vtest::sample;

namespace {

// A one-row picture of grey levels (or of any BGRA pixels).
fx::PixelBufferPtr greys(int bytes, const std::vector<int>& levels) {
    return vtest::makePicture(int(levels.size()), 1, bytes, [&](int x, int, int c) {
        return c == 3 ? (bytes == 1 ? 255 : 32768) : levels[x];
    });
}

fx::PixelBufferPtr oneChannel(int w, int h, int bytes, int value) {
    fx::PixelBufferPtr m(new fx::PixelBuffer(w, h, 1, bytes));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) vtest::setSample(*m, x, y, 0, value);
    return m;
}

struct Request {
    explicit Request(int bytes) : info(nullptr) {
        info.bytesPerChannel = bytes;
        info.is16Bit = bytes != 1;
        info.fullWidth = 100;
        info.fullHeight = 100;
    }
    const fx::Plugin::RenderInfo* operator&() const { return &info; }
    RenderInfo info;
};

TEST(Matte, DefaultLuminanceBand) {
    const std::vector<int> levels = {0, 32, 255, 64, 191, 127, 128};
    const int expected[] = {0, 0, 0, 51, 51, 254, 254};
    fx::PixelBufferPtr picture = greys(1, levels);
    Matte matte;
    matte.updateCurve();
    Request request(1);
    fx::PixelBufferPtr m = matte.render(*picture, picture->bounds, &request);
    ASSERT_EQ(m->channels, 1);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(sample(*m, int(i), 0, 0), expected[i]) << "luma " << levels[i];

    matte.setRange(0);
    matte.updateCurve();
    m = matte.render(*picture, picture->bounds, &request);
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(sample(*m, int(i), 0, 0), 0);
}

TEST(ChannelExtractor, ChannelsHueOfGreyAndClips) {
    // Pixels as (blue, green, red, alpha).
    fx::PixelBufferPtr picture = vtest::makePicture(3, 1, 1, [](int x, int, int c) {
        const int px[3][4] = {{10, 20, 240, 99}, {90, 90, 90, 255}, {200, 100, 0, 0}};
        return px[x][c];
    });
    fx::PixelBuffer out(3, 1, 1, 1);
    ChannelExtractor e;
    struct Case {
        int channel;
        int expected[3];
    };
    const Case cases[] = {
        {ExtractRed, {240, 90, 0}},         {ExtractGreen, {20, 90, 100}},
        {ExtractBlue, {10, 90, 200}},       {ExtractLayerMask, {99, 255, 0}},
        {ExtractAverage, {90, 90, 100}},    {ExtractCyan, {15, 90, 150}},
        {ExtractMagenta, {125, 90, 100}},   {ExtractYellow, {130, 90, 50}},
        {ExtractSaturation, {244, 0, 255}}, {ExtractHue, {1, 0, 148}},
    };
    for (const Case& c : cases) {
        e.extract(*picture, out, out.bounds, c.channel);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(sample(out, x, 0, 0), c.expected[x]) << c.channel << " at " << x;
    }
    // A grey pixel: Hue gives 0 whatever the curve, Saturation gives the table's first entry.
    e.setCurve(lowContrastCurve());
    e.extract(*picture, out, out.bounds, ExtractHue);
    EXPECT_EQ(sample(out, 1, 0, 0), 0);
    e.extract(*picture, out, out.bounds, ExtractSaturation);
    EXPECT_EQ(sample(out, 1, 0, 0), 255);

    ChannelExtractor clip;
    clip.setDepth(1);
    clip.setClip(0.2f, 0.2f, 0.25f, 0.25f);
    const Lut8& t = clip.table8();
    EXPECT_EQ(t[50], 0);
    EXPECT_EQ(t[51], 0);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[204], 255);
    EXPECT_EQ(t[205], 255);
    clip.setClip(0.8f, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(clip.clipBlack(), 0.5f);
    // The clips stay part of the table when the depth changes under them.
    clip.setClip(0.2f, 0.2f, 0, 0);
    fx::PixelBufferPtr p16 = greys(2, {1000, 16384, 30000});
    fx::PixelBuffer out16(3, 1, 1, 2);
    clip.extract(*p16, out16, out16.bounds, ExtractRed);
    EXPECT_EQ(sample(out16, 0, 0, 0), 0);
    EXPECT_EQ(sample(out16, 2, 0, 0), 32768);
}

TEST(MatteMorphology, GrowAWhitePixelWithAFractionalRadius) {
    fx::PixelBufferPtr m = oneChannel(11, 11, 1, 0);
    vtest::setSample(*m, 5, 5, 0, 255);
    fx::PixelBufferPtr out = oneChannel(11, 11, 1, 9);
    MatteMorphology::shrinkGrow(*m, *out, m->bounds, 2.5f, 2.5f);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const int dx = std::abs(x - 5), dy = std::abs(y - 5);
            int expected = 0;
            if (dx <= 2 && dy <= 2)
                expected = 255;
            else if (dx <= 3 && dy <= 3)
                expected = (dx == 3 && dy == 3) ? 63 : 127;
            EXPECT_EQ(sample(*out, x, y, 0), expected) << x << "," << y;
        }
}

TEST(MatteMorphology, ShrinkNeverGoesBelowTheWindowMinimum) {
    // A bright line with one darker sample: shrinking pulls the neighbours down towards it,
    // never below it; the fractional edge gives 255 - trunc(0.5 x 155) = 178.
    fx::PixelBufferPtr m = oneChannel(13, 1, 1, 255);
    vtest::setSample(*m, 6, 0, 0, 100);
    fx::PixelBufferPtr out = oneChannel(13, 1, 1, 0);
    MatteMorphology::shrinkGrow(*m, *out, m->bounds, -2.5f, -2.5f);
    const int expected[13] = {255, 255, 255, 178, 100, 100, 100, 100, 100, 178, 255, 255, 255};
    for (int x = 0; x < 13; ++x) EXPECT_EQ(sample(*out, x, 0, 0), expected[x]) << x;

    // 16-bit: a black pixel in white grows a dark square with a soft ring, its dual.
    fx::PixelBufferPtr w = oneChannel(9, 9, 2, 32768);
    vtest::setSample(*w, 4, 4, 0, 0);
    fx::PixelBufferPtr o = oneChannel(9, 9, 2, 0);
    MatteMorphology::shrinkGrow(*w, *o, w->bounds, -1.5f, -1.5f);
    EXPECT_EQ(sample(*o, 4, 4, 0), 0);
    EXPECT_EQ(sample(*o, 3, 5, 0), 0);
    EXPECT_EQ(sample(*o, 2, 4, 0), 16384);
    EXPECT_EQ(sample(*o, 2, 2, 0), 24576);
    EXPECT_EQ(sample(*o, 0, 0, 0), 32768);
}

// Near a line's end the window is cut short: samples within the radius count fully, the one
// at distance ceil(radius) by the fraction e (grow: trunc(e x s); shrink: F - trunc(e x (F - s)))
// and only when it lies on the line; beyond the end there is nothing, neither black nor white.
TEST(MatteMorphology, PixelsWithinTheRadiusAtALineEndCountFully) {
    struct Case {
        int bytes;
        float radius;  // above 0 grows, below shrinks
        std::vector<int> line, expected;
    };
    const Case cases[] = {
        // Grow, white at the start.
        {1, 2.5f, {255, 0, 0, 0, 0, 0, 0, 0}, {255, 255, 255, 127, 0, 0, 0, 0}},
        // Shrink, black at either end: it spreads fully over the radius, by half beyond it.
        {1, -2.5f, {0, 255, 255, 255, 255, 255, 255, 255}, {0, 0, 0, 128, 255, 255, 255, 255}},
        {1, -2.5f, {255, 255, 255, 255, 255, 255, 255, 0}, {255, 255, 255, 255, 128, 0, 0, 0}},
        // Shrink, a white run touching either end: it shrinks only from its inner side.
        {1, -2.5f, {255, 255, 255, 255, 255, 0, 0, 0}, {255, 255, 128, 0, 0, 0, 0, 0}},
        {1, -2.5f, {0, 0, 0, 255, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 128, 255, 255}},
        // A quarter fraction on grey: 255 - trunc(0.25 x (255 - 40)) = 202.
        {1, -1.25f, {40, 255, 255, 255, 255, 255}, {40, 40, 202, 255, 255, 255}},
        // A radius past both ends takes the whole line.
        {1, -10.0f, {255, 90, 255, 255}, {90, 90, 90, 90}},
        // 16 bits: 32768 - trunc(0.5 x 32768) = 16384.
        {2, -2.5f, {0, 32768, 32768, 32768, 32768, 32768}, {0, 0, 0, 16384, 32768, 32768}},
        {2, -1.5f, {0, 0, 0, 0, 32768, 32768, 32768}, {0, 0, 0, 0, 0, 16384, 32768}},
    };
    for (const Case& c : cases) {
        const int n = int(c.line.size());
        for (bool column : {false, true}) {
            const int w = column ? 1 : n, h = column ? n : 1;
            fx::PixelBufferPtr m = oneChannel(w, h, c.bytes, 0);
            for (int i = 0; i < n; ++i)
                vtest::setSample(*m, column ? 0 : i, column ? i : 0, 0, c.line[i]);
            fx::PixelBufferPtr out = oneChannel(w, h, c.bytes, 7);
            MatteMorphology::shrinkGrow(*m, *out, m->bounds, c.radius, c.radius);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(sample(*out, column ? 0 : i, column ? i : 0, 0), c.expected[i])
                    << "case " << (&c - cases) << (column ? ", column" : ", row") << " at " << i;
        }
    }

    // Only the rectangle is touched; its edges act as the image's edges.
    fx::PixelBufferPtr big = oneChannel(8, 3, 1, 0);
    vtest::setSample(*big, 0, 1, 0, 255);
    fx::PixelBufferPtr dst = oneChannel(8, 3, 1, 7);
    MatteMorphology::shrinkGrow(*big, *dst, fx::Rect{1, 1, 2, 8}, 2.0f, 2.0f);
    EXPECT_EQ(sample(*dst, 1, 1, 0), 0);  // the white pixel lies outside the rectangle
    EXPECT_EQ(sample(*dst, 0, 1, 0), 7);
    EXPECT_EQ(sample(*dst, 3, 0, 0), 7);
}

// A matte large enough to be spread over the pool: the lines come out as one thread makes
// them, and a stop asked at the first poll ends the pass and is reported.
TEST(MatteMorphology, SpreadLinesMatchOneThreadAndAStopIsReported) {
    struct StopAfter final : fx::BlurFilter::Callbacks {
        int polls = 0, stopAt;
        explicit StopAfter(int n) : stopAt(n) {}
        bool progress(int, int) override { return ++polls >= stopAt; }
    };
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        fx::PixelBufferPtr m = oneChannel(640, 480, bytes, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                vtest::setSample(*m, x, y, 0, (x * 7919 + y * 104729) % 97 < 3 ? full : 0);
        const fx::Rect rect{3, 5, 470, 631};
        for (float radius : {3.5f, -2.25f}) {
            fx::PixelBufferPtr spread = oneChannel(640, 480, bytes, 7);
            EXPECT_TRUE(MatteMorphology::shrinkGrow(*m, *spread, rect, radius, radius));
            // One line at a time: each row (or column) of the rectangle alone as a picture.
            fx::PixelBufferPtr lines = oneChannel(640, 480, bytes, 7);
            fx::PixelBufferPtr work = oneChannel(640, 480, bytes, 7);
            const bool grow = radius > 0;
            auto pass = [&](const fx::PixelBuffer& from, fx::PixelBuffer& to, bool columns) {
                const int count = columns ? rect.width() : rect.height();
                for (int l = 0; l < count; ++l) {
                    const fx::Rect line =
                        columns ? fx::Rect{rect.top, rect.left + l, rect.bottom, rect.left + l + 1}
                                : fx::Rect{rect.top + l, rect.left, rect.top + l + 1, rect.right};
                    // A one-pixel-wide line in the other direction leaves the samples alone.
                    MatteMorphology::shrinkGrow(from, to, line, radius, radius);
                }
            };
            pass(*m, *work, grow);
            pass(*work, *lines, !grow);
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    ASSERT_EQ(sample(*spread, x, y, 0), sample(*lines, x, y, 0))
                        << bytes << " bytes, radius " << radius << " at " << x << "," << y;

            StopAfter stop(1);
            fx::PixelBufferPtr cut = oneChannel(640, 480, bytes, 7);
            EXPECT_FALSE(MatteMorphology::shrinkGrow(*m, *cut, rect, radius, radius, &stop));
            EXPECT_EQ(stop.polls, 1);
        }
    }
}

TEST(MatteMorphology, InvertSixteenBit) {
    fx::PixelBufferPtr m = oneChannel(2, 1, 2, 0);
    vtest::setSample(*m, 1, 0, 0, 32768);
    MatteMorphology::invert(*m, m->bounds);
    EXPECT_EQ(sample(*m, 0, 0, 0), 32768);
    EXPECT_EQ(sample(*m, 1, 0, 0), 0);
}

class MatteParams : public testing::Test {
protected:
    void SetUp() override { matte.defineParameters(records, Matte::kRecordCount); }
    fx::ParamRecord records[Matte::kRecordCount];
    Matte matte;
};

TEST_F(MatteParams, RecordsAndGang) {
    EXPECT_STREQ(records[0].key, "extractOn");
    EXPECT_EQ(records[0].v.list.count, 11);
    EXPECT_STREQ(records[0].v.list.items[7], "Layer Mask");
    EXPECT_EQ(records[1].v.range.defaultValue, 50);
    EXPECT_EQ(records[2].v.range.defaultValue, 25);
    EXPECT_TRUE(records[1].hasFlag(fx::ParamGroupOpen));
    EXPECT_TRUE(records[4].hasFlag(0x4000));
    EXPECT_TRUE(records[8].hasFlag(fx::ParamNotify));
    EXPECT_EQ(records[5].v.range.minimum, -50);

    records[8].v.toggle.value = 1;
    Matte::parameterChanged(records, 8);
    EXPECT_FALSE(records[7].isEnabled());
    records[8].v.toggle.value = 0;
    Matte::parameterChanged(records, 8);
    EXPECT_TRUE(records[7].isEnabled());

    fx::ParamRecord prefixed[Matte::kRecordCount];
    Matte other;
    other.defineParameters(prefixed, Matte::kRecordCount, "glow");
    EXPECT_STREQ(prefixed[1].key, "glowposition");
    EXPECT_STREQ(prefixed[9].key, "glowinvert");
}

TEST_F(MatteParams, ReadingReportsChanges) {
    Request request(1);
    EXPECT_TRUE(matte.readParameters(records, Matte::kRecordCount, &request));
    EXPECT_FALSE(matte.readParameters(records, Matte::kRecordCount, &request));
    records[5].v.range.value = 3;
    EXPECT_TRUE(matte.readParameters(records, Matte::kRecordCount, &request));
    EXPECT_EQ(matte.shrinkGrow(), 3);
    records[1].v.range.value = 40;
    records[2].v.range.value = 60;
    EXPECT_TRUE(matte.readParameters(records, Matte::kRecordCount, &request));
    EXPECT_FLOAT_EQ(matte.position(), 0.4f);
    EXPECT_FLOAT_EQ(matte.range(), 1.2f);
    Request deeper(2);
    EXPECT_TRUE(matte.readParameters(records, Matte::kRecordCount, &deeper));
}

TEST_F(MatteParams, GangIgnoresTheVerticalBlurAndInvertFlips) {
    fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1, 4);
    Request request(1);
    records[6].v.range.value = 40;
    records[7].v.range.value = 5;
    matte.readParameters(records, Matte::kRecordCount, &request);
    fx::PixelBufferPtr a = matte.render(*picture, picture->bounds, &request);
    records[7].v.range.value = 200;
    matte.readParameters(records, Matte::kRecordCount, &request);
    fx::PixelBufferPtr b = matte.render(*picture, picture->bounds, &request);
    EXPECT_EQ(vtest::maxDifference(*a, *b), 0);
    records[8].v.toggle.value = 0;
    matte.readParameters(records, Matte::kRecordCount, &request);
    fx::PixelBufferPtr c = matte.render(*picture, picture->bounds, &request);
    EXPECT_GT(vtest::maxDifference(*a, *c), 0);

    records[9].v.toggle.value = 1;
    matte.readParameters(records, Matte::kRecordCount, &request);
    fx::PixelBufferPtr d = matte.render(*picture, picture->bounds, &request);
    for (int x = 0; x < 40; x += 3) EXPECT_EQ(sample(*d, x, 7, 0), 255 - sample(*c, x, 7, 0));
}

}  // namespace

namespace {

// A matte rendered band by band, each band read with the matte's reach around it, equals the
// matte of the whole picture: shrink/grow and blur reaches add up.
TEST(Matte, BandsReadWithTheReachMatchTheWholeMatte) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(70, 90, bytes, 8);
        Matte matte;
        matte.setPosition(0.6f);
        matte.setRange(0.7f);
        matte.setShrinkGrow(-2.5f);
        matte.setBlur(30);  // thousandths of the height: 2.7 pixels
        matte.updateCurve();
        RenderInfo whole(nullptr);
        whole.setImage(picture.get(), picture->bounds);
        whole.fullWidth = 70;
        whole.fullHeight = 90;
        whole.intParam0 = 3;
        fx::PixelBufferPtr reference = matte.render(*picture, picture->bounds, &whole);
        int mx = 0, my = 0;
        matte.reach(whole, &mx, &my);
        EXPECT_GT(my, 3);
        for (int top = 0; top < 90; top += 13) {
            const int bottom = std::min(top + 13, 90);
            const int readTop = std::max(top - my, 0), readBottom = std::min(bottom + my, 90);
            fx::PixelBuffer band(70, readBottom - readTop, 4, bytes);
            band.blit(*picture, fx::Rect{readTop, 0, readBottom, 70}, fx::Point{0, 0});
            RenderInfo request(nullptr);
            request.setImage(&band, band.bounds);
            request.fullWidth = 70;
            request.fullHeight = 90;
            request.intParam0 = 3;
            fx::PixelBufferPtr m = matte.render(band, band.bounds, &request);
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < 70; ++x)
                    ASSERT_EQ(sample(*m, x, y - readTop, 0), sample(*reference, x, y, 0))
                        << bytes << " at " << x << "," << y;
        }
    }
}

}  // namespace
