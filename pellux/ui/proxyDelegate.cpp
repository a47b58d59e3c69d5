/*
 * Paints list entries as a thumbnail over a blurred drop shadow, with the display text beneath, on
 * a background that takes the highlight colour when selected. sizeHint, drawItemBackground and
 * paint share one layout built from the decoration size and fontHeight, so the background covers
 * the thumbnail and one text line. The shadow is drawn once as a blurred image and kept in the
 * global pixmap cache under a single key, so entries with thumbnails of one size reuse it.
 */
#include "ui/proxyDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"
#include "pellux/imageHandler.h"
#include "ui/proxyItem.h"

namespace {
const QString kShadowKey = QStringLiteral("proxyShadow");
}  // namespace

ProxyDelegate::ProxyDelegate(QObject* parent) : QItemDelegate(parent) {}

// Uses the item's own font when it sets Qt::FontRole, else the view's metrics, so size and
// background follow a per-item font.
int ProxyDelegate::fontHeight(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid()) return QFontMetrics(font.value<QFont>()).height();
    return option.fontMetrics.height();
}

QSize ProxyDelegate::sizeHint(const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // Example: a 120×120 decoration and a 16-pixel line give 126 × 148.
    return QSize(option.decorationSize.width() + 6,
                 option.decorationSize.height() + fontHeight(option, index) + 12);
}

void ProxyDelegate::drawItemBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const QRect& r = option.rect;
    // QRect's corner form is inclusive, so the area is the full width and decoration + font + 10
    // rows: 146 in the example above.
    const int bottom = r.top() + option.decorationSize.height() + fontHeight(option, index) + 9;
    const QRect area(r.topLeft(), QPoint(r.left() + r.width() - 1, bottom));
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(area, option.palette.brush(selected ? QPalette::Highlight : QPalette::Dark));
}

QImage ProxyDelegate::shadowImage(const QSize& thumbnail) {
    const int w = thumbnail.width() + 8, h = thumbnail.height() + 8;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // An image that cannot be allocated comes back null, as is.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    // Wraps the image's own bits and stride as 4 one-byte channels, so the writes and the blur
    // change the QImage in place.
    fx::PixelBuffer buffer(w, h, 4, 1, image.bytesPerLine(), image.bits());
    // Only byte 3 of each pixel is set; the others stay 0 from the transparent fill. For a 120×120
    // thumbnail the image is 128×128 and rows and columns 3 to 124 are filled.
    for (int y = 3; y <= h - 4; ++y)
        for (int x = 3; x <= w - 4; ++x) buffer.pixelAddress(x, y)[3] = 200;
    fx::BlurFilter blur;
    blur.setGaussian(0);
    blur.setIterations(1);
    blur.setRadius(5.0f, 5.0f);
    // One pass of radius 5 over the whole buffer spreads the rectangle's edges into the
    // transparent border.
    blur.blur(buffer, buffer.bounds);
    return image;
}

QPixmap ProxyDelegate::shadowPixmap(const QSize& thumbnail) {
    const QSize size = thumbnail + QSize(8, 8);
    QPixmap cached;
    // All sizes share one key: a cached shadow of another size is ignored and replaced, so
    // alternating sizes rebuild it each time.
    if (QPixmapCache::find(kShadowKey, &cached) && cached.size() == size) return cached;
    const QPixmap shadow = QPixmap::fromImage(shadowImage(thumbnail));
    QPixmapCache::insert(kShadowKey, shadow);
    return shadow;
}

QRect ProxyDelegate::thumbnailRect(const QPoint& topLeft, const QModelIndex& index) const {
    const QSize side = ProxyItem::thumbnailSize();
    // Inclusive corners make the square exactly the thumbnail size, starting 4 pixels in.
    const QRect square(topLeft + QPoint(4, 4), topLeft + QPoint(side.width(), side.height()) +
                                                   QPoint(3, 3));
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // The icon's pixmap for that size may be smaller, keeping its aspect; it is centred in the
    // square.
    const QSize picture = icon.pixmap(side).size();
    QRect centred(QPoint(0, 0), picture);
    centred.moveCenter(square.center());
    return centred;
}

void ProxyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& given,
                          const QModelIndex& index) const {
    // Works on a copy so the font and colour-group changes stay within this paint.
    QStyleOptionViewItem option = given;
    const bool enabled = option.state & QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid()) {
        option.font = font.value<QFont>();
        option.fontMetrics = QFontMetrics(option.font);
    }
    const int textHeight = option.fontMetrics.height();
    painter->save();
    drawItemBackground(painter, option, index);

    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QPixmap pixmap = icon.pixmap(option.decorationSize, QIcon::Normal);
    // Sizes the pixmap in device-independent units so its placement holds on high-density screens.
    const QRect place = QStyle::alignedRect(option.direction, option.decorationAlignment,
                                            pixmap.deviceIndependentSize().toSize(),
                                            QRect(QPoint(0, 0), option.decorationSize))
                            .translated(option.rect.topLeft());
    if (!pixmap.isNull()) {
        const QPoint p = place.topLeft();
        // The shadow's filled core runs from 3 to size + 4, so before the blur it reaches one
        // pixel past the thumbnail, drawn 4 in, on every side.
        painter->drawPixmap(p, shadowPixmap(pixmap.deviceIndependentSize().toSize()));
        painter->drawPixmap(p + QPoint(4, 4), pixmap);
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        // The caption is 2 pixels in from each side, starts 8 below the decoration and is one line
        // high.
        const QRect caption(option.rect.left() + 2,
                            option.rect.top() + option.decorationSize.height() + 8,
                            option.rect.width() - 4, textHeight);
        // Text wider than the caption is shortened by the option's elide mode; text that fits is
        // drawn unchanged.
        const QString shown = option.fontMetrics.horizontalAdvance(text) > caption.width()
                                  ? option.fontMetrics.elidedText(text, option.textElideMode,
                                                                  caption.width())
                                  : text;
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->setRenderHint(QPainter::TextAntialiasing, false);
    }
    painter->restore();
}
