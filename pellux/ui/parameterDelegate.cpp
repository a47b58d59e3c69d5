#include "ui/parameterDelegate.h"

#include <QApplication>
#include <QTreeView>
#include <algorithm>

namespace {

const QChar kEllipsis(0x2026);

QStringList wordsOf(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A label's words: those it shares at its start and at its end with other labels, and between
// them the words that tell it apart (none when every word is shared with one label or another).
struct Parts {
    QString start, core, end;
    bool hasCore = false;
};

Parts partsOf(const QString& label, const QStringList& others) {
    const QStringList words = wordsOf(label);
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
    Parts parts;
    parts.hasCore = words.size() >= 2 && lead + trail < words.size();
    if (!parts.hasCore) return parts;
    parts.start = words.mid(0, lead).join(QLatin1Char(' '));
    parts.core = words.mid(lead, words.size() - lead - trail).join(QLatin1Char(' '));
    parts.end = words.mid(words.size() - trail).join(QLatin1Char(' '));
    return parts;
}

// The room the shared words get beside the whole telling words, past an ellipsis and a space
// each at least; negative when the telling words do not fit whole.
int sharedRoom(const Parts& parts, const QFontMetrics& metrics, int width) {
    const int least = metrics.horizontalAdvance(kEllipsis) + metrics.horizontalAdvance(u' ');
    return width - metrics.horizontalAdvance(parts.core) - (parts.start.isEmpty() ? 0 : least) -
           (parts.end.isEmpty() ? 0 : least);
}

// Shared words cut to an ellipsis and that much room more.
QString cutShared(const QString& words, const QFontMetrics& metrics, int room) {
    const QString cut =
        metrics.elidedText(words, Qt::ElideRight, metrics.horizontalAdvance(kEllipsis) + room);
    return cut.isEmpty() ? QString(kEllipsis) : cut;
}

}  // namespace

QString ParameterDelegate::fittedLabel(const QString& label, const QStringList& neighbours,
                                       const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(label) <= width) return label;
    const Parts parts = partsOf(label, neighbours);
    if (!parts.hasCore) {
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
    const int room = sharedRoom(parts, metrics, width);
    // Not even the telling words fit whole beside the shared ones: they take all the room.
    if (room < 0) return metrics.elidedText(parts.core, Qt::ElideRight, width);
    QString shown = parts.core;
    int left = room;
    if (!parts.start.isEmpty()) {
        // The rows that share this start and are cut short too show it cut alike, as far as
        // the one with the least room can: they read as one family ("Re... Position",
        // "Re... Range").
        int startRoom = room;
        const QString prefix = parts.start + QLatin1Char(' ');
        for (const QString& other : neighbours) {
            if (!other.startsWith(prefix) || metrics.horizontalAdvance(other) <= width) continue;
            QStringList rest = neighbours;
            rest.removeOne(other);
            rest << label;
            const Parts theirs = partsOf(other, rest);
            if (!theirs.hasCore || theirs.start != parts.start) continue;
            const int r = sharedRoom(theirs, metrics, width);
            if (r >= 0) startRoom = std::min(startRoom, r);
        }
        const QString start = cutShared(parts.start, metrics, startRoom);
        left -= metrics.horizontalAdvance(start) - metrics.horizontalAdvance(kEllipsis);
        shown = start + QLatin1Char(' ') + shown;
    }
    if (!parts.end.isEmpty()) shown += QLatin1Char(' ') + cutShared(parts.end, metrics, left);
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
