/*
 * Default picture-source behaviour: an 8-bit four-channel read through image(), a unit scale, and
 * the whole picture as the filter area.
 */
#include "pellux/imageSource.h"

#include <cstring>

ImageSource::ImageSource(QObject* parent) : QObject(parent) {}

bool ImageSource::read(fx::PixelBuffer* buffer, const fx::Rect& region, float scale) {
    if (!buffer || !buffer->data || buffer->channels != 4 || buffer->bytesPerChannel != 1)
        return false;
    QImage picture = image(region, QSize(buffer->width, buffer->height), scale);
    if (picture.isNull() || picture.width() != buffer->width || picture.height() != buffer->height)
        return false;
    // 32-bit ARGB lies in memory as blue, green, red, alpha, the buffer's order.
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    // Copied row by row, each row taking only its pixel bytes, since the buffer's and the image's
    // row strides may differ.
    const size_t rowBytes = buffer->pixelRowBytes();
    for (int y = 0; y < buffer->height; ++y)
        std::memcpy(buffer->scanLine(y), picture.constScanLine(y), rowBytes);
    return true;
}

std::pair<double, double> ImageSource::scale() const {
    return {1.0, 1.0};
}

fx::Rect ImageSource::filterArea() const {
    const QSize whole = size();
    // Fields are top, left, bottom, right: a 640x480 source gives {0, 0, 480, 640}.
    return fx::Rect{0, 0, whole.height(), whole.width()};
}

void ImageSource::invalidate() {
    emit changed();
}
