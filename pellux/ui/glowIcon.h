#pragma once

// Every button icon is made at run time from one plain image: a soft dark halo behind it and
// brighter variants for the normal, hovered and checked states, so that flat artwork looks lit
// on the dark style. Icons are built when their widget is built and never kept beyond it.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// The icon of six pixmaps, each 4 pixels wider and higher than the image, the artwork at (2, 2).
QIcon glowIcon(const QImage& image);

// The colour of checked icons: a light steel blue, a quarter more saturated.
QColor glowHighlightColor();
// Each colour byte becomes min(255, trunc(colour's fraction x byte x factor)); alpha is kept.
QImage tintImage(const QImage& image, double factor, const QColor& color);
// The image's alpha, grown by 2 pixels on every side and box-blurred, as a shadow of the colour.
QImage haloImage(const QImage& image, const QColor& color);
// The halo with the image over it at (2, 2).
QPixmap haloPixmap(const QImage& halo, const QImage& image, double opacity);
