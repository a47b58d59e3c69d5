#pragma once

// The source picture of a filter run, as a name, a size and a depth, with a reader for its
// pixels. The host bridge implements it over the host's layer.

#include <QSize>
#include <QString>

#include "pellux/handles.h"

namespace fx {
class PixelBuffer;
}

class Image {
public:
    // Told how far a read has come; answers false to stop it.
    class ProgressHandler {
    public:
        virtual ~ProgressHandler() = default;
        virtual bool progress(int value, int total) = 0;
    };

    class Reader {
    public:
        virtual ~Reader() = default;
        // Fills the buffer with the whole picture at the buffer's size; false when it failed.
        virtual bool read(fx::PixelBuffer& buffer, ProgressHandler* progress) = 0;
    };

    Image() = default;
    virtual ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The picture reduced to fit inside `size` (never enlarged), read at the image's depth;
    // null when it has no size or the read fails.
    virtual ProxyPtr makeProxy(const QSize& size);
    // A new reader over the picture; the caller owns it.
    virtual Reader* createReader() = 0;

    QString name;
    int width = -1;
    int height = -1;
    int bitDepth = 8;
};
