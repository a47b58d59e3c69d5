#include "ui/parameterDelegate.h"

#include <QApplication>
#include <QTreeView>
#include <algorithm>

namespace {

const QChar kEllipsis(0x2026);

QStringList wordsOf(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// How many words at the start, and at the end, of words the other labels share with it.
std::pair<qsizetype, qsizetype> sharedWords(const QStringList& words, const QStringList& others) {
    qsizetype lead = 0, trail = 0;
    for (const QString& other : others) {
        const QStringList o = wordsOf(other);
        qsizetype l = 0;
        while (l < words.size() && l < o.size() && words[l] == o[l]) ++l;
        qsizetype t = 0;
        while (t < words.size() && t < o.size() &&
               words[words.size() - 1 - t] == o[o.size() - 1 - t])
            ++t;
        lead = std::max(lead, l);
        trail = std::max(trail, t);
    }
    return {lead, trail};
}

}  // namespace

QString ParameterDelegate::fittedLabel(const QString& label, const QStringList& neighbours,
                                       const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(label) <= width) return label;
    const QStringList words = wordsOf(label);
    const auto [lead, trail] = sharedWords(words, neighbours);
    if (words.size() < 2 || lead + trail >= words.size()) {
        // Every word is shared with one row or another, or there is one word: cut at the end
        // where what is left still tells the row apart (it reads most naturally), else keep
        // both ends.
        const QString right = metrics.elidedText(label, Qt::ElideRight, width);
        const QString kept = right.endsWith(kEllipsis) ? right.chopped(1).trimmed() : right;
        const bool apart =
            !kept.isEmpty() && std::none_of(neighbours.begin(), neighbours.end(),
                                            [&](const QString& o) { return o.startsWith(kept); });
        return apart ? right : metrics.elidedText(label, Qt::ElideMiddle, width);
    }
    const QString start = words.mid(0, lead).join(QLatin1Char(' '));
    const QString core = words.mid(lead, words.size() - lead - trail).join(QLatin1Char(' '));
    const QString end = words.mid(words.size() - trail).join(QLatin1Char(' '));
    // What the shared words need at least: an ellipsis and a space each.
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    const int least = metrics.horizontalAdvance(kEllipsis) + space;
    const int room =
        width - metrics.horizontalAdvance(core) - (lead > 0 ? least : 0) - (trail > 0 ? least : 0);
    // Not even the telling words fit whole beside the shared ones: they take all the room.
    if (room < 0) return metrics.elidedText(core, Qt::ElideRight, width);
    // The shared words take the room left, the start first; either may shrink to an ellipsis.
    QString shown = core;
    int left = room;
    if (lead > 0) {
        const int ellipsis = metrics.horizontalAdvance(kEllipsis);
        const QString cut = metrics.elidedText(start, Qt::ElideRight, ellipsis + left);
        const QString startShown = cut.isEmpty() ? QString(kEllipsis) : cut;
        left -= metrics.horizontalAdvance(startShown) - ellipsis;
        shown = startShown + QLatin1Char(' ') + shown;
    }
    if (trail > 0) {
        const int ellipsis = metrics.horizontalAdvance(kEllipsis);
        const QString cut = metrics.elidedText(end, Qt::ElideRight, ellipsis + left);
        shown += QLatin1Char(' ') + (cut.isEmpty() ? QString(kEllipsis) : cut);
    }
    return shown;
}

QStringList ParameterDelegate::neighbours(const QModelIndex& index) const {
    QStringList names;
    const QAbstractItemModel* model = index.model();
    if (!model) return names;
    const auto* tree = qobject_cast<const QTreeView*>(parent());
    const QModelIndex above = index.parent();
    for (int row = 0; row < model->rowCount(above); ++row) {
        if (row == index.row() || (tree && tree->isRowHidden(row, above))) continue;
        names << model->index(row, index.column(), above).data(Qt::DisplayRole).toString();
    }
    return names;
}

int ParameterDelegate::textWidth(const QStyleOptionViewItem& option, int cellWidth) {
    // The base delegate keeps this margin on either side of the text.
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return cellWidth - 2 * margin;
}

QString ParameterDelegate::shownLabel(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const QString label = index.data(Qt::DisplayRole).toString();
    return fittedLabel(label, neighbours(index), QFontMetrics(option.font),
                       textWidth(option, option.rect.width()));
}

void ParameterDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painted_ = index;
    QItemDelegate::paint(painter, option, index);
    painted_ = QModelIndex();
}

void ParameterDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QRect& rect, const QString& text) const {
    QString shown = text;
    if (painted_.isValid() && painted_.column() == 0)
        shown = fittedLabel(text, neighbours(painted_), QFontMetrics(option.font),
                            textWidth(option, rect.width()));
    QItemDelegate::drawDisplay(painter, option, rect, shown);
}
