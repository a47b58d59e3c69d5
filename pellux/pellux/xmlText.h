#pragma once

// Reading XML text into a DOM document, for the readers of text that comes from outside: preset
// XML (recorded parameters, ".preset" files), the filter catalogues and the preset catalogues.

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QXmlStreamReader>

namespace xmlText {

// None of our documents nests more than a handful of elements (preset, layer, effect,
// parameter); this leaves room for anything a later version may add.
constexpr int kMaxDepth = 64;

// The element that lies deeper than maxDepth, with its line and column; false when there is
// none. Text that is not well-formed is left to the DOM parser to report.
inline bool findTooDeep(const QByteArray& text, int maxDepth, int* line, int* column) {
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) --depth;
        if (token != QXmlStreamReader::StartElement || ++depth <= maxDepth) continue;
        if (line) *line = int(reader.lineNumber());
        if (column) *column = int(reader.columnNumber());
        return true;
    }
    return false;
}

// QDomDocument::setContent with namespace processing, except that text nested deeper than
// kMaxDepth is refused before the DOM is built: the DOM parser's time grows with the square of
// the depth, and a few hundred kilobytes of nested tags would hold the host for minutes. On
// failure the document is left alone and error, line and column (when given) say why and where.
inline bool parse(const QByteArray& text, QDomDocument& document, QString* error = nullptr,
                  int* line = nullptr, int* column = nullptr) {
    if (findTooDeep(text, kMaxDepth, line, column)) {
        if (error) *error = QStringLiteral("Elements are nested too deeply.");
        return false;
    }
    QDomDocument parsed;
    if (!parsed.setContent(text, true, error, line, column)) return false;
    document = parsed;
    return true;
}

}  // namespace xmlText
