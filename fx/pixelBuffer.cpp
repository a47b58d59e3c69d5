#include "fx/pixelBuffer.h"

#include <QSize>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "fx/rowBands.h"

namespace fx {

namespace {

constexpr size_t kBlockAlignment = 64;
constexpr size_t kHugePage = size_t(2) << 20;
// Blocks kept while a BlockReuse lives: those of 128 KB and more (the C library maps such blocks
// afresh), up to 1 GB in all.
constexpr size_t kLeastKeptBlock = size_t(128) << 10;
constexpr size_t kMostKeptBytes = size_t(1) << 30;

// The blocks given back while a BlockReuse lives, oldest first, and the true size of every block
// of 128 KB and more in use (a block handed out again may be larger than its buffer asked for).
struct BlockStore {
    struct Block {
        void* block;
        size_t size;
    };
    std::mutex mutex;
    int scopes = 0;
    std::vector<Block> kept;
    size_t keptBytes = 0;
    std::unordered_map<void*, size_t> inUse;

    // The smallest kept block that holds size without wasting more than a quarter of it, taken
    // from the store; null when none does.
    void* take(size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        if (scopes == 0 || kept.empty()) return nullptr;
        size_t best = kept.size();
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].size >= size && kept[i].size - size <= kept[i].size / 4 &&
                (best == kept.size() || kept[i].size < kept[best].size))
                best = i;
        if (best == kept.size()) return nullptr;
        const Block b = kept[best];
        kept.erase(kept.begin() + ptrdiff_t(best));
        keptBytes -= b.size;
        inUse[b.block] = b.size;
        return b.block;
    }

    void record(void* block, size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        inUse[block] = size;
    }

    // Keeps a block being given back while a BlockReuse lives; false when it is to be freed.
    bool keep(void* block) {
        std::vector<void*> evicted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto out = inUse.find(block);
            if (out == inUse.end()) return false;
            const size_t size = out->second;
            inUse.erase(out);
            if (inUse.empty()) std::unordered_map<void*, size_t>().swap(inUse);  // its buckets
            if (scopes == 0 || size > kMostKeptBytes) return false;
            kept.push_back(Block{block, size});
            keptBytes += size;
            while (keptBytes > kMostKeptBytes) {
                evicted.push_back(kept.front().block);
                keptBytes -= kept.front().size;
                kept.erase(kept.begin());
            }
        }
        for (void* b : evicted) std::free(b);
        return true;
    }

    void enter() {
        std::lock_guard<std::mutex> lock(mutex);
        ++scopes;
    }

    void leave() {
        std::vector<Block> freed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (--scopes > 0) return;
            freed.swap(kept);
            keptBytes = 0;
        }
        for (const Block& b : freed) std::free(b.block);
    }
};

// Never destroyed, so that buffers freed by other statics at exit or unload still find it. It lies
// in static storage and holds no memory of its own while no large block is in use, so a plug-in
// unloaded after its renders leaves nothing behind.
BlockStore& blockStore() {
    alignas(BlockStore) static unsigned char storage[sizeof(BlockStore)];
    static BlockStore* const store = new (storage) BlockStore;
    return *store;
}

// Blocks of 2 MB and more (a band's or a whole picture's buffers) are laid on 2 MB pages where
// the system offers them. The C library maps such blocks afresh for every allocation and gives
// them back when freed, and a fresh block on small pages costs a page fault for every 4 KB on its
// first touch: for a 100 MB picture tens of thousands, more than a colour effect spends on its
// pixels, and for a band's work buffers about as much as the band's pixels.
void* allocateBlock(size_t size) {
    if (size >= kLeastKeptBlock)
        if (void* block = blockStore().take(size)) return block;
    const bool huge = size >= kHugePage;
    void* block = nullptr;
    // A size of 0 (no channels) still gets a block of its own, as new[] would give.
    if (posix_memalign(&block, huge ? kHugePage : kBlockAlignment, size > 0 ? size : 1) != 0 ||
        !block)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (huge) madvise(block, size & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
    if (size >= kLeastKeptBlock) {
        try {
            blockStore().record(block, size);
        } catch (...) {
            std::free(block);
            throw;
        }
    }
    return block;
}

void freeBlock(void* block, size_t size) {
    if (size < kLeastKeptBlock || !blockStore().keep(block)) std::free(block);
}

}  // namespace

void* allocateWork(size_t bytes) { return allocateBlock(bytes); }

void freeWork(void* block, size_t bytes) noexcept {
    if (block) freeBlock(block, bytes);
}

BlockReuse::BlockReuse() { blockStore().enter(); }

BlockReuse::~BlockReuse() { blockStore().leave(); }

size_t BlockReuse::keptBytes() {
    BlockStore& store = blockStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.keptBytes;
}

PixelBuffer::PixelBuffer(int w, int h, int ch, int bpc, ptrdiff_t strideArg, void* dataArg) {
    setup(w, h, ch, bpc, strideArg, dataArg);
    if (!data && width > 0 && height > 0) allocate();
}

PixelBuffer::PixelBuffer(const QSize& size, int ch, int bpc) {
    setup(size.width(), size.height(), ch, bpc, 0, nullptr);
    if (width > 0 && height > 0) allocate();
}

PixelBuffer::~PixelBuffer() {
    if (data && ownsData) freeBlock(data, size_t(height) * size_t(rowBytes));
}

void PixelBuffer::setup(int w, int h, int ch, int bpc, ptrdiff_t strideArg, void* dataArg) {
    // A negative size is meaningless; it is held as an empty buffer rather than turned into
    // negative row sizes.
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    channels = ch;
    bytesPerChannel = bpc;
    bytesPerPixel = ch * bpc;
    hasAlpha = ch == 2 || ch == 4;
    rowBytes = strideArg != 0 ? (strideArg < 0 ? -strideArg : strideArg)
                              : ptrdiff_t(width) * ptrdiff_t(bytesPerPixel);
    stride = strideArg < 0 ? -rowBytes : rowBytes;
    bounds = Rect{0, 0, height, width};
    origin = nullptr;
    if (dataArg) {
        data = static_cast<uint8_t*>(dataArg);
        ownsData = false;
        origin = stride >= 0 ? data : data + ptrdiff_t(height - 1) * rowBytes;
    } else {
        ownsData = true;
    }
}

void PixelBuffer::allocate() {
    const size_t size = size_t(height) * size_t(rowBytes);
    data = static_cast<uint8_t*>(allocateBlock(size));
    ownsData = true;
    origin = stride >= 0 ? data : data + ptrdiff_t(height - 1) * rowBytes;
}

void PixelBuffer::copyPixels(const PixelBuffer& src) {
    if (&src == this || !data || !src.data) return;
    if (src.width != width || src.height != height || src.bytesPerPixel != bytesPerPixel) return;
    // In row bands: a large copy (and the first touch of a fresh block's pages) is spread over
    // the worker pool.
    if (src.stride == stride) {
        forEachRowBand(bounds, [&](int top, int bottom) {
            const ptrdiff_t first = stride >= 0 ? top : bottom - 1;
            std::memcpy(scanLine(int(first)), src.scanLine(int(first)),
                        size_t(rowBytes) * size_t(bottom - top));
        });
        return;
    }
    const size_t n = size_t(std::min(rowBytes, src.rowBytes));
    forEachRowBand(bounds, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) std::memcpy(scanLine(y), src.scanLine(y), n);
    });
}

PixelBufferPtr PixelBuffer::clone() const {
    PixelBufferPtr copy(new PixelBuffer(width, height, channels, bytesPerChannel,
                                        stride != 0 ? stride : 0, nullptr));
    // The explicit stride keeps the row order and the row length of this buffer.
    copy->copyPixels(*this);
    return copy;
}

void PixelBuffer::copyRect(const PixelBuffer& src, const Rect& rect) {
    if (&src == this) return;
    blit(src, rect, Point{rect.left, rect.top});
}

void PixelBuffer::blit(const PixelBuffer& src, const Rect& srcRect, const Point& dstPoint) {
    if (&src == this || src.bytesPerPixel != bytesPerPixel || !data || !src.data) return;
    // Callers pass rectangles inside both buffers; anything outside is cut off rather than
    // written past either block.
    Rect s = srcRect;
    int dx = dstPoint.x, dy = dstPoint.y;
    if (s.left < 0) {
        dx -= s.left;
        s.left = 0;
    }
    if (s.top < 0) {
        dy -= s.top;
        s.top = 0;
    }
    if (dx < 0) {
        s.left -= dx;
        dx = 0;
    }
    if (dy < 0) {
        s.top -= dy;
        dy = 0;
    }
    s.right = std::min({s.right, src.width, s.left + (width - dx)});
    s.bottom = std::min({s.bottom, src.height, s.top + (height - dy)});
    if (s.isEmpty()) return;
    const size_t n = size_t(s.width()) * size_t(bytesPerPixel);
    forEachRowBand(Rect{0, 0, s.height(), s.width()}, [&](int top, int bottom) {
        for (int i = top; i < bottom; ++i)
            std::memcpy(pixelAddress(dx, dy + i), src.pixelAddress(s.left, s.top + i), n);
    });
}

void PixelBuffer::clear(uint8_t byte) {
    if (!data) return;
    const size_t n = pixelRowBytes();
    forEachRowBand(bounds, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) std::memset(scanLine(y), byte, n);
    });
}

void PixelBuffer::clearOutside(const Rect& rectArg) {
    if (!data) return;
    Rect r = rectArg;
    if (!r.intersect(bounds) || r.isEmpty()) r = Rect{0, 0, 0, 0};
    auto clearRows = [&](int from, int to) {
        for (int y = from; y < to; ++y) std::memset(scanLine(y), 0, pixelRowBytes());
    };
    clearRows(0, r.top);
    if (r.left > 0 || r.right < width) {
        for (int y = r.top; y < r.bottom; ++y) {
            uint8_t* row = scanLine(y);
            std::memset(row, 0, size_t(r.left) * size_t(bytesPerPixel));
            std::memset(row + ptrdiff_t(r.right) * bytesPerPixel, 0,
                        size_t(width - r.right) * size_t(bytesPerPixel));
        }
    }
    clearRows(r.bottom, height);
}

void PixelBuffer::copyCentered(const PixelBuffer& src) {
    if (src.width == width && src.height == height) {
        copyPixels(src);
        return;
    }
    auto place = [](int dstSize, int srcSize, int& srcOff, int& dstOff, int& extent) {
        if (dstSize < srcSize) {
            srcOff = (srcSize - dstSize) / 2;
            dstOff = 0;
            extent = dstSize;
        } else {
            srcOff = 0;
            dstOff = (dstSize - srcSize) / 2;
            extent = srcSize;
        }
    };
    int sx, dx, ex, sy, dy, ey;
    place(width, src.width, sx, dx, ex);
    place(height, src.height, sy, dy, ey);
    blit(src, Rect{sy, sx, sy + ey, sx + ex}, Point{dx, dy});
    clearOutside(Rect{dy, dx, dy + ey, dx + ex});
}

void PixelBuffer::copyOutside(const PixelBuffer& src, const Rect& inner, const Rect& outer) {
    if (&src == this || src.bytesPerPixel != bytesPerPixel || !data || !src.data) return;
    const int bpp = bytesPerPixel;
    const int rowPixels = std::min(width, src.width);
    auto validRow = [&](int y) { return y >= 0 && y < height && y < src.height; };
    auto copyRow = [&](int y) {
        if (validRow(y)) std::memcpy(scanLine(y), src.scanLine(y), size_t(rowPixels) * bpp);
    };
    auto copySpan = [&](int y, int x, int count) {
        x = std::max(x, 0);
        count = std::min(count, rowPixels - x);
        if (count > 0 && validRow(y))
            std::memcpy(scanLine(y) + ptrdiff_t(x) * bpp, src.scanLine(y) + ptrdiff_t(x) * bpp,
                        size_t(count) * bpp);
    };
    for (int y = outer.top; y < inner.top; ++y) copyRow(y);
    const int leftWidth = inner.left - outer.left;
    const int rightWidth = outer.right - inner.right;
    if (leftWidth > 0 || rightWidth > 0) {
        for (int y = inner.top; y < inner.bottom; ++y) {
            copySpan(y, 0, leftWidth);
            copySpan(y, inner.right, rightWidth);
        }
    }
    for (int y = inner.bottom; y < outer.bottom; ++y) copyRow(y);
}

void PixelBuffer::fillFromFirstRow() {
    for (int y = 1; y < height; ++y) std::memcpy(scanLine(y), scanLine(0), size_t(rowBytes));
}

void PixelBuffer::fill8(uint32_t pixel) {
    if (!data || channels != 4 || bytesPerChannel != 1) return;
    if (pixel == 0) {
        std::memset(data, 0, size_t(rowBytes) * size_t(height));
        return;
    }
    const uint8_t bytes[4] = {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16),
                              uint8_t(pixel >> 24)};
    uint8_t* row = scanLine(0);
    for (int x = 0; x < width; ++x) std::memcpy(row + ptrdiff_t(x) * 4, bytes, 4);
    fillFromFirstRow();
}

void PixelBuffer::fill16(const Pixel16& pixel) {
    if (!data || channels != 4 || bytesPerChannel != 2) return;
    if (pixel.blue == 0 && pixel.green == 0 && pixel.red == 0 && pixel.alpha == 0) {
        std::memset(data, 0, size_t(rowBytes) * size_t(height));
        return;
    }
    const uint16_t values[4] = {pixel.blue, pixel.green, pixel.red, pixel.alpha};
    uint8_t* row = scanLine(0);
    for (int x = 0; x < width; ++x) std::memcpy(row + ptrdiff_t(x) * 8, values, 8);
    fillFromFirstRow();
}

}  // namespace fx
