/*
 * Builds button icons from one image: glowIcon makes a single dark halo from the image's blurred
 * alpha, then for each icon mode and state draws the image unchanged, brightened or tinted toward
 * the highlight over that halo. tintImage scales colour bytes, haloImage grows and blurs the
 * alpha, and haloPixmap composes halo and image, the image offset by kOffset so that it sits in
 * the middle of the grown border. Inputs are turned into straight-alpha ARGB32 so that tinting
 * works on colour bytes not scaled by alpha.
 */
#include "ui/glowIcon.h"

#include <QPainter>
#include <algorithm>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

namespace {

// kGrow is added to each dimension; kOffset, its half, centres the image, leaving kOffset pixels
// of halo on every side.
const int kGrow = 4;
const int kOffset = 2;
const float kHaloRadius = 4.0f;

// An ARGB32 image comes back as it is; any other format, premultiplied included, is converted.
QImage straightAlpha(const QImage& image) {
    return image.format() == QImage::Format_ARGB32 ? image
                                                   : image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

QColor glowHighlightColor() {
    QColor color(152, 196, 225);
    int h = 0, s = 0, v = 0;
    color.getHsv(&h, &s, &v);
    color.setHsv(h, std::min(255, int(s * 1.25)), v);
    return color;
}

QImage tintImage(const QImage& image, double factor, const QColor& color) {
    // copy() detaches, so writing through scanLine never alters the caller's image, even when
    // straightAlpha returned it unchanged.
    QImage result = straightAlpha(image).copy();
    // Listed blue, green, red to match the channel order read below.
    const double fractions[3] = {color.blueF(), color.greenF(), color.redF()};
    for (int y = 0; y < result.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = pixel[x];
            const int channels[3] = {qBlue(p), qGreen(p), qRed(p)};
            int out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = std::min(255, int(fractions[c] * (channels[c] * factor)));
            pixel[x] = qRgba(out[2], out[1], out[0], qAlpha(p));
        }
    }
    return result;
}

QImage haloImage(const QImage& image, const QColor& color) {
    QImage grown(image.size() + QSize(kGrow, kGrow), QImage::Format_ARGB32_Premultiplied);
    // Cleared so the border around the drawn image adds no alpha to the blur.
    grown.fill(Qt::transparent);
    {
        QPainter painter(&grown);
        painter.drawImage(kOffset, kOffset, image);
    }
    // The image's bytes lie in memory as blue, green, red, alpha: the blur's own order.
    fx::PixelBuffer buffer(grown.width(), grown.height(), 4, 1, grown.bytesPerLine(), grown.bits());
    fx::BlurFilter blur;
    blur.setRadius(kHaloRadius, kHaloRadius);
    // Blurs in place over the whole buffer; the buffer points into grown's bits, so grown holds
    // the result.
    blur.blur(buffer, buffer.bounds);

    QImage halo(grown.size(), QImage::Format_ARGB32);
    halo.fill(color);
    // Only the blurred alpha is kept and every pixel takes the one colour, so the halo is a soft
    // silhouette of the image.
    halo.setAlphaChannel(grown.convertToFormat(QImage::Format_Alpha8));
    return halo;
}

QPixmap haloPixmap(const QImage& halo, const QImage& image, double opacity) {
    QImage composed(halo.size(), QImage::Format_ARGB32_Premultiplied);
    composed.fill(Qt::transparent);
    {
        QPainter painter(&composed);
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, halo);
        painter.setOpacity(1.0);
        painter.drawImage(kOffset, kOffset, image);
    }
    return QPixmap::fromImage(composed);
}

QIcon glowIcon(const QImage& image) {
    const QColor highlight = glowHighlightColor();
    const QImage input = straightAlpha(image);
    // One black halo is shared by all six pixmaps; only the artwork over it changes.
    const QImage halo = haloImage(input, Qt::black);
    const struct {
        QIcon::Mode mode;
        QIcon::State state;
        double factor;  // 0: the image as it is
        bool tinted;
    } variants[] = {
        {QIcon::Disabled, QIcon::Off, 0, false}, {QIcon::Disabled, QIcon::On, 0, false},
        {QIcon::Normal, QIcon::Off, 1.5, false}, {QIcon::Normal, QIcon::On, 2.5, true},
        {QIcon::Active, QIcon::Off, 2.5, false}, {QIcon::Active, QIcon::On, 4.0, true},
    };
    QIcon icon;
    for (const auto& v : variants) {
        const QImage art =
            v.factor == 0 ? input : tintImage(input, v.factor, v.tinted ? highlight : Qt::white);
        icon.addPixmap(haloPixmap(halo, art, 1.0), v.mode, v.state);
    }
    return icon;
}
