/*
 * Wraps one effect parameter record, converting between its typed fields and QVariants for
 * display, presets and variations. Every write goes through setValue, which converts the input
 * with the helpers below, refuses values that do not convert or change nothing, and then sets both
 * change marks; clearChanged drops them again. Colour levels are held at multiples of 1/255, on
 * construction and on every write, so compares and saved texts match the 8-bit steps. normalized
 * mirrors setValue without writing, and wouldChange relies on it.
 */
#include "pellux/parameter.h"

#include <QColor>
#include <QDomElement>
#include <algorithm>
#include <cmath>
#include <limits>

#include "pellux/valueText.h"

namespace {

// Both marks are set together on a change and cleared together.
constexpr uint32_t kChangeMarks = fx::ParamChanged | fx::ParamChanged2;

// Integer ranges are reported rounded half away from zero, so -2.5 gives -3 like 2.5 gives 3.
int roundToInt(double v) {
    // The negated compares also send NaN to the int minimum; values past either limit are clamped
    // before the cast to int.
    if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (!(v < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(std::lround(v));
}

QVariant rangeVariant(const fx::ParamRecord& r, double v) {
    // An integer range reports an int but keeps its double: a stored 2.6 reads as 3.
    if (r.flags & fx::ParamInteger) return roundToInt(v);
    return v;
}

QColor colorOf(const double rgb[3]) {
    // Records carry no alpha, so the colours they give are always opaque.
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f);
}

QString listItem(const fx::ParamRecord& r, int index) {
    const auto& list = r.v.list;
    // A null item array, a null item text or an index outside 0..count-1 all read as an empty
    // text.
    if (!list.items || index < 0 || index >= list.count || !list.items[index]) return QString();
    return QString::fromUtf8(list.items[index]);
}

bool toColor(const QVariant& value, QColor& out) {
    QColor c;
    // Only a QColor or a colour-name string converts; an invalid name, or any other type, fails
    // and leaves out untouched.
    if (value.metaType().id() == QMetaType::QColor)
        c = value.value<QColor>();
    else if (value.metaType().id() == QMetaType::QString)
        c = QColor::fromString(value.toString().trimmed());
    if (!c.isValid()) return false;
    out = c;
    return true;
}

bool toPoint(const QVariant& value, QPointF& out) {
    switch (value.metaType().id()) {
        case QMetaType::QPointF:
        case QMetaType::QPoint: {
            // Integer and float points both arrive as QPointF; infinite or NaN coordinates are
            // refused.
            const QPointF p = value.toPointF();
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
            out = p;
            return true;
        }
        case QMetaType::QString:
            return valueText::parsePoint(value.toString(), out);
        default:
            return false;
    }
}

bool toText(const QVariant& value, QString& out) {
    switch (value.metaType().id()) {
        // Only text types count: a number is not taken as a path.
        case QMetaType::QString:
        case QMetaType::QByteArray:
            out = value.toString();
            return true;
        default:
            return false;
    }
}

// The clamped double a range would store.
bool toRange(const fx::ParamRecord& r, const QVariant& value, double& out) {
    double v;
    if (!valueText::toNumber(value, v)) return false;
    // Out-of-range input is clamped, not refused: with limits 0..100, 150 becomes 100.
    out = std::clamp(v, r.v.range.minimum, r.v.range.maximum);
    return true;
}

// The index a list would take: the first item whose text equals a text value, or an integer
// value that lies inside the list; -1 for anything else.
int toListIndex(const fx::ParamRecord& r, const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::QString: {
            const QString text = value.toString();
            // When two items share a text, the first of them wins.
            for (int i = 0; i < r.v.list.count; ++i)
                if (r.v.list.items && r.v.list.items[i] && listItem(r, i) == text) return i;
            return -1;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            const qlonglong i = value.toLongLong();
            // Integers are checked against the count here; a floating value such as 2.0 falls to
            // the default case and gives -1.
            return i >= 0 && i < r.v.list.count ? int(i) : -1;
        }
        default:
            return -1;
    }
}

}  // namespace

Parameter::Parameter(const QString& id, fx::ParamRecord* record) : record_(record), id_(id) {
    // The record's colours, defaults included, are quantised and the change marks cleared, so a
    // fresh parameter neither reads as changed nor differs from its quantised default.
    holdColour(*record, true);
    clearChanged();
}

double Parameter::colourLevel(double v) {
    // The negated compares turn NaN into 0; otherwise 0.5 becomes 128/255, about 0.50196.
    if (!(v > 0.0)) return 0.0;
    if (!(v < 1.0)) return 1.0;
    return std::round(v * 255.0) / 255.0;
}

void Parameter::holdColour(fx::ParamRecord& record, bool withDefault) {
    if (record.type != fx::ParamColor) return;
    for (int c = 0; c < 3; ++c) {
        record.v.color.value[c] = colourLevel(record.v.color.value[c]);
        // The default is quantised with the same steps, so a value set to it compares equal.
        if (withDefault)
            record.v.color.defaultValue[c] = colourLevel(record.v.color.defaultValue[c]);
    }
}

Parameter::~Parameter() = default;

int Parameter::type() const {
    return record_->type;
}

QString Parameter::id() const {
    return id_;
}

QString Parameter::label() const {
    return record_->label ? QString::fromUtf8(record_->label) : QString();
}

QVariant Parameter::value() const {
    const fx::ParamRecord& r = *record_;
    switch (r.type) {
        case fx::ParamRange:
            return rangeVariant(r, r.v.range.value);
        case fx::ParamToggle:
            return r.v.toggle.value != 0;
        case fx::ParamList:
            // A list reads as its item text rather than its index, so that is what saving writes.
            return listItem(r, r.v.list.value);
        case fx::ParamColor:
            return colorOf(r.v.color.value);
        case fx::ParamPoint:
            return QPointF(r.v.point.value[0], r.v.point.value[1]);
        // A group's value is its open flag; defaultValue has no case for it and gives an invalid
        // variant.
        case fx::ParamGroup:
            return r.hasFlag(fx::ParamGroupOpen);
        case fx::ParamImageFile:
            return r.v.imageFile.path ? QString::fromUtf8(r.v.imageFile.path) : QString();
        default:
            return QVariant();
    }
}

QVariant Parameter::storedValue() const {
    // Unlike value, a range gives its unrounded double here, even for an integer range.
    if (record_->type == fx::ParamRange) return record_->v.range.value;
    return value();
}

QVariant Parameter::defaultValue() const {
    const fx::ParamRecord& r = *record_;
    switch (r.type) {
        case fx::ParamRange:
            return rangeVariant(r, r.v.range.defaultValue);
        case fx::ParamToggle:
            return r.v.toggle.defaultValue != 0;
        case fx::ParamList:
            return listItem(r, r.v.list.defaultValue);
        case fx::ParamColor:
            return colorOf(r.v.color.defaultValue);
        case fx::ParamPoint:
            return QPointF(r.v.point.defaultValue[0], r.v.point.defaultValue[1]);
        case fx::ParamImageFile:
            return r.v.imageFile.defaultPath ? QString::fromUtf8(r.v.imageFile.defaultPath)
                                             : QString();
        default:
            return QVariant();
    }
}

void Parameter::markChanged() {
    record_->flags |= kChangeMarks;
}

bool Parameter::setValue(const QVariant& value) {
    fx::ParamRecord& r = *record_;
    switch (r.type) {
        case fx::ParamRange: {
            double v;
            // A value that does not convert, or equals the stored one after clamping, reports
            // false and sets no change mark.
            if (!toRange(r, value, v) || v == r.v.range.value) return false;
            r.v.range.value = v;
            break;
        }
        case fx::ParamToggle: {
            bool on;
            if (!valueText::toBool(value, on) || on == (r.v.toggle.value != 0)) return false;
            r.v.toggle.value = on ? 1 : 0;
            break;
        }
        case fx::ParamList: {
            const int index = toListIndex(r, value);
            if (index < 0 || index == r.v.list.value) return false;
            r.v.list.value = index;
            break;
        }
        case fx::ParamColor: {
            QColor c;
            if (!toColor(value, c)) return false;
            // Quantised first, so a colour that differs only below a 1/255 step counts as
            // unchanged.
            const double rgb[3] = {colourLevel(c.redF()), colourLevel(c.greenF()),
                                   colourLevel(c.blueF())};
            if (std::equal(rgb, rgb + 3, r.v.color.value)) return false;
            std::copy(rgb, rgb + 3, r.v.color.value);
            break;
        }
        case fx::ParamPoint: {
            QPointF p;
            if (!toPoint(value, p)) return false;
            if (p.x() == r.v.point.value[0] && p.y() == r.v.point.value[1]) return false;
            r.v.point.value[0] = p.x();
            r.v.point.value[1] = p.y();
            break;
        }
        case fx::ParamGroup: {
            bool open;
            if (!valueText::toBool(value, open) || open == r.hasFlag(fx::ParamGroupOpen))
                return false;
            r.setOpen(open);
            break;
        }
        case fx::ParamImageFile: {
            // Setting a path always counts as a change: the file behind the same name may have
            // changed, and the effect reloads it.
            QString text;
            if (!toText(value, text)) return false;
            // An empty text clears the path to null rather than storing an empty string.
            r.setText(text.isEmpty() ? nullptr : text.toUtf8().constData());
            break;
        }
        default:
            return false;
    }
    // Reached only after a real write; every refused case returns before it.
    markChanged();
    return true;
}

// Gives what setValue would store, as a variant, without writing: ranges clamped, list values
// turned into their item text, colours quantised; an invalid variant wherever setValue would
// refuse the value.
QVariant Parameter::normalized(const QVariant& value) const {
    const fx::ParamRecord& r = *record_;
    switch (r.type) {
        case fx::ParamRange: {
            double v;
            return toRange(r, value, v) ? QVariant(v) : QVariant();
        }
        case fx::ParamToggle:
        case fx::ParamGroup: {
            bool on;
            return valueText::toBool(value, on) ? QVariant(on) : QVariant();
        }
        case fx::ParamList: {
            const int index = toListIndex(r, value);
            return index >= 0 ? QVariant(listItem(r, index)) : QVariant();
        }
        case fx::ParamColor: {
            QColor c;
            if (!toColor(value, c)) return QVariant();
            const double rgb[3] = {colourLevel(c.redF()), colourLevel(c.greenF()),
                                   colourLevel(c.blueF())};
            return colorOf(rgb);
        }
        case fx::ParamPoint: {
            QPointF p;
            return toPoint(value, p) ? QVariant(p) : QVariant();
        }
        case fx::ParamImageFile: {
            QString text;
            if (!toText(value, text)) return QVariant();
            // The path goes through UTF-8, as the record holds it, so both give the same text.
            return text.isEmpty() ? QString() : QString::fromUtf8(text.toUtf8());
        }
        default:
            return QVariant();
    }
}

bool Parameter::wouldChange(const QVariant& value) const {
    const QVariant n = normalized(value);
    // A value that would be refused never counts as a change.
    if (!n.isValid()) return false;
    // An integer range keeps its double unrounded: compare what is stored.
    if (record_->type == fx::ParamRange) return n.toDouble() != record_->v.range.value;
    // Other types compare in their reported form, so list values compare by item text.
    return !valueText::same(n, this->value());
}

bool Parameter::isDefault() const {
    // Compares reported values, so an integer range at 2.4 with default 2.0 counts as default,
    // both reading 2.
    return valueText::same(value(), defaultValue());
}

bool Parameter::isHidden() const {
    return record_->type == fx::ParamPoint || record_->hasFlag(fx::ParamHidden);
}

bool Parameter::isEnabled() const {
    return record_->hasFlag(fx::ParamEnabled);
}

bool Parameter::notifiesChange() const {
    return record_->hasFlag(fx::ParamNotify);
}

bool Parameter::isChangedByEffect() const {
    return record_->hasFlag(fx::ParamChangedByEffect);
}

bool Parameter::isChanged() const {
    return record_->hasFlag(fx::ParamChanged);
}

// -1 marks a continuous variation, 2 a toggle's two states, and 0 a type whose varied value is its
// current one.
int Parameter::variationSteps() const {
    switch (record_->type) {
        case fx::ParamRange:
        case fx::ParamColor:
            return -1;
        case fx::ParamToggle:
            return 2;
        default:
            return 0;
    }
}

QVariant Parameter::variedValue(double t, double spread) const {
    const fx::ParamRecord& r = *record_;
    switch (r.type) {
        case fx::ParamRange: {
            const auto& range = r.v.range;
            // The window spans spread times the range, centred on the value and clipped at the
            // limits: limits 0..100, value 90 and spread 0.4 give 70..100, and t 0.5 gives 85.
            const double half = (range.maximum - range.minimum) * spread * 0.5;
            const double low = std::max(range.minimum, range.value - half);
            const double high = std::min(range.maximum, range.value + half);
            return rangeVariant(r, low + t * (high - low));
        }
        case fx::ParamToggle:
            return t > 0;
        case fx::ParamColor: {
            const QColor c = colorOf(r.v.color.value);
            float hue, saturation, brightness, alpha;
            c.getHsvF(&hue, &saturation, &brightness, &alpha);
            if (hue < 0) return c;  // achromatic: no hue to vary
            // The hue sweeps a span of spread centred on the current hue: hue 0.95, spread 0.2 and
            // t 1 give 1.05, wrapped to 0.05 below.
            double h = (hue - spread * 0.5) + t * spread;
            // Wrapped into 0..1; a spread above 1 may need more than one turn.
            h -= std::floor(h);
            // Saturation and brightness stay as they are; the result is opaque.
            return QColor::fromHsvF(float(h), saturation, brightness, 1.0f);
        }
        default:
            return value();
    }
}

bool Parameter::reset() {
    // Goes through setValue, so the default is converted and compared like any input, and the
    // change marks follow setValue's result.
    return setValue(defaultValue());
}

void Parameter::clearChanged() {
    // Also clears the mark the effect sets itself, so afterwards isChanged and isChangedByEffect
    // both read false.
    record_->flags &= ~(kChangeMarks | fx::ParamChangedByEffect);
}

bool Parameter::save(QDomElement& element) const {
    element.setAttribute(QStringLiteral("id"), id_);
    // The text is the reported value: a list writes its item text, an integer range its rounded
    // number.
    element.appendChild(element.ownerDocument().createTextNode(valueText::toText(value())));
    return true;
}

bool Parameter::load(const QDomElement& element) {
    const QVariant v = fromText(element.text());
    // A value that setValue refuses leaves the parameter unchanged; load returns true either way.
    if (v.isValid()) setValue(v);
    return true;
}

QVariant Parameter::fromText(const QString& text) const {
    // Points, colours, numbers and list items all convert from their text in setValue.
    return text;
}
