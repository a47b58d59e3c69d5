#include "pellux/preset.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include "pellux/globals.h"
#include "pellux/valueText.h"

namespace {
// The drag data stays readable by every version of the plug-in: the stream format is pinned.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_4_2;
}  // namespace

Preset::Preset(const QString& name, const QString& effectId, const QString& filterName)
    : name_(name), effectId_(effectId), filterName_(filterName) {}

Preset::Preset(const QString& effectId, const QString& filterName)
    : Preset(QString(), effectId, filterName) {}

void Preset::setValue(const QString& id, const QVariant& value) {
    values_.insert(id, value);
    keyText_.clear();
}

QString Preset::keyText() const {
    if (keyText_.isEmpty()) {
        QString text = effectId_ + QLatin1Char(':');
        for (auto it = values_.cbegin(); it != values_.cend(); ++it)
            text += it.key() + QLatin1Char('=') + valueText::toText(it.value()) + QLatin1Char(',');
        keyText_ = text;
    }
    return keyText_;
}

bool Preset::hasSameValues(const Preset& other) const {
    return keyText() == other.keyText();
}

QString Preset::mimeType() {
    const Globals* globals = Globals::instance();
    return QStringLiteral("application/%1.preset").arg(globals ? globals->shortName() : QString());
}

QMimeData* Preset::toMimeData() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << name_ << effectId_ << filterName_;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) out << it.key() << it.value();
    auto* data = new QMimeData;
    data->setData(mimeType(), bytes);
    return data;
}

PresetPtr Preset::fromMimeData(const QMimeData& data) {
    const QString type = mimeType();
    if (!data.hasFormat(type)) return PresetPtr();
    const QByteArray bytes = data.data(type);
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    QString name, effectId, filterName;
    in >> name >> effectId >> filterName;
    if (in.status() != QDataStream::Ok) return PresetPtr();
    PresetPtr preset(new Preset(name, effectId, filterName));
    // There is no count of pairs: pairs follow until the data ends. A damaged pair spoils the
    // whole drop rather than landing half a preset.
    while (!in.atEnd()) {
        QString id;
        QVariant value;
        in >> id >> value;
        if (in.status() != QDataStream::Ok) return PresetPtr();
        preset->setValue(id, value);
    }
    return preset;
}
