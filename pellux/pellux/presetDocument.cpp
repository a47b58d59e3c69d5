/*
 * Builds and reads the preset XML around a composition: build() makes the document, toXml() turns
 * it into text, and write() and saveFile() send that text to a device or a file. Reading runs the
 * other way: parse() turns text into a document and accepts it only through checkRoot(), and
 * read() hands the accepted root to the composition to load.
 */
#include "pellux/presetDocument.h"

#include <QIODevice>

#include "pellux/atomicFile.h"
#include "pellux/composition.h"
#include "pellux/xmlText.h"

namespace {
const QString kPreset = QStringLiteral("preset");
}  // namespace

QDomDocument PresetDocument::build(const Composition& composition) {
    QDomDocument document(kPreset);
    QDomElement root = document.createElement(kPreset);
    document.appendChild(root);
    composition.save(root);
    return document;
}

QByteArray PresetDocument::toXml(const Composition& composition) {
    return build(composition).toByteArray(1);
}

bool PresetDocument::write(QIODevice& device, const Composition& composition) {
    const QByteArray text = toXml(composition);
    // A short write counts as failure, but the bytes already taken stay on the device.
    return device.write(text) == text.size();
}

bool PresetDocument::saveFile(const QString& path, const Composition& composition,
                              QString* errorText) {
    return writeFileAtomically(path, toXml(composition), errorText);
}

bool PresetDocument::checkRoot(QDomDocument& parsed, QDomDocument& document) {
    if (parsed.documentElement().tagName() != kPreset) return false;
    // The parsed document is copied out only after the root check passes, so refused text leaves
    // the caller's document as it was.
    document = parsed;
    return true;
}

bool PresetDocument::parse(const QByteArray& text, QDomDocument& document) {
    QDomDocument parsed;
    return xmlText::parse(text, parsed) && checkRoot(parsed, document);
}

bool PresetDocument::parse(QIODevice& device, QDomDocument& document) {
    return parse(device.readAll(), document);
}

bool PresetDocument::read(const QByteArray& text, Composition& composition) {
    QDomDocument document;
    if (!parse(text, document)) return false;
    return composition.load(document.documentElement());
}
