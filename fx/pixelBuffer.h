#pragma once

#include <cstddef>
#include <cstdint>

#include "fx/rect.h"

class QSize;

namespace fx {

// One 16-bit pixel in memory order blue, green, red, alpha (full scale 0x8000).
struct Pixel16 {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;
};

class PixelBufferPtr;

// While one lives, the blocks of 128 KB and more that buffers give back are kept (up to 1 GB) and
// handed out again to the next buffers of about their size, instead of going back to the system
// to be mapped and cleared afresh. A band loop holds one: every band allocates the same work
// buffers again, and on a fast effect the first touch of fresh pages costs more than the pixels.
// The kept blocks are freed when the last one ends. A reused block holds what it held before,
// as memory from the heap does.
class BlockReuse {
public:
    BlockReuse();
    ~BlockReuse();
    BlockReuse(const BlockReuse&) = delete;
    BlockReuse& operator=(const BlockReuse&) = delete;

    // The bytes kept now, for all threads.
    static size_t keptBytes();
};

// Work memory of the passes over a picture (a blur's line buffers), from the same blocks as the
// pixel buffers', so that a BlockReuse keeps it too. Throws std::bad_alloc when none is left;
// freeWork takes the size that was asked for.
void* allocateWork(size_t bytes);
void freeWork(void* block, size_t bytes) noexcept;

// The one image record of the system. Channels are ordered blue, green, red, alpha; 16-bit and
// float samples run 0..32768. Rows may run top-down (stride > 0) or bottom-up (stride < 0).
// Byte sizes and offsets are 64-bit so that very large pictures cannot overflow them.
class PixelBuffer {
public:
    PixelBuffer(int width, int height, int channels, int bytesPerChannel, ptrdiff_t stride = 0,
                void* data = nullptr);
    PixelBuffer(const QSize& size, int channels, int bytesPerChannel);
    ~PixelBuffer();

    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    void setup(int width, int height, int channels, int bytesPerChannel, ptrdiff_t stride,
               void* data);

    uint8_t* scanLine(int y) const { return origin + ptrdiff_t(y) * stride; }
    uint8_t* pixelAddress(int x, int y) const { return scanLine(y) + ptrdiff_t(x) * bytesPerPixel; }
    // Bytes of one row that hold pixels (without any padding at the row's end).
    size_t pixelRowBytes() const { return size_t(width) * size_t(bytesPerPixel); }
    bool sameFormat(const PixelBuffer& o) const {
        return channels == o.channels && bytesPerChannel == o.bytesPerChannel;
    }

    void copyPixels(const PixelBuffer& src);
    PixelBufferPtr clone() const;
    void copyRect(const PixelBuffer& src, const Rect& rect);
    void blit(const PixelBuffer& src, const Rect& srcRect, const Point& dstPoint);
    // Every byte of every pixel set to byte (not the padding after a row: a buffer may be a view
    // into a wider one), in row bands on the worker pool.
    void clear(uint8_t byte = 0);
    void clearOutside(const Rect& rect);
    void copyCentered(const PixelBuffer& src);
    void copyOutside(const PixelBuffer& src, const Rect& inner, const Rect& outer);
    void fill8(uint32_t pixel);
    void fill16(const Pixel16& pixel);

    uint8_t* data = nullptr;
    uint8_t* origin = nullptr;
    int32_t refCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t bytesPerChannel = 0;
    int32_t bytesPerPixel = 0;
    ptrdiff_t rowBytes = 0;
    ptrdiff_t stride = 0;
    bool hasAlpha = false;
    bool ownsData = false;
    Rect bounds;

private:
    void allocate();
    void fillFromFirstRow();
};

// Intrusive, non-atomic handle: holding it counts one reference.
class PixelBufferPtr {
public:
    PixelBufferPtr() = default;
    PixelBufferPtr(PixelBuffer* p) : p_(p) { retain(); }
    PixelBufferPtr(const PixelBufferPtr& o) : p_(o.p_) { retain(); }
    PixelBufferPtr(PixelBufferPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~PixelBufferPtr() { release(); }

    PixelBufferPtr& operator=(const PixelBufferPtr& o) { return assign(o.p_); }
    PixelBufferPtr& operator=(PixelBuffer* p) { return assign(p); }
    PixelBufferPtr& operator=(PixelBufferPtr&& o) noexcept {
        if (this != &o) {
            release();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }

    PixelBuffer* get() const { return p_; }
    PixelBuffer* operator->() const { return p_; }
    PixelBuffer& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const PixelBufferPtr& o) const { return p_ == o.p_; }

private:
    PixelBufferPtr& assign(PixelBuffer* p) {
        if (p != p_) {
            if (p) ++p->refCount;
            release();
            p_ = p;
        }
        return *this;
    }
    void retain() {
        if (p_) ++p_->refCount;
    }
    void release() {
        if (p_ && --p_->refCount == 0) delete p_;
        p_ = nullptr;
    }

    PixelBuffer* p_ = nullptr;
};

}  // namespace fx
