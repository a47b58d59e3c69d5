#pragma once

// The parameter tree's item delegate. The editors are index widgets; the delegate draws the
// names. A name too long for its column gives way where it says least: the words it shares
// with the rows beside it (the "Response" of "Response Position", "Response Range" and
// "Response Minimum"; the "Kelvin" of "Destination Kelvin" and "Source Kelvin") are cut short
// first, and the words that tell the rows apart stay whole as long as they fit. A name whose
// every word is shared with one row or another is cut at its end where what is left still
// tells it apart, else in its middle.

#include <QItemDelegate>
#include <QModelIndex>

class ParameterDelegate : public QItemDelegate {
public:
    using QItemDelegate::QItemDelegate;

    // The label as it shows in a text area of that width, among the labels of the rows beside
    // it.
    static QString fittedLabel(const QString& label, const QStringList& neighbours,
                               const QFontMetrics& metrics, int width);
    // The name of the row as the tree draws it in a cell of that option's rectangle and font.
    QString shownLabel(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;

private:
    // The names of the shown rows under the same parent, the row's own left out.
    QStringList neighbours(const QModelIndex& index) const;
    // The width text gets inside a cell of this width.
    static int textWidth(const QStyleOptionViewItem& option, int cellWidth);

    // The row being painted, for the names beside it.
    mutable QModelIndex painted_;
};
