/*
 * Tests RenderInfo, the per-render request built from a caller. It covers how sizes given in
 * thousandths of the picture height become pixels, which caller values are copied at construction
 * and through setImage, and how cancellation passes both ways between request and caller.
 * vtest::PictureCaller is the caller, scripted to ask for a stop at a chosen progress call.
 */
#include <gtest/gtest.h>

#include "effectkit/renderInfo.h"
#include "tests/support/effectHarness.h"

namespace {

TEST(RenderInfo, SizesAreThousandthsOfThePictureHeight) {
    fx::PixelBuffer picture(10, 10, 4, 1);
    vtest::PictureCaller caller(picture, 2);
    RenderInfo r(&caller);
    r.fullHeight = 600;
    // 600 high: 100 thousandths are 60 pixels in both directions while the proxy scales are
    // untouched.
    EXPECT_FLOAT_EQ(r.scaleY(100), 60.0f);
    EXPECT_FLOAT_EQ(r.scaleX(100), 60.0f);
    r.proxyScaleX = 0.5f;
    r.proxyScaleY = 0.25f;
    // With proxy scales 0.5 and 0.25 the horizontal size doubles to 120 and the vertical stays 60.
    EXPECT_FLOAT_EQ(r.scaleX(100), 120.0f);
    EXPECT_FLOAT_EQ(r.scaleY(100), 60.0f);
    r.fullHeight = 4000;
    // Fractions pass through: 0.1 thousandths of 4000 is 0.4.
    EXPECT_FLOAT_EQ(r.scaleY(0.1), 0.4f);
}

TEST(RenderInfo, CopiesTheCallersModeSeedAndFlags) {
    fx::PixelBuffer picture(3, 2, 4, 2);
    vtest::PictureCaller caller(picture, 7);
    caller.seed = 5;
    caller.flag1 = 1;
    RenderInfo r(&caller);
    r.setImage(&picture, picture.bounds);
    // mode comes from the caller's second constructor argument, and bytesPerChannel and is16Bit
    // from the picture, whose fourth constructor argument is 2.
    EXPECT_EQ(r.mode, 7);
    EXPECT_EQ(r.seed, 5);
    EXPECT_EQ(r.callerFlag1, 1);
    EXPECT_EQ(r.bytesPerChannel, 2);
    EXPECT_TRUE(r.is16Bit);
    EXPECT_EQ(r.floatParam1, 1.0f);
    EXPECT_EQ(r.intParam0, 1);
    EXPECT_EQ(r.intParam1, 2);
}

TEST(RenderInfo, CancelIsStickyAndReachesTheCaller) {
    fx::PixelBuffer picture(4, 4, 4, 1);
    vtest::PictureCaller caller(picture, 2);
    caller.stopAfterProgress(2);
    RenderInfo r(&caller);
    EXPECT_FALSE(r.isCanceled());
    EXPECT_TRUE(r.progress(0, 10));
    // stopAfterProgress(2) makes the caller refuse the second progress call, and the request
    // records it in canceled.
    EXPECT_FALSE(r.progress(1, 10));  // the caller asks to stop here
    EXPECT_TRUE(r.canceled);
    caller.stopAfterProgress(-1);  // the caller changes its mind: still canceled
    EXPECT_FALSE(r.progress(2, 10));
    EXPECT_TRUE(r.isCanceled());
}

TEST(RenderInfo, CallerThatReportsCanceledIsMarkedCanceledToo) {
    fx::PixelBuffer picture(4, 4, 4, 1);
    vtest::PictureCaller caller(picture, 2);
    RenderInfo r(&caller);
    // isCanceled polls the caller, which now reports a stop, and the request writes canceled back
    // into the caller too.
    caller.stopAfterProgress(0);
    EXPECT_TRUE(r.isCanceled());
    EXPECT_TRUE(caller.canceled);
    caller.stopAfterProgress(-1);
    EXPECT_TRUE(r.isCanceled());
}

TEST(RenderInfo, CallersCanceledByteCancelsTheRequest) {
    fx::PixelBuffer picture(4, 4, 4, 1);
    vtest::PictureCaller caller(picture, 2);
    // Already canceled before construction: the request sees it at once and refuses the first
    // progress call.
    caller.canceled = true;
    RenderInfo r(&caller);
    EXPECT_TRUE(r.isCanceled());
    EXPECT_FALSE(r.progress(0, 1));
}

TEST(RenderInfo, WithoutCallerNothingIsCanceledAndNoTilesAreServed) {
    // A null caller is allowed: never canceled, progress continues and sourceTile returns null.
    RenderInfo r(nullptr);
    fx::Rect out;
    EXPECT_FALSE(r.isCanceled());
    EXPECT_TRUE(r.progress(1, 2));
    EXPECT_EQ(r.sourceTile(fx::Point{0, 0}, out), nullptr);
}

}  // namespace
