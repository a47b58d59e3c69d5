#pragma once

// Paints a thumbnail entry: the background (highlighted when selected), the thumbnail over a
// soft drop shadow, and the name underneath.

#include <QItemDelegate>
#include <QPixmap>

class ProxyDelegate : public QItemDelegate {
    Q_OBJECT

public:
    explicit ProxyDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Where the item's thumbnail lies in the thumbnail square of the entry at that point.
    virtual QRect thumbnailRect(const QPoint& topLeft, const QModelIndex& index) const;
    virtual void drawItemBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const;

    // The shadow of a thumbnail of that size: 8 pixels wider and higher, shared through the
    // pixmap cache ("proxyShadow") and made again only when the size changes.
    static QPixmap shadowPixmap(const QSize& thumbnail);
    // The shadow's picture, before it becomes a pixmap.
    static QImage shadowImage(const QSize& thumbnail);

private:
    static int fontHeight(const QStyleOptionViewItem& option, const QModelIndex& index);
};
