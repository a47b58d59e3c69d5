/*
 * Bridges a custom record's module object to the QVariant parameter interface. Reading copies the
 * object's bytes out; writing decodes byte arrays or their text form and copies them in through
 * setData. The overlay calls pass straight through to the object when there is one.
 */
#include "pellux/customParameter.h"

#include <vector>

#include "effectkit/overlay.h"
#include "pellux/valueText.h"

CustomParameter::CustomParameter(const QString& id, fx::ParamRecord* record)
    : Parameter(id, record) {
    // The default is fixed at construction; an empty or absent object leaves default_ invalid.
    const QByteArray initial = bytes();
    if (!initial.isEmpty()) default_ = initial;
}

QByteArray CustomParameter::bytes() const {
    // With no object the result is an empty array, the same as an object with no data.
    if (!object()) return QByteArray();
    std::vector<uint8_t> data;
    object()->getData(data);
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

QVariant CustomParameter::value() const {
    return bytes();
}

QVariant CustomParameter::defaultValue() const {
    return default_;
}

bool CustomParameter::setValue(const QVariant& value) {
    const QVariant block = normalized(value);
    // An unusable value changes nothing and still reports true; only a missing object makes the
    // call fail.
    if (!block.isValid()) return true;
    if (!object()) return false;
    const QByteArray b = block.toByteArray();
    return object()->setData(std::vector<uint8_t>(b.begin(), b.end()));
}

QVariant CustomParameter::normalized(const QVariant& value) const {
    // Byte arrays pass through and text is decoded; every other type becomes invalid, which
    // setValue skips.
    if (value.metaType().id() == QMetaType::QByteArray) return value;
    if (value.metaType().id() == QMetaType::QString) return fromText(value.toString());
    return QVariant();
}

QVariant CustomParameter::fromText(const QString& text) const {
    // A block that does not decode (or is too large) is no value at all.
    QByteArray b;
    return valueText::parseBlock(text, b) ? QVariant(b) : QVariant();
}

void CustomParameter::paintOverlay(fx::Overlay* overlay) {
    if (object()) object()->paintOverlay(overlay);
}

bool CustomParameter::overlayEvent(const fx::OverlayEvent& event, fx::Overlay* overlay) {
    // Without an object the event is not taken.
    return object() && object()->overlayEvent(event, overlay);
}
