/*
 * Adapts a PhotoshopSource to Image. The image takes its name and size from the source with a bit
 * depth of 8. Each reader asks the source for an 8-bit picture of the whole layer at the buffer's
 * size and copies it row by row.
 */
#include "host/photoshopImage.h"

#include <algorithm>
#include <cstring>

#include "fx/pixelBuffer.h"
#include "host/photoshopSource.h"

PhotoshopImage::PhotoshopImage(PhotoshopSource& source) : source_(source) {
    name = source.name();
    width = source.size().width();
    height = source.size().height();
    bitDepth = 8;
}

Image::Reader* PhotoshopImage::createReader() {
    return new PhotoshopReader(source_);
}

bool PhotoshopReader::read(fx::PixelBuffer& buffer, Image::ProgressHandler*) {
    if (!buffer.data || buffer.channels != 4 || buffer.bytesPerChannel != 1) return false;
    const QSize whole = source_.size();
    const QImage picture = source_.image(fx::Rect{0, 0, whole.height(), whole.width()},
                                         QSize(buffer.width, buffer.height), 1.0f);
    if (picture.isNull()) return false;
    // Copying the shorter of the two row lengths overruns neither the buffer nor the picture.
    const size_t rowBytes =
        std::min<size_t>(buffer.pixelRowBytes(), size_t(picture.bytesPerLine()));
    for (int y = 0; y < buffer.height; ++y)
        std::memcpy(buffer.scanLine(y), picture.constScanLine(y), rowBytes);
    return true;
}
