// The pixel moves behind the channel-ports suite.

#include <gtest/gtest.h>

#include <cstring>

#include "filterhost/channelPorts.h"

namespace fh = filterhost;

namespace {

// Holds a row-major grid of samples, addressed as y * width + x, along with a PlaneView over it.
// The view's sample pointer is set only after the vector has its final size and contents, and the
// vector is never resized afterwards.
struct Plane {
    std::vector<uint16_t> samples;
    fh::PlaneView view;
    // Fills each sample from value(x, y). For example, a 50 x 40 plane calls it 2000 times, and
    // (3, 2) lands at index 2 * 50 + 3 = 103.
    Plane(int w, int h, int depth, uint16_t (*value)(int, int))
        : samples(size_t(w) * size_t(h)), view{nullptr, w, h, depth} {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) samples[size_t(y * w + x)] = value(x, y);
        // The vector was already sized in the initializer list, so data() now points at storage
        // that stays put for the Plane's lifetime.
        view.samples = samples.data();
    }
    uint16_t at(int x, int y) const { return samples[size_t(y * view.width + x)]; }
};

// An interleaved 4-channel buffer; channel c of it as a pixel memory description.
struct Band {
    int width, height, bytes;
    std::vector<uint8_t> data;
    // Four interleaved channels of `bytes` bytes each, all set to 0xAB. Any byte still 0xAB (or
    // 0xABAB for two bytes) after a call shows it was never written.
    Band(int w, int h, int b) : width(w), height(h), bytes(b), data(size_t(w * h * 4 * b), 0xAB) {}
    // Describes channel c with sizes in bits. The row step is width * 4 channels * bytes * 8 and
    // the column step is 4 channels * bytes * 8. For example, width 20 with 2 bytes gives 1280
    // bits (160 bytes) per row and 64 bits (8 bytes) per column, starting c * 2 bytes in.
    PAPixelMemory channel(int c) {
        return {data.data() + c * bytes, int64_t(width) * 4 * bytes * 8, 32 * int64_t(bytes), 0,
                8 * bytes};
    }
    // Finds the byte offset ((y * width + x) * 4 + c) * bytes. Two-byte samples are copied out
    // with memcpy in host byte order, which avoids an unaligned uint16_t read.
    int sample(int x, int y, int c) const {
        const uint8_t* p = &data[size_t(((y * width + x) * 4 + c) * bytes)];
        if (bytes == 1) return *p;
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
};

// The modulus 32769 keeps every value in 0..32768, so 16-bit planes here never go past the 32768
// that the depth tests treat as full scale.
uint16_t pattern16(int x, int y) {
    return uint16_t((x * 97 + y * 31) % 32769);
}

}  // namespace

TEST(ChannelPorts, ReadsARectangleIntoOneChannelOfABand) {
    Plane plane(50, 40, 16, pattern16);
    Band band(20, 10, 2);
    PAPixelMemory m = band.channel(2);
    // The rectangle is {top 5, left 7, bottom 15, right 27}, which is 10 rows by 20 columns and
    // exactly fills the 20 x 10 band, so band (x, y) should hold plane (x + 7, y + 5).
    ASSERT_EQ(fh::readPlane(plane.view, PARect{5, 7, 15, 27}, m), PA_NO_ERROR);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(band.sample(x, y, 2), plane.at(x + 7, y + 5));
            ASSERT_EQ(band.sample(x, y, 1), 0xABAB);  // the other channels are not touched
        }
}

TEST(ChannelPorts, RefusesWhatItCannotServe) {
    Plane plane(50, 40, 8, [](int, int) { return uint16_t(1); });
    Band band(10, 10, 1);
    PAPixelMemory good = band.channel(0);
    PAPixelMemory wrongDepth = good;
    wrongDepth.depth = 16;
    PAPixelMemory noData = good;
    noData.data = nullptr;
    PAPixelMemory oddBits = good;
    oddBits.columnBits = 12;
    struct Case {
        const char* what;
        PARect rect;
        PAPixelMemory memory;
    };
    // The cases run past the bottom (45 > 40 rows), start left of column 0, have bottom above top,
    // ask for 16 bits from an 8-bit plane, give no memory, and use a 12-bit column step that
    // cannot address whole bytes.
    const Case cases[] = {
        {"below the picture", {35, 0, 45, 10}, good},
        {"left of the picture", {0, -1, 10, 9}, good},
        {"inverted", {10, 0, 5, 10}, good},
        {"another depth", {0, 0, 10, 10}, wrongDepth},
        {"no memory", {0, 0, 10, 10}, noData},
        {"samples not on bytes", {0, 0, 10, 10}, oddBits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fh::readPlane(plane.view, c.rect, c.memory), PA_ERR_BAD_PARAMETER);
        int64_t over = 0;
        // writePlane must refuse the same inputs. The overflow counter is passed so that only the
        // rectangle and memory checks are exercised.
        EXPECT_EQ(fh::writePlane(plane.view, c.rect, c.memory, &over), PA_ERR_BAD_PARAMETER);
    }
    // Top equals bottom, so no rows are copied; the call succeeds and the first byte keeps its
    // 0xAB fill.
    EXPECT_EQ(fh::readPlane(plane.view, PARect{3, 3, 3, 9}, good), PA_NO_ERROR);  // empty
    EXPECT_EQ(band.sample(0, 0, 0), 0xAB);
}

TEST(ChannelPorts, ScaledReadOfTheSameSizeAndDepthIsExact) {
    Plane plane(64, 48, 16, pattern16);
    Band direct(64, 48, 2), scaled(64, 48, 2);
    PAPixelMemory a = direct.channel(0), b = scaled.channel(0);
    fh::readPlane(plane.view, PARect{0, 0, 48, 64}, a);
    // With equal source and destination rectangles and equal depth, the scaled path must produce
    // the same bytes as the plain read, with no rounding drift.
    fh::readPlaneScaled(plane.view, PARect{0, 0, 48, 64}, PARect{0, 0, 48, 64}, b);
    EXPECT_EQ(direct.data, scaled.data);
}

TEST(ChannelPorts, ScaledReadAveragesTheCoveredPixels) {
    // 1000 x 800 into 100 x 80: every output pixel is the mean of a 10 x 10 block.
    Plane plane(1000, 800, 8, [](int x, int y) { return uint16_t((x + 3 * y) % 256); });
    Band band(100, 80, 1);
    PAPixelMemory m = band.channel(3);
    ASSERT_EQ(fh::readPlaneScaled(plane.view, PARect{0, 0, 800, 1000}, PARect{0, 0, 80, 100}, m),
              PA_NO_ERROR);
    for (int y : {0, 17, 79})
        for (int x : {0, 42, 99}) {
            int sum = 0;
            for (int j = 0; j < 10; ++j)
                for (int i = 0; i < 10; ++i) sum += plane.at(x * 10 + i, y * 10 + j);
            // The rounded mean of the 100 covered samples: adding 50 before dividing by 100 rounds
            // halves up. Only nine spread-out pixels are checked, the corners among them.
            EXPECT_EQ(band.sample(x, y, 3), (sum + 50) / 100) << x << "," << y;
        }
}

TEST(ChannelPorts, ScaledReadConvertsTheDepth) {
    Plane wide(4, 1, 16, [](int x, int) {
        return std::array<uint16_t, 4>{0, 128, 16384, 32768}[size_t(x)];
    });
    Band to8(4, 1, 1);
    PAPixelMemory m8 = to8.channel(0);
    // Going from 16 to 8 bits maps 0..32768 onto 0..255. For example, 16384 * 255 / 32768 = 127.5
    // rounds to 128, and 32768 becomes 255.
    fh::readPlaneScaled(wide.view, PARect{0, 0, 1, 4}, PARect{0, 0, 1, 4}, m8);
    EXPECT_EQ(to8.sample(0, 0, 0), 0);
    EXPECT_EQ(to8.sample(1, 0, 0), 1);  // 128 x 255 / 32768 = 0.996
    EXPECT_EQ(to8.sample(2, 0, 0), 128);
    EXPECT_EQ(to8.sample(3, 0, 0), 255);

    // Enlarging an 8-bit plane into 16 bits repeats the nearest pixel.
    Plane narrow(2, 1, 8, [](int x, int) { return uint16_t(x ? 255 : 51); });
    Band to16(4, 2, 2);
    PAPixelMemory m16 = to16.channel(1);
    // A 2 x 1 source fills a 4 x 2 destination, so each source pixel covers a 2 x 2 block: x =
    // 0..1 comes from 51 and x = 2..3 from 255 (255 becomes 32768).
    fh::readPlaneScaled(narrow.view, PARect{0, 0, 1, 2}, PARect{0, 0, 2, 4}, m16);
    EXPECT_EQ(to16.sample(0, 1, 1), 6554);  // 51 x 32768 / 255, rounded
    EXPECT_EQ(to16.sample(1, 0, 1), 6554);
    EXPECT_EQ(to16.sample(2, 1, 1), 32768);
}

TEST(ChannelPorts, WriteStoresAndCountsSamplesBeyondFullScale) {
    Plane plane(8, 4, 16, [](int, int) { return uint16_t(7); });
    Band band(3, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Channel 0 gets 1000 * x + y, except (2, 1), which gets 40000, above the 16-bit full
            // scale of 32768.
            uint16_t v = uint16_t(x == 2 && y == 1 ? 40000 : 1000 * x + y);
            std::memcpy(&band.data[size_t((y * 3 + x) * 4 * 2)], &v, 2);
        }
    int64_t over = 0;
    PAPixelMemory m = band.channel(0);
    // The rectangle {top 1, left 4, bottom 3, right 7} maps band (x, y) to plane (x + 4, y + 1).
    // So plane (5, 1) comes from band (1, 0) = 1000, and plane (6, 2) from band (2, 1), whose
    // 40000 is clamped to 32768.
    ASSERT_EQ(fh::writePlane(plane.view, PARect{1, 4, 3, 7}, m, &over), PA_NO_ERROR);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(plane.at(5, 1), 1000);
    EXPECT_EQ(plane.at(6, 2), 32768);
    EXPECT_EQ(plane.at(3, 1), 7);  // outside the rectangle
}

TEST(ChannelPorts, RowsMayRunBottomUp) {
    Plane plane(5, 3, 8, [](int x, int y) { return uint16_t(10 * y + x); });
    std::vector<uint8_t> memory(15);
    // The last row first: start at the last row, step back one row at a time.
    PAPixelMemory m{memory.data() + 10, -5 * 8, 8, 0, 8};
    ASSERT_EQ(fh::readPlane(plane.view, PARect{0, 0, 3, 5}, m), PA_NO_ERROR);
    EXPECT_EQ(memory[0], 20);
    EXPECT_EQ(memory[14], 4);
}
