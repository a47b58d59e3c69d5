#pragma once

namespace fx {

class PixelBuffer;

// Row access to an image for the resampler. Pixels are copied in the buffer's own layout
// (blue, green, red, alpha; 16-bit channels 0..32768). The wrapped buffer is borrowed, not owned.
class ImageBuffer {
public:
    explicit ImageBuffer(PixelBuffer* buffer) : buffer_(buffer) {}
    virtual ~ImageBuffer() = default;

    virtual int channels() const = 0;
    virtual int bytesPerChannel() const = 0;
    virtual void getSize(int& width, int& height) const = 0;
    // Copies count pixels starting at (column, row) into pixels; false when refused.
    virtual bool readRow(int row, int column, int count, void* pixels) const = 0;
    // Copies count pixels from pixels into the image starting at (column, row).
    virtual bool writeRow(int row, int column, int count, const void* pixels) = 0;

protected:
    PixelBuffer* buffer_;
};

}  // namespace fx
