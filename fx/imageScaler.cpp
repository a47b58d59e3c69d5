/*
 * Resamples one whole pixel buffer into another of a different size, or copies it when the sizes
 * match. scale checks the formats, wraps the source in a read-only adaptor and the destination in
 * a write-only one, and hands both to zoomImage with one kernel per axis. Both adaptors share
 * BufferAccess, whose span bounds-checks every row request against the wrapped buffer before any
 * bytes move.
 */
#include "fx/imageScaler.h"

#include <cstring>
#include <stdexcept>

#include "fx/pixelBuffer.h"
#include "fx/resampleKernels.h"
#include "fx/zoom.h"

namespace fx {

namespace {

// The kernel of one axis: quality 5 smooths with the cubic also where the size does not change.
const ResampleKernel* kernelFor(int quality, int sourceSize, int destinationSize) {
    switch (quality) {
        case 0:
        case 4:
            return findResampleKernel("point");
        case 1:
            return findResampleKernel("triangle");
        case 2:
        case 3:
            return findResampleKernel("cubic");
        default:
            // Only quality 5 reaches here from scale, which refuses anything outside 0..5:
            // shrinking 800 to 400 picks triangle, while growing or keeping 400 picks cubic.
            return findResampleKernel(destinationSize < sourceSize ? "triangle" : "cubic");
    }
}

bool supportedFormat(const PixelBuffer& b) {
    return (b.channels == 1 || b.channels == 4) &&
           (b.bytesPerChannel == 1 || b.bytesPerChannel == 2);
}

}  // namespace

int ImageScaler::BufferAccess::channels() const {
    return buffer_->channels;
}

int ImageScaler::BufferAccess::bytesPerChannel() const {
    return buffer_->bytesPerChannel;
}

void ImageScaler::BufferAccess::getSize(int& width, int& height) const {
    width = buffer_->width;
    height = buffer_->height;
}

unsigned char* ImageScaler::BufferAccess::span(int row, int column, int count) const {
    const PixelBuffer& b = *buffer_;
    // The sum is taken in 64 bits so that a huge count cannot wrap past the width check: column 10
    // with count 5 on a 12-pixel row is refused, as is any request on a buffer without pixels.
    if (!b.origin || row < 0 || row >= b.height || column < 0 || count < 0 ||
        int64_t(column) + count > b.width)
        return nullptr;
    return b.pixelAddress(column, row);
}

ImageScaler::ImageReadInterface::ImageReadInterface(const PixelBuffer& buffer)
    : BufferAccess(const_cast<PixelBuffer*>(&buffer)) {}

bool ImageScaler::ImageReadInterface::readRow(int row, int column, int count, void* pixels) const {
    const unsigned char* p = span(row, column, count);
    if (!p) return false;
    // Bytes move unchanged in the buffer's own pixel layout, count times bytesPerPixel of them.
    std::memcpy(pixels, p, size_t(count) * size_t(buffer_->bytesPerPixel));
    return true;
}

bool ImageScaler::ImageReadInterface::writeRow(int, int, int, const void*) {
    return false;
}

ImageScaler::ImageWriteInterface::ImageWriteInterface(PixelBuffer& buffer)
    : BufferAccess(&buffer) {}

bool ImageScaler::ImageWriteInterface::readRow(int, int, int, void*) const {
    return false;
}

bool ImageScaler::ImageWriteInterface::writeRow(int row, int column, int count,
                                                const void* pixels) {
    unsigned char* p = span(row, column, count);
    if (!p) return false;
    std::memcpy(p, pixels, size_t(count) * size_t(buffer_->bytesPerPixel));
    return true;
}

void ImageScaler::scale(const PixelBuffer& source, PixelBuffer& destination, int quality) {
    if (!source.sameFormat(destination))
        throw std::invalid_argument("image scaler: the two pictures differ in pixel format");
    // The format test comes before the size test, so buffers of equal size but different formats
    // still throw; the quality and format checks come after the copy, so equal sizes copy even
    // with quality 9 or 3 channels.
    if (source.width == destination.width && source.height == destination.height) {
        destination.copyPixels(source);
        return;
    }
    if (quality < 0 || quality > 5) throw std::invalid_argument("image scaler: unknown quality");
    if (!supportedFormat(source))
        throw std::invalid_argument("image scaler: only 1 or 4 channels of 8 or 16 bits resample");
    // The windows name the last column and row, width - 1 and height - 1, so a 640-wide source
    // ends at column 639.
    ZoomWindow from{0, 0, source.width - 1, source.height - 1, 0, 0};
    ZoomWindow to{0, 0, destination.width - 1, destination.height - 1, 0, 0};
    ImageReadInterface reader(source);
    ImageWriteInterface writer(destination);
    zoomImage(reader, from, writer, to, kernelFor(quality, source.width, destination.width),
              kernelFor(quality, source.height, destination.height));
}

}  // namespace fx
