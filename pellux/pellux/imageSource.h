#pragma once

// A provider of picture pixels that the viewer and the final render read from. The host bridge
// and the user interface implement it.

#include <QImage>
#include <QObject>
#include <QSize>
#include <utility>

#include "fx/pixelBuffer.h"

class ImageSource : public QObject {
    Q_OBJECT

public:
    explicit ImageSource(QObject* parent = nullptr);

    // The picture's full size.
    virtual QSize size() const = 0;
    virtual QString name() const = 0;
    // Whether there is a picture.
    virtual bool isValid() const = 0;
    // Fills the buffer with the region at the scale. The base serves 4-channel 8-bit buffers
    // from image(): false when the buffer is of another format or the picture does not come
    // at the buffer's size; a source with other pixels overrides it.
    virtual bool read(fx::PixelBuffer* buffer, const fx::Rect& region, float scale);
    // The region rendered at the size.
    virtual QImage image(const fx::Rect& region, const QSize& size, float scale) = 0;
    // Horizontal and vertical scale.
    virtual std::pair<double, double> scale() const;
    // The part of the picture that the final render writes (the host's filter rectangle, cut
    // at the picture's edges): outside it the picture stays as it is. The whole picture here.
    virtual fx::Rect filterArea() const;

signals:
    void changed();

public slots:
    virtual void invalidate();
};
