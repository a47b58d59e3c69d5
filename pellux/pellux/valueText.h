#pragma once

// The one text form of parameter values, used wherever values are written (preset XML, the
// filter catalogue), read back, or compared (preset key texts), so that every value type,
// points and byte blocks included, survives the trip and takes part in comparisons.

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QVariant>

namespace valueText {

// The largest byte block that a stored text may expand to. Custom values are small; the cap
// keeps a hostile length header from asking for gigabytes.
constexpr qsizetype kMaxBlockBytes = 16 * 1024 * 1024;

// The text of a value: doubles with 15 significant digits, points as "(x,y)" with 6, colours
// as "#rrggbb", bools as "true"/"false", byte blocks compressed and in Base64.
QString toText(const QVariant& value);

// "(x,y)"; brackets are optional on reading. False, leaving `out` alone, unless the text holds
// exactly two finite numbers.
QString pointText(const QPointF& point);
bool parsePoint(const QString& text, QPointF& out);

// A byte block as zlib-compressed Base64 text (4-byte big-endian length, then the stream).
QString blockText(const QByteArray& bytes);
// False for text that is not Base64 of such a block, a block whose length header exceeds
// kMaxBlockBytes, or a stream that does not expand to exactly that length.
bool parseBlock(const QString& text, QByteArray& out);

// A finite number from a numeric value or from its text; false otherwise.
bool toNumber(const QVariant& value, double& out);
// A bool from a bool, a number or the texts "true"/"false"/"1"/"0"; false otherwise.
bool toBool(const QVariant& value, bool& out);

// Equality by type: values of different types are unequal, doubles compare exactly (not with
// the fuzzy comparison of QPointF), invalid values equal each other.
bool same(const QVariant& a, const QVariant& b);

}  // namespace valueText
