#include "pellux/preset.h"

#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include "pellux/globals.h"
#include "pellux/valueText.h"

namespace {
// The drag data stays readable by every version of the plug-in: the stream format is pinned.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_4_2;

// The value types a preset carries, by their numbers in the pinned stream format.
enum StreamType : quint32 {
    kInvalid = 0,
    kBool = 1,
    kInt = 2,
    kDouble = 6,
    kString = 10,
    kByteArray = 12,
    kPointF = 26,
    kColor = 67,
};

bool isPresetValueType(quint32 type) {
    switch (type) {
        case kInvalid:
        case kBool:
        case kInt:
        case kDouble:
        case kString:
        case kByteArray:
        case kPointF:
        case kColor:
            return true;
        default:
            return false;
    }
}

// One value of a pair. Drag data may come from any program: a type that no preset carries
// (lists, maps, pictures, types named by text) is refused before its reader runs, since those
// readers trust the counts in the data and read nested values by recursion. A colour's kind is
// checked too: its reader stores the byte as it comes, and no QColor may hold a kind it does not
// know.
bool readValue(QDataStream& in, QVariant& value) {
    QIODevice* device = in.device();
    const qint64 start = device->pos();
    quint32 type = 0;
    qint8 isNull = 0;
    in >> type >> isNull;
    if (in.status() != QDataStream::Ok || !isPresetValueType(type)) return false;
    if (type == kColor) {
        qint8 spec = 0;
        in >> spec;
        if (in.status() != QDataStream::Ok || spec < QColor::Invalid || spec > QColor::ExtendedRgb)
            return false;
    }
    if (!device->seek(start)) return false;
    in >> value;
    return in.status() == QDataStream::Ok;
}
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
        in >> id;
        if (in.status() != QDataStream::Ok || !readValue(in, value)) return PresetPtr();
        preset->setValue(id, value);
    }
    return preset;
}
