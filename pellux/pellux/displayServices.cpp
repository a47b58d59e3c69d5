/*
 * Gives the default screen conversion, a plain QPixmap::fromImage that subclasses may override.
 */
#include "pellux/displayServices.h"

QPixmap DisplayServices::toPixmap(const QImage& image) {
    return QPixmap::fromImage(image);
}
