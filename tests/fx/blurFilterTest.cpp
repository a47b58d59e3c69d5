#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fx/blurJobs.h"
#include "fx/levelTables.h"
#include "tests/fx/blurTestSupport.h"

using vblur::difference;
using vblur::PoolSize;
using vblur::Setting;

namespace {

// The buffer, the rectangle blurred inside it.
struct Shape {
    int width, height;
    fx::Rect rect;
};

// Extents on both sides of the one-band limit (120), sizes that do not divide evenly by the
// thread counts, and rectangles away from the origin.
const Shape kShapes[] = {
    {131, 127, {3, 5, 124, 126}},  // 121 x 121: split both ways
    {120, 122, {0, 0, 122, 120}},  // 120 wide: one band of columns; 122 high: split
    {97, 101, {0, 0, 101, 97}},    // 101 high: one band; 97 wide
    {140, 45, {2, 10, 43, 139}},   // short and wide, off the origin
};

struct Format {
    int channels, bytes;
};
const Format kFormats[] = {{1, 1}, {4, 1}, {1, 2}, {4, 2}, {1, 4}, {4, 4}};

// Box with 0 to 2 iterations, half radii whole and fractional, one beyond the line's half
// length; Gaussian with even, odd and fractional pass radii, one a single tap, one clamped to
// the rectangle.
const Setting kSettings[] = {
    {false, 7.3f, 5.0f, 0}, {false, 10.0f, 2.6f, 1}, {false, 3.0f, 301.0f, 2},
    {false, 0.7f, 1.0f, 1}, {true, 4.7f, 2.0f, 0},   {true, 0.5f, 3.1f, 0},
    {true, 1.0f, 60.0f, 0},
};

bool supported(const Setting& s, const Format& f) {
    return s.gaussian || f.bytes != 4;  // float buffers turn a box filter Gaussian
}

TEST(BlurFilter, MatchesThePlainVersionForEveryPoolSizeAndBothBuilds) {
    uint32_t seed = 1;
    for (const Shape& shape : kShapes) {
        for (const Format& format : kFormats) {
            for (const Setting& setting : kSettings) {
                if (!supported(setting, format)) continue;
                fx::PixelBufferPtr picture = vblur::randomPicture(
                    shape.width, shape.height, format.channels, format.bytes, ++seed);
                fx::PixelBufferPtr expected = picture->clone();
                vref::blur(*expected, shape.rect, setting.stored(), 1);
                for (unsigned threads : {1u, 2u, 3u, 4u, 7u, 8u, 16u}) {
                    PoolSize pool(threads);
                    for (bool portable : {false, true}) {
                        if (!portable && threads != 4 && threads != 7) continue;
                        vblur::PortableKernels kernels(portable);
                        fx::BlurFilter filter;
                        setting.apply(filter);
                        fx::PixelBufferPtr out = picture->clone();
                        filter.blur(*out, shape.rect);
                        ASSERT_EQ(difference(*out, *expected), "")
                            << "shape " << shape.width << "x" << shape.height << " channels "
                            << format.channels << " bytes " << format.bytes << " gaussian "
                            << setting.gaussian << " radius " << setting.x << "," << setting.y
                            << " iterations " << setting.iterations << " threads " << threads
                            << (portable ? " portable" : " wide");
                        EXPECT_FALSE(filter.cancelled());
                    }
                }
            }
        }
    }
}

TEST(BlurFilter, BothBuildsAgreeOnLargeRandomPictures) {
    // Lines long enough for every vector path of the inner loops, and radii up to hundreds of
    // taps. The plain version is too slow here; the portable build is checked against it above.
    PoolSize pool(4);
    const Setting settings[] = {
        {true, 33.3f, 21.0f, 0}, {false, 77.7f, 130.0f, 2}, {true, 100.0f, 3.0f, 0}};
    for (const Format& format : kFormats) {
        for (const Setting& s : settings) {
            if (!supported(s, format)) continue;
            fx::PixelBufferPtr picture =
                vblur::randomPicture(611, 403, format.channels, format.bytes, 99);
            fx::PixelBufferPtr results[2];
            for (int portable = 0; portable < 2; ++portable) {
                vblur::PortableKernels kernels(portable != 0);
                fx::BlurFilter filter;
                s.apply(filter);
                results[portable] = picture->clone();
                filter.blur(*results[portable], fx::Rect{1, 2, 400, 609});
            }
            EXPECT_EQ(difference(*results[0], *results[1]), "")
                << "bytes " << format.bytes << " channels " << format.channels << " radius " << s.x;
        }
    }
}

TEST(BlurFilter, ConstantPicturesStayConstant) {
    PoolSize pool(3);
    const Setting settings[] = {
        {false, 5.5f, 9.0f, 2}, {false, 260.0f, 333.3f, 0}, {true, 4.4f, 70.0f, 0}};
    for (const Format& format : kFormats) {
        const double full = format.bytes == 1 ? 255 : (format.bytes == 2 ? 32768 : 1.0);
        for (double value : {0.0, full * 0.3, full}) {
            if (format.bytes != 4) value = std::floor(value);
            for (const Setting& s : settings) {
                if (!supported(s, format)) continue;
                fx::PixelBufferPtr picture =
                    vblur::constantPicture(300, 260, format.channels, format.bytes, value);
                fx::BlurFilter filter;
                s.apply(filter);
                fx::PixelBufferPtr out = picture->clone();
                filter.blur(*out, out->bounds);
                if (format.bytes == 4 && value != 0.0) {
                    // Float sums round; they stay within a few units of the last place.
                    float v;
                    std::memcpy(&v, out->pixelAddress(150, 130), 4);
                    EXPECT_NEAR(v, value, 1e-5);
                } else {
                    EXPECT_EQ(difference(*out, *picture), "")
                        << "value " << value << " bytes " << format.bytes << " radius " << s.x;
                }
            }
        }
    }
}

TEST(BlurFilter, BoxLineExamples) {
    struct Case {
        float radius;
        std::vector<int> in, out;
    };
    const Case cases[] = {
        // half radius 1.5: a = 2, outer weight 128; the second and sixth outputs divide by the
        // cut window's 896, the middle ones by 1024
        {3.0f, {0, 0, 0, 255, 0, 0, 0}, {0, 36, 63, 63, 63, 36, 0}},
        // half radius 2: five full taps (1280), the outer pair weighs 0
        {4.0f, {0, 0, 0, 0, 255, 0, 0, 0, 0}, {0, 0, 51, 51, 51, 51, 51, 0, 0}},
        // lines shorter than four samples that leave no window are left alone
        {2.0f, {10, 200}, {10, 200}},
        {3.0f, {10, 200, 30}, {10, 200, 30}},
    };
    for (const Case& c : cases) {
        const int n = int(c.in.size());
        fx::PixelBuffer line(n, 1, 1, 1);
        for (int i = 0; i < n; ++i) line.scanLine(0)[i] = uint8_t(c.in[size_t(i)]);
        fx::BlurFilter filter;
        filter.setRadius(c.radius, 0.0f);
        filter.blur(line, line.bounds);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(line.scanLine(0)[i], c.out[size_t(i)])
                << "radius " << c.radius << " at " << i;
    }
}

TEST(BlurFilter, WideEightBitBoxWindowsStayWithinOneOfTheQuotient) {
    // Half radii beyond 64 at 8 bits: the 23-bit reciprocal drifted up by many levels (black
    // turned grey) and became 0 above 16384 (everything turned white).
    for (float radius : {130.0f, 1000.0f}) {
        fx::PixelBufferPtr picture = vblur::randomPicture(1, 900, 1, 1, 5);
        fx::PixelBufferPtr expected = picture->clone();
        vref::blur(*expected, expected->bounds, Setting{false, 0.0f, radius, 0}.stored(), 1);
        fx::BlurFilter filter;
        filter.setRadius(0.0f, radius);
        fx::PixelBufferPtr out = picture->clone();
        filter.blur(*out, out->bounds);
        EXPECT_EQ(difference(*out, *expected), "");
    }
    fx::PixelBufferPtr black = vblur::constantPicture(40000, 1, 1, 1, 0);
    fx::PixelBufferPtr grey = vblur::constantPicture(40000, 1, 1, 1, 77);
    for (fx::PixelBufferPtr* p : {&black, &grey}) {
        fx::PixelBufferPtr out = (*p)->clone();
        fx::BlurFilter filter;
        filter.setRadius(2.0f * 20000.5f, 0.0f);
        filter.blur(*out, out->bounds);
        EXPECT_EQ(difference(*out, **p), "");
    }
}

TEST(BlurFilter, GaussianKernelsAsBuilt) {
    fx::BlurFilter filter;
    filter.setGaussian(1);
    EXPECT_TRUE(filter.setRadius(2.0f, 2.0f));
    EXPECT_EQ(filter.radiusX(), 6.0f);
    EXPECT_FALSE(filter.setRadius(2.0f, 2.0f));
    // A full-width pass of radius 6: index 3, p = 3, seven taps, the outer ones pi standard
    // deviations out.
    fx::GaussKernelPtr k = filter.kernelFor(0, 3, 6.0f);
    ASSERT_EQ(k->weights.size(), 7u);
    EXPECT_EQ(k->parameter, 3.0f);
    const double ratio = double(k->weights[0]) / k->weights[3];
    EXPECT_NEAR(ratio, std::exp(-M_PI * M_PI / 2), 0.0005);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(k->weights[size_t(i)], k->weights[size_t(6 - i)]);
    int sum = 0;
    for (int w : k->weights) sum += w;
    EXPECT_EQ(k->sum, sum);
    EXPECT_NEAR(sum, 65535, 300);
    // The centre weight is 65535 / (sigma sqrt(2 pi)) with sigma = p / pi.
    EXPECT_NEAR(k->weights[3], 65535.0 * M_PI / (3.0 * std::sqrt(2 * M_PI)), 1.0);

    // A pass radius that is not even shifts the taps: p = k + ceil(r/2) - r/2.
    fx::GaussKernel shifted = fx::GaussKernel::make(2, 5.0f);
    EXPECT_EQ(shifted.parameter, 2.5f);
    EXPECT_EQ(shifted.weights.size(), 5u);
    // Pass radius exactly 2: three taps; below 2: one tap.
    EXPECT_EQ(fx::GaussKernel::make(1, 2.0f).weights.size(), 3u);
    EXPECT_EQ(fx::GaussKernel::make(0, 1.5f).weights.size(), 1u);
    // Radii just below 2 give one tap with an enormous weight; building it must not overflow.
    EXPECT_EQ(fx::GaussKernel::make(0, std::nextafter(2.0f, 0.0f)).weights.size(), 1u);
}

TEST(BlurFilter, OneTapGaussianLeavesThePixelsAlone) {
    for (float given : {0.5f, std::nextafter(2.0f / 3.0f, 0.0f)}) {
        fx::PixelBufferPtr picture = vblur::randomPicture(200, 150, 4, 1, 3);
        fx::PixelBufferPtr out = picture->clone();
        fx::BlurFilter filter;
        filter.setGaussian(1);
        filter.setRadius(given, given);
        filter.blur(*out, out->bounds);
        EXPECT_EQ(difference(*out, *picture), "") << given;
    }
}

TEST(BlurFilter, KernelsDoNotDependOnEarlierBlurs) {
    // A narrow rectangle clamps the pass radius to its width; the kernel of that index must not
    // then serve a later, wider blur whose radius gives the same index.
    Setting s{true, 4.0f, 0.0f, 0};  // stored 12: index 6, p = 6
    fx::PixelBufferPtr picture = vblur::randomPicture(100, 20, 1, 2, 8);
    fx::PixelBufferPtr expected = picture->clone();
    vref::blur(*expected, expected->bounds, s.stored(), 1);

    fx::BlurFilter filter;
    s.apply(filter);
    fx::PixelBufferPtr narrow = picture->clone();
    filter.blur(*narrow, fx::Rect{0, 0, 20, 13});  // pass radius 12 -> 13 wide: 12; 13: index 6
    fx::PixelBufferPtr narrower = picture->clone();
    filter.blur(*narrower, fx::Rect{0, 0, 20, 13});
    fx::PixelBufferPtr out = picture->clone();
    filter.blur(*out, out->bounds);
    EXPECT_EQ(difference(*out, *expected), "");
}

TEST(BlurFilter, FloatBuffersTurnTheFilterGaussianForGood) {
    fx::BlurFilter filter;
    filter.setRadius(4.0f, 2.0f);
    fx::PixelBufferPtr picture = vblur::randomPicture(60, 50, 4, 4, 4);
    fx::PixelBufferPtr out = picture->clone();
    filter.blur(*out, out->bounds);
    EXPECT_EQ(filter.gaussian(), 1);
    EXPECT_EQ(filter.radiusX(), 12.0f);
    EXPECT_EQ(filter.radiusY(), 6.0f);
    fx::PixelBufferPtr expected = picture->clone();
    vref::blur(*expected, expected->bounds, vref::BlurSettings{true, 12.0f, 6.0f, 0}, 1);
    EXPECT_EQ(difference(*out, *expected), "");
    // Switching back keeps the tripled radii until the next setRadius.
    filter.setGaussian(0);
    EXPECT_EQ(filter.radiusX(), 12.0f);
}

TEST(BlurFilter, GaussianPassRadiusIsClampedToTheRectangle) {
    fx::PixelBufferPtr picture = vblur::randomPicture(30, 30, 1, 1, 6);
    fx::PixelBufferPtr a = picture->clone(), b = picture->clone();
    fx::BlurFilter wide, exact;
    wide.setGaussian(1);
    wide.setRadius(100.0f, 100.0f);  // stored 300, clamped to 30
    exact.setGaussian(1);
    exact.setRadius(10.0f, 10.0f);  // stored 30
    wide.blur(*a, a->bounds);
    exact.blur(*b, b->bounds);
    EXPECT_EQ(difference(*a, *b), "");
}

TEST(BlurFilter, BandsFollowTheExtentLimits) {
    // A one-pass Gaussian: the caller's band reports every row whose number in the band is not
    // a multiple of 25.
    struct Case {
        int height;
        unsigned threads;
        int calls;
    };
    const Case cases[] = {
        {100, 4, 96},   // one band of 100 rows on the caller
        {120, 4, 115},  // still one band
        {121, 4, 29},   // four bands of 30 rows, the caller's 31
        {121, 1, 116},  // one thread: one band
    };
    for (const Case& c : cases) {
        PoolSize pool(c.threads);
        fx::PixelBufferPtr picture = vblur::randomPicture(8, c.height, 1, 1, 2);
        fx::BlurFilter filter;
        vblur::RecordingCallbacks callbacks;
        filter.setCallbacks(&callbacks);
        filter.setGaussian(1);
        filter.setRadius(1.0f, 0.0f);
        filter.blur(*picture, picture->bounds);
        // With workers, the caller asks again while it waits for them.
        if (c.height > 120 && c.threads > 1)
            EXPECT_GE(callbacks.calls, c.calls) << c.height << " rows, " << c.threads;
        else
            EXPECT_EQ(callbacks.calls, c.calls) << c.height << " rows, " << c.threads << " threads";
    }
}

TEST(BlurFilter, ZeroRadiiRunNoPassAndCallNoCallback) {
    fx::PixelBufferPtr picture = vblur::randomPicture(200, 200, 4, 2, 2);
    fx::PixelBufferPtr out = picture->clone();
    for (int gaussian : {0, 1}) {
        fx::BlurFilter filter;
        vblur::RecordingCallbacks callbacks;
        filter.setCallbacks(&callbacks);
        filter.setGaussian(gaussian);
        filter.setRadius(0.0f, -3.0f);
        filter.blur(*out, out->bounds);
        EXPECT_EQ(callbacks.calls, 0);
        EXPECT_FALSE(filter.cancelled());
    }
    EXPECT_EQ(difference(*out, *picture), "");
}

TEST(BlurFilter, UnsupportedBuffersAndOutsideRectanglesChangeNothing) {
    fx::BlurFilter filter;
    filter.setRadius(5.0f, 5.0f);
    fx::PixelBuffer twoChannels(20, 20, 2, 1);
    std::memset(twoChannels.data, 7, size_t(twoChannels.rowBytes) * 20);
    filter.blur(twoChannels, twoChannels.bounds);
    EXPECT_EQ(twoChannels.scanLine(3)[5], 7);
    fx::PixelBufferPtr picture = vblur::randomPicture(20, 20, 4, 1, 1);
    fx::PixelBufferPtr out = picture->clone();
    filter.blur(*out, fx::Rect{30, 30, 50, 50});
    filter.blur(*out, fx::Rect{5, 5, 5, 10});
    EXPECT_EQ(difference(*out, *picture), "");
    // A rectangle reaching beyond the buffer is clipped to it.
    fx::PixelBufferPtr clipped = picture->clone(), inside = picture->clone();
    filter.blur(*clipped, fx::Rect{-10, 4, 15, 400});
    filter.blur(*inside, fx::Rect{0, 4, 15, 20});
    EXPECT_EQ(difference(*clipped, *inside), "");
}

TEST(BlurFilter, CancellingAtRandomPointsEndsEveryBandAtALineEnd) {
    std::mt19937 rng(42);
    const Setting settings[] = {{false, 6.5f, 9.0f, 1}, {true, 3.3f, 2.0f, 0}};
    for (unsigned threads : {1u, 3u, 4u}) {
        PoolSize pool(threads);
        for (const Setting& s : settings) {
            for (int trial = 0; trial < 6; ++trial) {
                fx::PixelBufferPtr picture =
                    vblur::randomPicture(150, 137, 4, 1 + trial % 2, rng());
                fx::PixelBufferPtr out = picture->clone();
                fx::BlurFilter filter;
                s.apply(filter);
                // Count the calls of an uncancelled run first, then stop somewhere inside it.
                vblur::RecordingCallbacks counter;
                filter.setCallbacks(&counter);
                filter.blur(*out, out->bounds);
                const int stopAfter = 1 + int(rng() % unsigned(counter.calls));
                out = picture->clone();
                vblur::RecordingCallbacks callbacks(stopAfter);
                filter.setCallbacks(&callbacks);
                filter.blur(*out, out->bounds);
                EXPECT_TRUE(filter.cancelled());
                EXPECT_EQ(callbacks.calls, stopAfter);
                EXPECT_EQ(callbacks.foreignCalls, 0);
                EXPECT_EQ(callbacks.badValues, 0);
                EXPECT_EQ(callbacks.backwards, 0);
                // The worker bands stop too, each at the end of a line: every row is as the
                // horizontal pass found or left it, and a stop there leaves the vertical pass
                // undone; a stop in the vertical pass leaves every column so.
                fx::PixelBufferPtr rowsOnly = picture->clone();
                vref::BlurSettings h = s.stored();
                h.radiusY = 0.0f;
                vref::blur(*rowsOnly, rowsOnly->bounds, h, 1);
                fx::PixelBufferPtr both = picture->clone();
                vref::blur(*both, both->bounds, s.stored(), 1);
                const bool inRows = callbacks.lastDone < 50;
                EXPECT_EQ(inRows ? vblur::wholeLines(*out, *picture, *rowsOnly, false)
                                 : vblur::wholeLines(*out, *rowsOnly, *both, true),
                          "")
                    << "threads " << threads << " gaussian " << s.gaussian << " stop " << stopAfter;
            }
        }
    }
}

// A callback that, while the bands run, blurs another picture with the same filter and new
// settings, as a progress callback that processes pending events may do.
class NestingCallbacks : public fx::BlurFilter::Callbacks {
public:
    NestingCallbacks(fx::BlurFilter& f, fx::PixelBuffer& other) : filter(f), other_(other) {}
    bool progress(int, int) override {
        if (nested++ == 3) {
            filter.setCallbacks(nullptr);
            filter.setGaussian(1);
            filter.setRadius(9.0f, 1.0f);
            filter.blur(other_, other_.bounds);
            filter.setCallbacks(this);
        }
        return false;
    }
    fx::BlurFilter& filter;
    int nested = 0;

private:
    fx::PixelBuffer& other_;
};

TEST(BlurFilter, AProgressCallbackMayStartAnotherBlurOnTheSameFilter) {
    PoolSize pool(4);
    for (bool gaussian : {false, true}) {
        fx::PixelBufferPtr picture = vblur::randomPicture(300, 290, 4, 2, 11);
        fx::PixelBufferPtr other = vblur::randomPicture(180, 170, 4, 2, 12);
        fx::PixelBufferPtr otherIn = other->clone();
        const Setting outer{gaussian, 12.0f, 7.0f, 1};
        fx::BlurFilter filter;
        outer.apply(filter);
        NestingCallbacks callbacks(filter, *other);
        filter.setCallbacks(&callbacks);
        fx::PixelBufferPtr out = picture->clone();
        filter.blur(*out, out->bounds);
        EXPECT_GT(callbacks.nested, 3);

        fx::PixelBufferPtr expected = picture->clone();
        vref::blur(*expected, expected->bounds, outer.stored(), 1);
        EXPECT_EQ(difference(*out, *expected), "") << "outer, gaussian " << gaussian;
        fx::PixelBufferPtr expectedOther = otherIn->clone();
        vref::blur(*expectedOther, expectedOther->bounds, vref::BlurSettings{true, 27.0f, 3.0f, 1},
                   1);
        EXPECT_EQ(difference(*other, *expectedOther), "") << "nested, gaussian " << gaussian;
    }
}

class ThrowingCallbacks : public fx::BlurFilter::Callbacks {
public:
    bool progress(int, int) override { throw std::runtime_error("host gone"); }
};

TEST(BlurFilter, AnExceptionInTheCallersBandWaitsForTheOtherBands) {
    PoolSize pool(4);
    fx::PixelBufferPtr picture = vblur::randomPicture(200, 400, 4, 1, 21);
    fx::PixelBufferPtr out = picture->clone();
    fx::BlurFilter filter;
    filter.setGaussian(1);
    filter.setRadius(10.0f, 10.0f);
    ThrowingCallbacks callbacks;
    filter.setCallbacks(&callbacks);
    EXPECT_THROW(filter.blur(*out, out->bounds), std::runtime_error);
    // The worker bands (rows 0 .. 299) are complete: the horizontal pass of those rows.
    fx::PixelBufferPtr expected = picture->clone();
    vref::blur(*expected, fx::Rect{0, 0, 300, 200}, vref::BlurSettings{true, 30.0f, 0.0f, 0}, 1);
    for (int y = 0; y < 300; y += 37)
        EXPECT_EQ(std::memcmp(out->scanLine(y), expected->scanLine(y), 800), 0) << y;
    // The pool is free again.
    filter.setCallbacks(nullptr);
    filter.blur(*out, out->bounds);
    EXPECT_FALSE(filter.cancelled());
}

class SlowJob : public fx::BlurJob {
public:
    SlowJob(fx::PixelBuffer& b, fx::BlurFilter::Callbacks& cb, std::atomic<int>& finished)
        : BlurJob(b, b.bounds, 1.0f, 0, cb), finished_(finished) {}

private:
    bool runBand() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        ++finished_;
        return false;
    }
    std::atomic<int>& finished_;
};

TEST(BlurFilter, AFailureWhileStartingBandsWaitsForTheBandsAlreadyStarted) {
    PoolSize pool(4);
    fx::PixelBuffer buffer(10, 400, 1, 1);
    fx::BlurJobProgress workers;
    fx::BlurFilter::DefaultCallbacks caller;
    std::atomic<int> finished{0};
    int made = 0;
    auto makeJob = [&](const fx::Rect&,
                       fx::BlurFilter::Callbacks& cb) -> std::unique_ptr<fx::BlurJob> {
        if (++made == 3) throw std::bad_alloc();
        return std::make_unique<SlowJob>(buffer, cb, finished);
    };
    EXPECT_THROW(fx::runPass(buffer.bounds, false, 120, caller, workers, makeJob), std::bad_alloc);
    EXPECT_EQ(finished.load(), 2);
    fx::ThreadPool::Lease lease(fx::ThreadPool::instance());
    EXPECT_TRUE(lease.held());
}

TEST(BlurFilter, ProgressSweepsOnceOverBothPasses) {
    PoolSize pool(2);
    fx::PixelBufferPtr picture = vblur::randomPicture(260, 250, 1, 1, 3);
    fx::BlurFilter filter;
    vblur::RecordingCallbacks callbacks;
    filter.setCallbacks(&callbacks);
    filter.setRadius(5.0f, 5.0f);
    filter.blur(*picture, picture->bounds);
    EXPECT_EQ(callbacks.badValues, 0);
    EXPECT_EQ(callbacks.backwards, 0);
    EXPECT_GE(callbacks.lastDone, 90);
}

TEST(BlurFilter, MarginsCoverWhatEachModeReads) {
    EXPECT_EQ(fx::BlurFilter::margin(0.0f, false, 3), 0);
    EXPECT_EQ(fx::BlurFilter::margin(-2.0f, true, 0), 0);
    // Gaussian: the stored (tripled) radius, whatever the iterations.
    EXPECT_EQ(fx::BlurFilter::margin(20.0f, true, 0), 60);
    EXPECT_EQ(fx::BlurFilter::margin(2.5f, true, 5), 8);
    // Box: ceil(half) + 1 per pass, plus one.
    EXPECT_EQ(fx::BlurFilter::margin(20.0f, false, 0), 22);
    EXPECT_EQ(fx::BlurFilter::margin(20.0f, false, 1), 23);
    EXPECT_EQ(fx::BlurFilter::margin(3.0f, false, 2), 10);
    EXPECT_GT(fx::BlurFilter::margin(1e30f, true, 0), 1 << 28);
}

}  // namespace

namespace {

fx::PixelBufferPtr widenTo16ForTest(const fx::PixelBuffer& picture8) {
    fx::PixelBufferPtr wide(
        new fx::PixelBuffer(picture8.width, picture8.height, picture8.channels, 2));
    for (int y = 0; y < picture8.height; ++y)
        for (int i = 0; i < picture8.width * picture8.channels; ++i)
            reinterpret_cast<uint16_t*>(wide->scanLine(y))[i] =
                uint16_t((picture8.scanLine(y)[i] * 32768u + 127u) / 255u);
    return wide;
}

// What blurWide stands for: the 8-bit samples taken to the 16-bit scale (rounded), blurred
// there, each result put through the table.
fx::PixelBufferPtr widenBlurNarrow(const fx::PixelBuffer& picture8, const fx::Rect& rect,
                                   const Setting& s, const uint8_t* table) {
    fx::PixelBufferPtr wide = widenTo16ForTest(picture8);
    fx::BlurFilter filter;
    s.apply(filter);
    filter.blur(*wide, rect);
    fx::PixelBufferPtr out = picture8.clone();
    fx::Rect r = rect;
    r.intersect(picture8.bounds);
    for (int y = r.top; y < r.bottom; ++y)
        for (int i = r.left * picture8.channels; i < r.right * picture8.channels; ++i)
            out->scanLine(y)[i] = table[reinterpret_cast<const uint16_t*>(wide->scanLine(y))[i]];
    return out;
}

// Makes a picture's samples on the 16-bit scale as a row source, and notes any row or column
// it is asked for outside the rectangle.
class WidenedRows final : public fx::BlurFilter::RowSource {
public:
    WidenedRows(const fx::PixelBuffer& picture, const fx::Rect& rect)
        : picture_(picture), rect_(rect) {}
    void row(int y, int x, int n, uint16_t* out) const override {
        if (y < rect_.top || y >= rect_.bottom || x < rect_.left || x + n > rect_.right)
            strayed = true;
        const int c = picture_.channels;
        const uint8_t* in = picture_.scanLine(y) + size_t(x) * c;
        for (int i = 0; i < n * c; ++i) out[i] = uint16_t((in[i] * 32768u + 127u) / 255u);
    }
    mutable std::atomic<bool> strayed{false};

private:
    const fx::PixelBuffer& picture_;
    const fx::Rect rect_;
};

TEST(BlurFilter, WideBlursOfEightBitSamplesMatchWideningBlurringAndNarrowing) {
    // Box and Gaussian, both axes, one axis and none, a window too long for the line.
    const Setting settings[] = {{false, 7.3f, 5.0f, 1}, {false, 10.0f, 0.0f, 0},
                                {false, 0.0f, 3.0f, 2}, {false, 3.0f, 301.0f, 0},
                                {true, 4.7f, 2.0f, 0},  {true, 0.0f, 3.1f, 0},
                                {false, 0.0f, 0.0f, 0}};
    // A table other than the nearest level, as a step after the blur would fold in.
    std::vector<uint8_t> doubled(65536);
    for (int v = 0; v < 65536; ++v) doubled[size_t(v)] = uint8_t(std::min(v / 64, 255));
    const uint8_t* tables[] = {nullptr, doubled.data()};
    uint32_t seed = 500;
    for (const Shape& shape : kShapes) {
        for (int channels : {1, 4}) {
            for (const Setting& s : settings) {
                for (const uint8_t* table : tables) {
                    fx::PixelBufferPtr picture =
                        vblur::randomPicture(shape.width, shape.height, channels, 1, ++seed);
                    const fx::PixelBufferPtr expected = widenBlurNarrow(
                        *picture, shape.rect, s, table ? table : fx::nearestLevels());
                    for (unsigned threads : {1u, 4u}) {
                        PoolSize pool(threads);
                        for (bool portable : {false, true}) {
                            vblur::PortableKernels kernels(portable);
                            fx::BlurFilter filter;
                            s.apply(filter);
                            // In place, 8-bit in and out.
                            fx::PixelBufferPtr inPlace = picture->clone();
                            filter.blurWide(shape.rect, inPlace.get(), nullptr, inPlace.get(),
                                            table);
                            // From a 16-bit picture of the widened samples into another buffer.
                            fx::PixelBufferPtr wide = widenTo16ForTest(*picture);
                            fx::PixelBufferPtr into = picture->clone();
                            filter.blurWide(shape.rect, nullptr, wide.get(), into.get(), table);
                            // Made row by row, into another buffer, the rectangle clipped first.
                            fx::Rect clipped = shape.rect;
                            clipped.intersect(picture->bounds);
                            const WidenedRows rows(*picture, clipped);
                            fx::PixelBufferPtr made = picture->clone();
                            filter.blurWide(shape.rect, rows, *picture, nullptr, made.get(), table);
                            const std::string what =
                                "shape " + std::to_string(shape.width) + " channels " +
                                std::to_string(channels) + " radius " + std::to_string(s.x) + "," +
                                std::to_string(s.y) + " gaussian " + std::to_string(s.gaussian) +
                                (portable ? " portable" : " wide") + " threads " +
                                std::to_string(threads);
                            EXPECT_EQ(difference(*inPlace, *expected), "") << what;
                            EXPECT_EQ(difference(*into, *expected), "") << what;
                            EXPECT_EQ(difference(*made, *expected), "") << what;
                            EXPECT_FALSE(rows.strayed) << what;
                        }
                    }
                }
            }
        }
    }
}

// The conversions between rows and lanes compute what the level tables hold, for every level and
// every 16-bit value, in each layout the passes use, in both builds.
TEST(BlurFilter, LaneMovesMatchTheLevelTablesInEveryLayout) {
    struct Layout {
        int channels;
        ptrdiff_t stride;
    };
    const Layout layouts[] = {{1, 1}, {4, 4}, {1, 32}, {4, 32}};
    const uint16_t* widened = fx::widenedLevels();
    const uint8_t* nearest = fx::nearestLevels();
    for (bool portable : {false, true}) {
        vblur::PortableKernels kernels(portable);
        const fx::blurkernels::LaneMoves& moves = fx::blurkernels::kernels().lanes;
        for (const Layout& l : layouts) {
            const int C = l.channels;
            const std::string what = std::string(portable ? "portable" : "wide") + " channels " +
                                     std::to_string(C) + " stride " + std::to_string(l.stride);
            auto lane = [&](int s) { return size_t(s / C) * size_t(l.stride) + size_t(s % C); };
            // Every 16-bit value, as many as whole pixels take.
            const int n = 65536 / C;
            std::vector<uint32_t> lanes(size_t(n) * size_t(l.stride), 0xdeadbeefu);
            for (int s = 0; s < n * C; ++s) lanes[lane(s)] = uint32_t(s);
            std::vector<uint8_t> narrowed(size_t(n) * size_t(C)), high(narrowed.size()),
                low(narrowed.size());
            moves.narrow(lanes.data(), l.stride, n, C, narrowed.data());
            moves.split(lanes.data(), l.stride, n, C, high.data(), low.data());
            std::vector<uint32_t> joined(lanes.size(), 0xdeadbeefu);
            moves.join(high.data(), low.data(), n, C, l.stride, joined.data());
            for (int s = 0; s < n * C; ++s) {
                ASSERT_EQ(narrowed[size_t(s)], nearest[s]) << what << " value " << s;
                ASSERT_EQ(joined[lane(s)], uint32_t(s)) << what << " value " << s;
            }
            // Every level.
            const int m = 256 / C;
            std::vector<uint8_t> levels(256);
            for (int v = 0; v < 256; ++v) levels[size_t(v)] = uint8_t(v);
            std::vector<uint32_t> widenedLanes(size_t(m) * size_t(l.stride), 0xdeadbeefu);
            moves.widen(levels.data(), m, C, l.stride, widenedLanes.data());
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(widenedLanes[lane(v)], widened[v]) << what << " level " << v;
        }
    }
}

TEST(BlurFilter, AWideBlurMayKeepItsResultsOnTheSixteenBitScale) {
    PoolSize pool(3);
    fx::PixelBufferPtr picture = vblur::randomPicture(131, 127, 1, 1, 77);
    fx::PixelBufferPtr expected = widenTo16ForTest(*picture);
    const Setting s{false, 9.5f, 4.0f, 1};
    fx::BlurFilter filter;
    s.apply(filter);
    filter.blur(*expected, fx::Rect{3, 5, 124, 126});
    fx::PixelBufferPtr out(new fx::PixelBuffer(131, 127, 1, 2));
    out->copyPixels(*expected);  // outside the rectangle the buffer is not written
    filter.blurWide(fx::Rect{3, 5, 124, 126}, picture.get(), out.get(), nullptr);
    EXPECT_EQ(difference(*out, *expected), "");
}

TEST(BlurFilter, AWideBlurOfARowSourceMayKeepItsResultsOnTheSixteenBitScale) {
    PoolSize pool(3);
    fx::PixelBufferPtr picture = vblur::randomPicture(131, 127, 4, 1, 78);
    // Lines of three pixels are too short for a window: that pass carries the samples over.
    for (const fx::Rect& rect :
         {fx::Rect{3, 5, 124, 126}, fx::Rect{3, 5, 124, 8}, fx::Rect{3, 5, 6, 126}}) {
        for (const Setting& s : {Setting{false, 9.5f, 4.0f, 1}, Setting{true, 0.0f, 2.5f, 0}}) {
            fx::PixelBufferPtr expected = widenTo16ForTest(*picture);
            fx::BlurFilter filter;
            s.apply(filter);
            filter.blur(*expected, rect);
            // Outside the rectangle the buffer is not written; inside it starts blank.
            fx::PixelBufferPtr out(new fx::PixelBuffer(131, 127, 4, 2));
            out->copyPixels(*expected);
            for (int y = rect.top; y < rect.bottom; ++y)
                std::fill_n(reinterpret_cast<uint16_t*>(out->pixelAddress(rect.left, y)),
                            rect.width() * 4, uint16_t(0));
            const WidenedRows rows(*picture, rect);
            filter.blurWide(rect, rows, *picture, out.get(), nullptr);
            EXPECT_EQ(difference(*out, *expected), "") << rect.width() << " " << s.gaussian;
            EXPECT_FALSE(rows.strayed);
        }
    }
}

// A worker band that polls its callbacks between short naps, a line at a time, until it has
// done `lines` of them or is asked to stop.
class NappingJob : public fx::BlurJob {
public:
    NappingJob(fx::PixelBuffer& b, fx::BlurFilter::Callbacks& cb, int lines, std::atomic<int>& done)
        : BlurJob(b, b.bounds, 1.0f, 0, cb), lines_(lines), done_(done) {}

private:
    bool runBand() override {
        for (int i = 0; i < lines_; ++i) {
            if (callbacks_->progress(i, lines_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++done_;
        }
        return false;
    }
    int lines_;
    std::atomic<int>& done_;
};

class StopAtOnce : public fx::BlurFilter::Callbacks {
public:
    bool progress(int, int) override {
        ++calls;
        return true;
    }
    int calls = 0;
};

TEST(BlurFilter, AStopAskedWhileTheCallerWaitsStopsTheWorkersBands) {
    PoolSize pool(3);
    fx::PixelBuffer buffer(10, 400, 1, 1);
    fx::BlurJobProgress workers;
    StopAtOnce caller;
    std::atomic<int> workerLines{0};
    int made = 0;
    // The caller's band (the last) has nothing to do; the workers' would take seconds.
    auto makeJob = [&](const fx::Rect&,
                       fx::BlurFilter::Callbacks& cb) -> std::unique_ptr<fx::BlurJob> {
        return std::make_unique<NappingJob>(buffer, cb, ++made == 3 ? 0 : 1000, workerLines);
    };
    EXPECT_TRUE(fx::runPass(buffer.bounds, false, 120, caller, workers, makeJob));
    EXPECT_GE(caller.calls, 1);  // asked while it waited
    EXPECT_LT(workerLines.load(), 2000);
}

}  // namespace
