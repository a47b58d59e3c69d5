#pragma once

// The run's target layer as the Image from which the thumbnails' proxies are made. Proxies are
// 8-bit whatever the document's depth.

#include "pellux/image.h"

class PhotoshopSource;

class PhotoshopImage : public Image {
public:
    explicit PhotoshopImage(PhotoshopSource& source);
    Reader* createReader() override;

private:
    PhotoshopSource& source_;
};

class PhotoshopReader : public Image::Reader {
public:
    explicit PhotoshopReader(PhotoshopSource& source) : source_(source) {}
    // The whole layer at the buffer's size (4 channels, 8 bits); false without a picture.
    bool read(fx::PixelBuffer& buffer, Image::ProgressHandler* progress) override;

private:
    PhotoshopSource& source_;
};
