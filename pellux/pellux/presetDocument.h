#pragma once

// The preset XML document around a composition, as ".preset" files and the settings recorded
// in the host hold it: document type "preset", root element "preset" with the layers, one
// blank of indent per level, UTF-8. The host bridge and the main window both read and write
// it through here.

#include <QByteArray>
#include <QDomDocument>
#include <QString>

class Composition;
class QIODevice;

class PresetDocument {
public:
    // The document of the composition.
    static QDomDocument build(const Composition& composition);
    // Its text.
    static QByteArray toXml(const Composition& composition);
    // Writes the text to the device; false when the device takes less than all of it.
    static bool write(QIODevice& device, const Composition& composition);
    // Writes a ".preset" file whole or not at all; false with the reason in errorText.
    static bool saveFile(const QString& path, const Composition& composition,
                         QString* errorText = nullptr);

    // Parses preset XML (with namespace processing). True, with the document, only when the
    // text parses and its root element is "preset"; the root is document.documentElement().
    static bool parse(const QByteArray& text, QDomDocument& document);
    static bool parse(QIODevice& device, QDomDocument& document);
    // Parses the text and, when it is preset XML, appends its layers to the composition (which
    // is not cleared first). False, changing nothing, for any other text.
    static bool read(const QByteArray& text, Composition& composition);

private:
    static bool checkRoot(QDomDocument& parsed, QDomDocument& document);
};
