/*
 * Exercises PixelBuffer, its Rect, its reference-counted pointer and the BlockReuse scope that
 * keeps freed large blocks. Buffers are often wrapped over test-owned memory with a negative
 * stride for bottom-up rows and extra padding bytes, so each copy, blit, fill and clear is checked
 * to work in picture rows whatever the storage order and to leave padding alone. A parameterised
 * suite repeats those checks over 8-, 16- and 32-bit channels in both row orders. The block-reuse
 * tests need a fx::BlockReuse object alive: while one exists, freed blocks of 128 KB and more are
 * kept and go to the next buffer or work request of about their size.
 */
#include <gtest/gtest.h>

#include <QSize>
#include <cstring>
#include <thread>
#include <vector>

#include "fx/pixelBuffer.h"
#include "tests/support/pictures.h"

using fx::PixelBuffer;
using fx::PixelBufferPtr;
using fx::Rect;
using vtest::sample;

namespace {

struct Format {
    int bytesPerChannel;
    bool bottomUp;
    int padding;  // extra bytes at each row's end
};

// Names each instance from its format, such as 16bit_bottomUp_padded for {2, true, 6}.
std::string formatName(const testing::TestParamInfo<Format>& info) {
    return std::to_string(info.param.bytesPerChannel * 8) +
           (info.param.bottomUp ? "bit_bottomUp" : "bit_topDown") +
           (info.param.padding ? "_padded" : "");
}

// Owns outside memory and a buffer over it, so that row order and padding can be chosen.
struct Wrapped {
    // Declared before buffer, so buffer is destroyed first and never outlives the memory it points
    // into.
    std::vector<uint8_t> memory;
    PixelBufferPtr buffer;
};

// Memory is filled with 0xEE first so padding bytes differ from every sample; samples are (x*7 +
// y*13 + c*3 + seed) % 250, below 250 so they fit in 8 bits, and different seeds make source and
// destination differ.
Wrapped makeBuffer(const Format& f, int w, int h, int seed) {
    const ptrdiff_t rowBytes = ptrdiff_t(w) * 4 * f.bytesPerChannel + f.padding;
    Wrapped out;
    out.memory.assign(size_t(rowBytes) * h, 0xEE);
    // A negative stride stores the last row first in memory.
    out.buffer = new PixelBuffer(w, h, 4, f.bytesPerChannel, f.bottomUp ? -rowBytes : rowBytes,
                                 out.memory.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                vtest::setSample(*out.buffer, x, y, c, (x * 7 + y * 13 + c * 3 + seed) % 250);
    return out;
}

bool pixelIsZero(const PixelBuffer& b, int x, int y) {
    for (int c = 0; c < 4; ++c)
        if (sample(b, x, y, c) != 0) return false;
    return true;
}

class PixelBufferFormats : public testing::TestWithParam<Format> {};

// The destination is unpadded and takes each row order in turn, so rows stored in opposite orders
// must still land at the same y.
TEST_P(PixelBufferFormats, CopyPixelsKeepsRowsWhateverTheRowOrder) {
    const Format f = GetParam();
    for (bool otherBottomUp : {false, true}) {
        Wrapped src = makeBuffer(f, 5, 4, 1);
        Wrapped dst = makeBuffer({f.bytesPerChannel, otherBottomUp, 0}, 5, 4, 99);
        dst.buffer->copyPixels(*src.buffer);
        EXPECT_EQ(vtest::maxDifference(*src.buffer, *dst.buffer), 0)
            << "into bottomUp=" << otherBottomUp;
    }
}

// The clone keeps the source's stride, so a bottom-up or padded source gives a bottom-up or padded
// clone, in new memory it owns.
TEST_P(PixelBufferFormats, CloneHasTheSameRowOrderAndPixelsAndOneReference) {
    Wrapped src = makeBuffer(GetParam(), 6, 3, 2);
    PixelBufferPtr copy = src.buffer->clone();
    EXPECT_EQ(copy->refCount, 1);
    EXPECT_EQ(copy->stride, src.buffer->stride);
    EXPECT_TRUE(copy->ownsData);
    EXPECT_NE(copy->data, src.buffer->data);
    EXPECT_EQ(vtest::maxDifference(*src.buffer, *copy), 0);
}

TEST_P(PixelBufferFormats, BlitAndCopyRectMoveOnlyTheRectangle) {
    const Format f = GetParam();
    Wrapped src = makeBuffer(f, 8, 6, 3);
    Wrapped dst = makeBuffer(f, 8, 6, 50);
    PixelBufferPtr before = dst.buffer->clone();
    // Rect is top, left, bottom, right and Point is x, y: source rows 1..3, columns 2..4 land at
    // columns 4..6, rows 2..4, so destination (x, y) takes source (x - 2, y - 1).
    dst.buffer->blit(*src.buffer, Rect{1, 2, 4, 5}, fx::Point{4, 2});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c) {
                const bool inside = x >= 4 && x < 7 && y >= 2 && y < 5;
                const int expected =
                    inside ? sample(*src.buffer, x - 2, y - 1, c) : sample(*before, x, y, c);
                ASSERT_EQ(sample(*dst.buffer, x, y, c), expected) << x << "," << y << "," << c;
            }

    Wrapped dst2 = makeBuffer(f, 8, 6, 50);
    // copyRect keeps positions; rows 4 and 5, below the rectangle, must keep the destination's
    // pixels.
    dst2.buffer->copyRect(*src.buffer, Rect{1, 2, 4, 5});
    EXPECT_EQ(vtest::maxDifference(*dst2.buffer, *src.buffer, Rect{1, 2, 4, 5}), 0);
    EXPECT_EQ(vtest::maxDifference(*dst2.buffer, *before, Rect{4, 0, 6, 8}), 0);
}

TEST_P(PixelBufferFormats, BlitCutsRectanglesThatReachOutsideEitherBuffer) {
    const Format f = GetParam();
    Wrapped src = makeBuffer(f, 4, 4, 3);
    struct Case {
        Rect srcRect;
        fx::Point dst;
        fx::Point from, to;  // one pixel that must arrive
    };
    // Each case leaves exactly one pixel in range: in the first, source (-2, -2) maps to (1, 1),
    // an offset of 3, so only source (0, 0) reaches the 4 by 4 destination, at (3, 3).
    const Case cases[] = {
        {{-2, -2, 10, 10}, {1, 1}, {0, 0}, {3, 3}},  // source starts before its buffer
        {{1, 1, 3, 3}, {3, 3}, {1, 1}, {3, 3}},      // destination ends past its buffer
        {{0, 0, 3, 4}, {-3, -2}, {3, 2}, {0, 0}},    // destination starts before its buffer
    };
    for (const Case& c : cases) {
        Wrapped dst = makeBuffer(f, 4, 4, 101);
        PixelBufferPtr before = dst.buffer->clone();
        // Only channel 1 is compared; every pixel but the one that arrives must equal the copy
        // taken before.
        dst.buffer->blit(*src.buffer, c.srcRect, c.dst);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool arrives = x == c.to.x && y == c.to.y;
                EXPECT_EQ(
                    sample(*dst.buffer, x, y, 1),
                    arrives ? sample(*src.buffer, c.from.x, c.from.y, 1) : sample(*before, x, y, 1))
                    << x << "," << y;
            }
    }
}

TEST_P(PixelBufferFormats, ClearOutsideZeroesExactlyTheOutside) {
    const Format f = GetParam();
    // Rows 1 and 2, columns 2..4 keep their pixels; everything else is zeroed.
    const Rect inner{1, 2, 3, 5};
    Wrapped w = makeBuffer(f, 7, 5, 4);
    PixelBufferPtr before = w.buffer->clone();
    w.buffer->clearOutside(inner);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            if (inner.contains(fx::Point{x, y}))
                EXPECT_EQ(vtest::maxDifference(*w.buffer, *before, Rect{y, x, y + 1, x + 1}), 0);
            else
                EXPECT_TRUE(pixelIsZero(*w.buffer, x, y)) << x << "," << y;
        }
}

TEST_P(PixelBufferFormats, CopyCenteredCropsAndPadsPerAxis) {
    const Format f = GetParam();
    Wrapped src = makeBuffer(f, 10, 10, 5);
    Wrapped dst = makeBuffer(f, 8, 12, 77);
    // Each axis is centred on its own: the 10 columns are cropped to 8 by dropping one on each
    // side, and the 10 rows are padded to 12 with one zero row above and one below.
    dst.buffer->copyCentered(*src.buffer);
    for (int x = 0; x < 8; ++x) {
        EXPECT_TRUE(pixelIsZero(*dst.buffer, x, 0));
        EXPECT_TRUE(pixelIsZero(*dst.buffer, x, 11));
    }
    // The middle 8 columns of the source, one row down.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(sample(*dst.buffer, x, y + 1, c), sample(*src.buffer, x + 1, y, c));
}

TEST_P(PixelBufferFormats, CopyOutsideCopiesTheFrameAroundTheInnerRectangle) {
    const Format f = GetParam();
    Wrapped src = makeBuffer(f, 6, 6, 6);
    Wrapped dst = makeBuffer(f, 6, 6, 60);
    PixelBufferPtr before = dst.buffer->clone();
    // The frame is rows 1..4, columns 0..5, less rows 2..3, columns 1..3; only channel 2 is
    // compared.
    const Rect inner{2, 1, 4, 4}, outer{1, 0, 5, 6};
    dst.buffer->copyOutside(*src.buffer, inner, outer);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const fx::Point p{x, y};
            const bool copied = outer.contains(p) && !inner.contains(p);
            const PixelBuffer& expected = copied ? *src.buffer : *before;
            EXPECT_EQ(sample(*dst.buffer, x, y, 2), sample(expected, x, y, 2)) << x << "," << y;
        }
}

// Eight formats: 8-, 16- and 32-bit channels in both row orders, plus two with padding after each
// row.
INSTANTIATE_TEST_SUITE_P(Formats, PixelBufferFormats,
                         testing::Values(Format{1, false, 0}, Format{1, true, 0},
                                         Format{2, false, 0}, Format{2, true, 0},
                                         Format{4, false, 0}, Format{4, true, 0},
                                         Format{1, false, 3}, Format{2, true, 6}),
                         formatName);

TEST(PixelBuffer, BottomUpOverOutsideMemoryAddressesRowsFromTheLastRow) {
    uint8_t memory[48] = {};
    // With a negative stride rowBytes is its magnitude, origin is the last row at memory + 2 * 16,
    // and scanLine(1) steps back one row to memory + 16; memory passed in is not owned.
    PixelBuffer b(4, 3, 1, 1, -16, memory);
    EXPECT_EQ(b.rowBytes, 16);
    EXPECT_EQ(b.stride, -16);
    EXPECT_EQ(b.origin, memory + 32);
    EXPECT_EQ(b.scanLine(1), memory + 16);
    EXPECT_FALSE(b.ownsData);
    EXPECT_FALSE(b.hasAlpha);
}

TEST(PixelBuffer, EmptySizesAllocateNothing) {
    // Zero or negative width or height gives no block and a null origin from both constructors,
    // while rowBytes stays non-negative.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {4, -3}}) {
        PixelBuffer b(w, h, 4, 1);
        EXPECT_EQ(b.data, nullptr);
        EXPECT_EQ(b.origin, nullptr);
        EXPECT_TRUE(b.ownsData);
        EXPECT_GE(b.rowBytes, 0);
        PixelBuffer q(QSize(w, h), 4, 2);
        EXPECT_EQ(q.data, nullptr);
    }
}

TEST(PixelBuffer, QSizeConstructorIsTopDownAndOwned) {
    // Owned and top-down: 3 pixels of 2 channels of 2 bytes give rowBytes 12, and bounds are {0,
    // 0, 2, 3} for height 2 and width 3.
    PixelBuffer b(QSize(3, 2), 2, 2);
    EXPECT_EQ(b.rowBytes, 12);
    EXPECT_EQ(b.stride, 12);
    EXPECT_EQ(b.origin, b.data);
    EXPECT_TRUE(b.hasAlpha);
    EXPECT_EQ(b.bounds, (Rect{0, 0, 2, 3}));
}

TEST(PixelBuffer, LargeSizesDoNotOverflowOffsets) {
    // 30000 x 30000 16-bit BGRA: the offset of the last row passes 2^32 bytes.
    uint8_t* fake = reinterpret_cast<uint8_t*>(uintptr_t(1) << 40);
    // The fake address is never read; a stride of 0 lets the buffer set rowBytes to 30000 * 4 * 2
    // = 240000, and 29999 such rows come to about 7.2e9 bytes.
    PixelBuffer b(30000, 30000, 4, 2, 0, fake);
    EXPECT_EQ(b.rowBytes, 240000);
    EXPECT_EQ(b.scanLine(29999) - fake, ptrdiff_t(29999) * 240000);
    PixelBuffer up(30000, 30000, 4, 2, -240000, fake);
    EXPECT_EQ(up.origin - fake, ptrdiff_t(29999) * 240000);
}

TEST(PixelBuffer, FillWritesEveryPixelAndZeroClearsPadding) {
    std::vector<uint8_t> memory(3 * 20, 0xAB);
    // Rows are 20 bytes: 16 of pixels and 4 of padding.
    PixelBuffer b8(4, 3, 4, 1, 20, memory.data());
    // The lowest byte of the packed value goes to channel 0 and the highest to channel 3.
    b8.fill8(0x80402010u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(sample(b8, x, y, 0), 0x10);
            EXPECT_EQ(sample(b8, x, y, 3), 0x80);
        }
    // A zero fill clears the padding too, so every byte of memory is checked.
    b8.fill8(0);
    for (uint8_t byte : memory) EXPECT_EQ(byte, 0);

    std::vector<uint8_t> memory16(2 * 40, 0xAB);
    // Rows of 32 pixel bytes and 8 of padding, stored bottom-up.
    PixelBuffer b16(4, 2, 4, 2, -40, memory16.data());
    b16.fill16(fx::Pixel16{1, 2, 3, 0x8000});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(sample(b16, x, y, 0), 1);
            EXPECT_EQ(sample(b16, x, y, 2), 3);
            EXPECT_EQ(sample(b16, x, y, 3), 0x8000);
        }
    b16.fill16(fx::Pixel16{});
    for (uint8_t byte : memory16) EXPECT_EQ(byte, 0);
}

// Large enough to be cleared in bands on several threads; rows top-down and bottom-up. The
// padding after each row is left: a buffer may be a view into a wider picture.
TEST(PixelBuffer, ClearSetsEveryByteOfEveryRow) {
    struct Case {
        int width, height, channels, bytesPerChannel;
        int padding;  // bytes after each row
        bool bottomUp;
        uint8_t byte;
    };
    const Case cases[] = {{300, 400, 4, 1, 16, false, 0},
                          {300, 400, 1, 2, 8, true, 127},
                          {1, 1, 4, 2, 0, false, 9}};
    for (const Case& c : cases) {
        const ptrdiff_t rowBytes = ptrdiff_t(c.width) * c.channels * c.bytesPerChannel + c.padding;
        // 64 bytes past the last row catch any write beyond the buffer.
        std::vector<uint8_t> memory(size_t(rowBytes) * size_t(c.height) + 64, 0xAB);
        PixelBuffer b(c.width, c.height, c.channels, c.bytesPerChannel,
                      c.bottomUp ? -rowBytes : rowBytes, memory.data());
        b.clear(c.byte);
        const size_t pixels = size_t(rowBytes - c.padding);
        for (size_t i = 0; i < memory.size(); ++i) {
            // A byte is a pixel byte when it lies within height rows and before the padding of its
            // row; bottom-up buffers cover the same bytes with their rows in the other order.
            const bool pixel = i < size_t(rowBytes) * size_t(c.height) && i % size_t(rowBytes) < pixels;
            ASSERT_EQ(memory[i], pixel ? c.byte : 0xAB) << c.width << "x" << c.height << " at " << i;
        }
    }
    PixelBuffer empty(0, 0, 4, 1);
    empty.clear();  // no block: nothing to do
}

TEST(PixelBuffer, FillOfAnotherFormatWritesNothing) {
    PixelBuffer grey(4, 4, 1, 1);
    std::memset(grey.data, 7, 16);
    // The buffer has one 8-bit channel, and neither fill writes to it.
    grey.fill8(0xFFFFFFFFu);
    grey.fill16(fx::Pixel16{1, 1, 1, 1});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grey.data[i], 7);
}

TEST(Rect, IntersectTable) {
    struct Case {
        Rect a, b;
        bool result;
        Rect after;
    };
    // A rectangle that meets the other only along its bottom or right edge gives true and an empty
    // result; one met along its top or left edge gives false and stays as it was.
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 10, 10, 20}, true, {0, 10, 10, 10}},  // touching: empty, true
        {{0, 0, 10, 10}, {0, 11, 10, 20}, false, {0, 0, 10, 10}},  // apart: unchanged
        {{0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 0, 10, 10}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false, {0, 0, 10, 10}},
        {{0, 10, 10, 20}, {0, 0, 10, 10}, false, {0, 10, 10, 20}},  // left edge on right: false
        {{2, 3, 8, 9}, {0, 0, 5, 5}, true, {2, 3, 5, 5}},
        {{-5, -5, 5, 5}, {0, 0, 100, 100}, true, {0, 0, 5, 5}},
    };
    for (const Case& c : cases) {
        Rect r = c.a;
        EXPECT_EQ(r.intersect(c.b), c.result);
        EXPECT_EQ(r, c.after);
    }
    // contains takes the top and left edges but not the bottom and right ones.
    EXPECT_TRUE((Rect{0, 0, 2, 2}.contains(fx::Point{1, 1})));
    EXPECT_FALSE((Rect{0, 0, 2, 2}.contains(fx::Point{2, 1})));
}

TEST(PixelBufferPtr, CountsReferencesAndFreesWithTheLast) {
    PixelBuffer* raw = new PixelBuffer(2, 2, 4, 1);
    {
        PixelBufferPtr a(raw);
        EXPECT_EQ(raw->refCount, 1);
        PixelBufferPtr b = a;
        EXPECT_EQ(raw->refCount, 2);
        // Assigning the same buffer, and self-assignment, must leave the count unchanged rather
        // than dropping it and freeing the buffer midway.
        b = a;  // the same buffer: no change
        EXPECT_EQ(raw->refCount, 2);
        a = a;
        EXPECT_EQ(raw->refCount, 2);
        b = nullptr;
        EXPECT_EQ(raw->refCount, 1);
        // Moving hands the reference over without touching the count and leaves the source empty.
        PixelBufferPtr moved(std::move(a));
        EXPECT_EQ(raw->refCount, 1);
        EXPECT_FALSE(a);
    }
    // ASan reports a leak or a double free here if the count is wrong.
}


// Block reuse: a row of 512 8-bit pixels is 2 KB; 64 rows make the 128 KB from which blocks are
// kept, 60 rows a little less.
constexpr int kReuseWidth = 512;

// keep holds the new 4-channel 8-bit buffer, so its block stays in use until keep is reset; the
// returned address lets tests see whether a block was handed on.
uint8_t* blockOfRows(int rows, PixelBufferPtr& keep) {
    keep = new PixelBuffer(kReuseWidth, rows, 4, 1);
    return keep->data;
}

struct ReuseCase {
    const char* name;
    int firstRows;   // the buffer given back
    int secondRows;  // the buffer made next
    bool reused;
};

class BlockReuseCases : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(BlockReuseCases, AGivenBackBlockGoesToTheNextBufferOfAboutItsSize) {
    const ReuseCase& c = GetParam();
    // A block given back is kept only while a BlockReuse object exists.
    const fx::BlockReuse reuse;
    PixelBufferPtr first, second;
    const uint8_t* block = blockOfRows(c.firstRows, first);
    first = nullptr;
    EXPECT_EQ(blockOfRows(c.secondRows, second) == block, c.reused);
    // Every pixel of the reused block is writable: it holds at least what the buffer asked.
    std::memset(second->data, 7, size_t(second->height) * size_t(second->rowBytes));
}

// 1200 rows are about 2.4 MB. A buffer of 1000 rows takes a kept block of 1200, but 1100 of 1600
// is under three quarters and gets a new block, as does any buffer larger than the kept one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BlockReuseCases,
    ::testing::Values(ReuseCase{"TheSameSize", 1200, 1200, true},
                      ReuseCase{"ALittleSmaller", 1200, 1000, true},
                      ReuseCase{"LessThanThreeQuarters", 1600, 1100, false},
                      ReuseCase{"Larger", 1200, 1201, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockReuse, KeptBlocksAreFreedWhenTheLastScopeEnds) {
    // Nothing may be kept from earlier tests, since every scope there has ended.
    EXPECT_EQ(fx::BlockReuse::keptBytes(), 0u);
    {
        PixelBufferPtr b;
        blockOfRows(2000, b);
        b = nullptr;  // no scope: freed at once
        EXPECT_EQ(fx::BlockReuse::keptBytes(), 0u);
    }
    // 2000 rows of 2048 bytes, that is 4,096,000 bytes.
    const size_t bytes = size_t(2000) * kReuseWidth * 4;
    {
        const fx::BlockReuse outer;
        {
            const fx::BlockReuse inner;
            PixelBufferPtr b;
            blockOfRows(60, b);  // below 128 KB the C library's heap serves: not kept
            b = nullptr;
            EXPECT_EQ(fx::BlockReuse::keptBytes(), 0u);
            blockOfRows(2000, b);
            b = nullptr;
            EXPECT_EQ(fx::BlockReuse::keptBytes(), bytes);
        }
        EXPECT_EQ(fx::BlockReuse::keptBytes(), bytes);  // the outer scope still keeps it
    }
    EXPECT_EQ(fx::BlockReuse::keptBytes(), 0u);
}

TEST(BlockReuse, AReusedBlockIsKeptAgainWithItsWholeSize) {
    const fx::BlockReuse reuse;
    PixelBufferPtr a, b, c;
    const uint8_t* block = blockOfRows(1200, a);
    a = nullptr;
    ASSERT_EQ(blockOfRows(1000, b), block);
    b = nullptr;
    // Given back by a buffer of 1000 rows, the block still holds 1200: kept as such, and
    // handed to a buffer of 1200 rows again.
    EXPECT_EQ(fx::BlockReuse::keptBytes(), size_t(1200) * kReuseWidth * 4);
    EXPECT_EQ(blockOfRows(1200, c), block);
    std::memset(c->data, 1, size_t(1200) * kReuseWidth * 4);
}

// A blur's line buffers come from the same blocks: kept by a band loop from one pass to the next.
TEST(BlockReuse, WorkMemoryIsKeptLikeBuffers) {
    // 256 KB, above the 128 KB from which blocks are kept.
    constexpr size_t kBytes = size_t(256) << 10;
    {
        const fx::BlockReuse reuse;
        void* first = fx::allocateWork(kBytes);
        std::memset(first, 3, kBytes);
        fx::freeWork(first, kBytes);
        EXPECT_EQ(fx::BlockReuse::keptBytes(), kBytes);
        void* again = fx::allocateWork(kBytes - 1000);
        EXPECT_EQ(again, first);
        fx::freeWork(again, kBytes - 1000);
        // Kept with its whole size, and handed to a pixel buffer of about that size.
        EXPECT_EQ(fx::BlockReuse::keptBytes(), kBytes);
        PixelBufferPtr b;
        // 128 rows of 2048 bytes make exactly kBytes, so the kept work block goes to this buffer.
        EXPECT_EQ(blockOfRows(int(kBytes / (kReuseWidth * 4)), b), first);
        fx::freeWork(nullptr, kBytes);
    }
    // b is destroyed before reuse, so its block is kept and then freed when the scope ends.
    EXPECT_EQ(fx::BlockReuse::keptBytes(), 0u);
}

TEST(BlockReuse, BuffersMadeAndFreedOnManyThreadsAtOnce) {
    const fx::BlockReuse reuse;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                PixelBufferPtr b;
                uint8_t* data = blockOfRows(1000 + 100 * ((t + i) % 3), b);
                std::memset(data, t, size_t(b->height) * size_t(b->rowBytes));
                EXPECT_EQ(data[b->rowBytes * (b->height - 1)], uint8_t(t));
            }
        });
    for (std::thread& t : threads) t.join();
}

}  // namespace
