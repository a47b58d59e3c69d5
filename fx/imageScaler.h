#pragma once

#include "fx/imageBuffer.h"

namespace fx {

class PixelBuffer;

// Resamples a whole picture into another of a different size. Quality picks the filter per axis:
// 0 and 4 point sampling, 1 triangle, 2 and 3 cubic B-spline, 5 triangle along an axis that
// shrinks and cubic along one that grows or keeps its size.
class ImageScaler {
    // Row spans of a pixel buffer, with the format and size queries both adaptors share. Spans
    // outside the buffer are refused rather than copied.
    class BufferAccess : public ImageBuffer {
    public:
        using ImageBuffer::ImageBuffer;
        int channels() const override;
        int bytesPerChannel() const override;
        void getSize(int& width, int& height) const override;

    protected:
        unsigned char* span(int row, int column, int count) const;
    };

public:
    // The source side of a scale: reads, refuses writes.
    class ImageReadInterface : public BufferAccess {
    public:
        explicit ImageReadInterface(const PixelBuffer& buffer);
        bool readRow(int row, int column, int count, void* pixels) const override;
        bool writeRow(int row, int column, int count, const void* pixels) override;
    };

    // The destination side of a scale: writes, refuses reads.
    class ImageWriteInterface : public BufferAccess {
    public:
        explicit ImageWriteInterface(PixelBuffer& buffer);
        bool readRow(int row, int column, int count, void* pixels) const override;
        bool writeRow(int row, int column, int count, const void* pixels) override;
    };

    ImageScaler() = default;

    // Fills the whole destination from the whole source, which must have the same pixel format.
    // Equal sizes copy the pixels whatever the quality; anything else resamples 1 or 4 channels
    // of 1 or 2 bytes. Throws std::invalid_argument for formats that differ, and when resampling
    // is needed, for a quality outside 0..5 or another format.
    void scale(const PixelBuffer& source, PixelBuffer& destination, int quality);
};

}  // namespace fx
