#pragma once

#include <QImage>
#include <QPixmap>

// Turns an image into a pixmap for the screen. The default converts plainly; a host with colour
// management converts through it.
class DisplayServices {
public:
    virtual ~DisplayServices() = default;
    virtual QPixmap toPixmap(const QImage& image);
};
