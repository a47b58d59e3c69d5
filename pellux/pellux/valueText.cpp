/*
 * Converts parameter values to and from one text form and compares them. toText picks a form by
 * the variant's type, and pointText and blockText have matching parsers, parsePoint and
 * parseBlock. toNumber and toBool accept several source types. same compares values by type with
 * exact equality. Each parser leaves its output argument untouched when it returns false, except
 * for the empty-block cases of parseBlock.
 */
#include "pellux/valueText.h"

#include <QColor>
#include <QLocale>
#include <QtEndian>
#include <cmath>

namespace valueText {

namespace {

// The meta types that toNumber and toBool treat as numbers; any type left out here, such as a char
// type, counts as non-numeric to both.
bool isNumericType(int id) {
    switch (id) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

}  // namespace

QString pointText(const QPointF& p) {
    // The shortest text that reads back as the same number: a point dragged on the viewer is
    // recorded exactly, so that its replay renders what the window rendered.
    return QStringLiteral("(%1,%2)").arg(
        QString::number(p.x(), 'g', QLocale::FloatingPointShortest),
        QString::number(p.y(), 'g', QLocale::FloatingPointShortest));
}

bool parsePoint(const QString& text, QPointF& out) {
    // Brackets are removed only when both are present after trimming, so "(1,2" keeps its "(" and
    // fails to parse as a number.
    QString body = text.trimmed();
    if (body.startsWith(QLatin1Char('(')) && body.endsWith(QLatin1Char(')')))
        body = body.mid(1, body.size() - 2);
    const QStringList parts = body.split(QLatin1Char(','));
    // "1,2,3" gives three parts and is refused, as is a single number without a comma.
    if (parts.size() != 2) return false;
    bool okX = false, okY = false;
    const double x = parts[0].toDouble(&okX);
    const double y = parts[1].toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return false;
    out = QPointF(x, y);
    return true;
}

QString blockText(const QByteArray& bytes) {
    // Compression level 9 is used; qCompress puts the 4-byte big-endian length of the input in
    // front of the stream, and that is the header parseBlock reads back.
    return QString::fromLatin1(qCompress(bytes, 9).toBase64());
}

bool parseBlock(const QString& text, QByteArray& out) {
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.trimmed().toLatin1(),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    const QByteArray& block = *decoded;
    // Empty text decodes to an empty block and is accepted as an empty byte array.
    if (block.isEmpty()) {
        out.clear();
        return true;
    }
    if (block.size() < 4) return false;
    const quint32 length = qFromBigEndian<quint32>(block.constData());
    // The header is checked before qUncompress runs, so a claimed size of 16777217 bytes is
    // refused without allocating; 16777216 is still allowed.
    if (qsizetype(length) > kMaxBlockBytes) return false;
    if (length == 0) {
        out.clear();
        return true;
    }
    QByteArray bytes = qUncompress(block);
    // The stream must expand to exactly the length in its header; a stream that is cut short or
    // carries extra data fails this comparison.
    if (bytes.size() != qsizetype(length)) return false;
    out = std::move(bytes);
    return true;
}

QString toText(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            // Fifteen significant digits: 1.0/3 gives "0.333333333333333" and 0.1 gives "0.1".
            return QString::number(value.toDouble(), 'g', 15);
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::QPointF:
        // An integer QPoint is written like a QPointF, so it reads back through parsePoint as a
        // QPointF.
        case QMetaType::QPoint:
            return pointText(value.toPointF());
        case QMetaType::QColor:
            // name() writes "#rrggbb", so any alpha is not part of the text.
            return value.value<QColor>().name();
        case QMetaType::QByteArray:
            return blockText(value.toByteArray());
        default:
            return value.toString();
    }
}

bool toNumber(const QVariant& value, double& out) {
    const int id = value.metaType().id();
    double v = 0;
    if (isNumericType(id)) {
        v = value.toDouble();
    } else if (id == QMetaType::Bool) {
        v = value.toBool() ? 1 : 0;
    } else if (id == QMetaType::QString) {
        bool ok = false;
        v = value.toString().toDouble(&ok);
        if (!ok) return false;
    } else {
        return false;
    }
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool toBool(const QVariant& value, bool& out) {
    const int id = value.metaType().id();
    if (id == QMetaType::Bool) {
        out = value.toBool();
        return true;
    }
    if (isNumericType(id)) {
        // Any non-zero number is true: 0.5 gives true, 0 and -0.0 give false.
        out = value.toDouble() != 0;
        return true;
    }
    if (id == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        // Only "true"/"false" in any case, or exactly "1"/"0" after trimming, are accepted; "yes"
        // or "2" return false.
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")) {
            out = true;
            return true;
        }
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
            t == QLatin1String("0")) {
            out = false;
            return true;
        }
    }
    return false;
}

bool same(const QVariant& a, const QVariant& b) {
    // Two invalid values are equal; an invalid value never equals a valid one.
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
    if (a.metaType() != b.metaType()) return false;
    switch (a.metaType().id()) {
        case QMetaType::Double:
            // Float is not listed here and goes to the default variant comparison.
            return a.toDouble() == b.toDouble();
        case QMetaType::QPointF: {
            const QPointF p = a.toPointF(), q = b.toPointF();
            return p.x() == q.x() && p.y() == q.y();
        }
        case QMetaType::QColor:
            // Colours are stored with 8 bits per channel: two that store alike are the same.
            return a.value<QColor>().rgba() == b.value<QColor>().rgba();
        default:
            return a == b;
    }
}

}  // namespace valueText
