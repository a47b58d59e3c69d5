#include "ui/slider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/customSlider.h"
#include "ui/sliderLineEdit.h"

namespace {

constexpr char16_t kMinusSign = 0x2212;

bool isMinus(QChar c, const QLocale& locale) {
    return c == QLatin1Char('-') || c == QChar(kMinusSign) || QString(c) == locale.negativeSign();
}

bool isSign(QChar c, const QLocale& locale) {
    return isMinus(c, locale) || c == QLatin1Char('+') || QString(c) == locale.positiveSign();
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

// Takes a leading sign off the text; true when it was a minus.
bool takeSign(QString& text, const QLocale& locale) {
    if (text.isEmpty() || !isSign(text.front(), locale)) return false;
    const bool minus = isMinus(text.front(), locale);
    text.remove(0, 1);
    return minus;
}

// Digits of any script become ASCII digits; false when anything else is left but the allowed
// characters.
bool asciiDigits(QString& text, QLatin1String allowed = QLatin1String()) {
    for (QChar& c : text) {
        if (c.isDigit()) {
            c = QChar(char16_t(u'0' + c.digitValue()));
        } else if (!allowed.contains(c)) {
            return false;
        }
    }
    return true;
}

// Whether the digits are grouped in threes by `group` ("5.500", "1.234.567"), the first group
// not starting with a zero.
bool groupsThousands(const QString& digits, QChar group) {
    const QStringList parts = digits.split(group);
    if (parts.size() < 2 || parts.first().isEmpty() || parts.first().size() > 3 ||
        parts.first().startsWith(QLatin1Char('0')))
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].size() != 3) return false;
    return true;
}

// Drops the thousands separators from the digits before the decimal point (at `point`, or
// none when negative); false, with the text as it was, where `group` stands there other than
// between groups of three.
bool dropGroups(QString& text, qsizetype point, QChar group) {
    const QString whole = point < 0 ? text : text.left(point);
    if (!whole.contains(group)) return true;
    if (!groupsThousands(whole, group)) return false;
    text = QString(whole).remove(group) + text.mid(whole.size());
    return true;
}

// The part of a number before its exponent, in plain form ("12345.6"), or empty when it is no
// number.
QString plainDigits(QString text, const QLocale& locale) {
    // A group separator that is neither '.' nor ',' (a space) is dropped wherever it stands.
    const QString groupText = locale.groupSeparator();
    const QChar group = groupText.size() == 1 ? groupText.front() : QChar();
    if (!group.isNull() && !isSeparator(group)) text.remove(group);
    const qsizetype dots = text.count(QLatin1Char('.')), commas = text.count(QLatin1Char(','));
    if (dots > 0 && commas > 0) {
        // Both: the last is the decimal point, once, and the other groups thousands before it
        // ("12,345.6", "12.345,6").
        const qsizetype point = std::max(text.lastIndexOf(QLatin1Char('.')),
                                         text.lastIndexOf(QLatin1Char(',')));
        const QChar decimal = text.at(point);
        if (text.count(decimal) != 1) return QString();
        const QChar other = decimal == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
        if (!dropGroups(text, point, other)) return QString();
    } else if (!group.isNull() && isSeparator(group) && text.count(group) > 0) {
        // One kind only: the locale's group separator is one where it groups whole thousands
        // ("5.500" under a German locale); otherwise it is the decimal point ("7,5" under an
        // English one).
        dropGroups(text, -1, group);
    }
    // What separator is left is the decimal point; a second one makes no number.
    qsizetype separators = 0;
    for (QChar& c : text)
        if (isSeparator(c)) {
            c = QLatin1Char('.');
            ++separators;
        }
    if (separators > 1 || !asciiDigits(text, QLatin1String(".")) ||
        text == QLatin1String(".") || text.isEmpty())
        return QString();
    return text;
}

}  // namespace

bool Slider::readTyped(const QString& typed, const QLocale& locale, double& out) {
    QString text = typed.trimmed();
    const bool negative = takeSign(text, locale);
    // An exponent ends the number: "1e3", "2.5E-2".
    QString exponent;
    const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        QString power = text.mid(e + 1);
        text.truncate(e);
        const bool smaller = takeSign(power, locale);
        if (power.isEmpty() || !asciiDigits(power)) return false;
        exponent = QLatin1String(smaller ? "e-" : "e") + power;
    }
    const QString digits = plainDigits(text, locale);
    if (digits.isEmpty()) return false;
    bool ok = false;
    double v = (digits + exponent).toDouble(&ok);
    // The text is a number by now: a conversion that fails went beyond what a double holds,
    // an infinity upward (taken at the range's end), zero downward.
    if (!ok && !std::isinf(v)) v = 0.0;
    out = negative ? -v : v;
    return true;
}

Slider::Slider(QWidget* parent)
    : QWidget(parent),
      slider_(new CustomSlider(Qt::Horizontal)),
      edit_(new SliderLineEdit) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    useLocale();
    layout->addWidget(slider_);
    layout->addWidget(edit_);
    edit_->setFrame(false);
    fitText();
    connect(edit_, &QLineEdit::editingFinished, this, &Slider::onEdited);
    connect(edit_, &SliderLineEdit::abandoned, this, &Slider::onAbandoned);
    connect(slider_, &QSlider::valueChanged, this, &Slider::onValueChanged);
    connect(slider_, &QSlider::valueChanged, this, &Slider::valueChanged);
    connect(slider_, &QSlider::sliderPressed, this, &Slider::sliderPressed);
    connect(slider_, &QSlider::sliderReleased, this, &Slider::sliderReleased);
    updateText(value());
}

Slider::~Slider() {
    // The field may still lose the focus as the widgets go (a window closing around it): what
    // it reports then finds no slider to read it.
    disconnect(edit_, nullptr, this, nullptr);
    releaseDrag();
}

void Slider::useLocale() {
    // Group separators are never shown: "14000.0" stays one number in every locale.
    locale_ = locale();
    locale_.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
}

float Slider::scale() const {
    return float(std::pow(10.0, decimals_));
}

int Slider::toPosition(float value) const {
    const double scaled = decimals_ > 0 ? double(value * scale()) : double(value);
    if (!(scaled == scaled)) return 0;
    // Truncated toward zero, held inside the integers the slider can take.
    return int(std::clamp(std::trunc(scaled), -2147483647.0, 2147483647.0));
}

float Slider::toFloat(int position) const {
    if (decimals_ == 0) return float(position);
    return float(double(position) / double(scale()));
}

void Slider::setDecimals(int decimals) {
    decimals_ = std::clamp(decimals, 0, 6);
    fitText();
}

void Slider::setRange(float minimum, float maximum) {
    slider_->setRange(toPosition(minimum), toPosition(maximum));
    fitText();
    updateText(value());
}

void Slider::setPageStep(float step) {
    slider_->setPageStep(toPosition(step));
}

void Slider::setValue(float value) {
    slider_->setValue(toPosition(value));
}

void Slider::setValue(int position) {
    slider_->setValue(position);
}

float Slider::value() const {
    return toFloat(slider_->value());
}

void Slider::onValueChanged(int position) {
    updateText(toFloat(position));
}

QString Slider::text(float value) const {
    if (decimals_ == 0) return locale_.toString(qint64(std::trunc(double(value))));
    return locale_.toString(double(value), 'f', decimals_);
}

void Slider::updateText(float value) {
    edit_->setText(text(value));
}

void Slider::fitText() {
    // As wide as the longer end of the range, so that no value shown is ever cut ("14000.0").
    // What is typed is not held to that length: it is read whole when the edit ends.
    const int length = std::max<int>({int(text(toFloat(slider_->minimum())).size()),
                                      int(text(toFloat(slider_->maximum())).size()), 1});
    const QFontMetrics metrics(edit_->font());
    const int needed = metrics.horizontalAdvance(QString(length, QLatin1Char('8'))) + 6;
    edit_->setFixedWidth(std::max(3 * edit_->sizeHint().height(), needed));
}

int Slider::typedPosition(double v) const {
    // The typed digits themselves, cut after the decimals shown: 0.29 is 29 hundredths, though
    // the nearest double times 100 lies just below 29.
    const double scaled = v * std::pow(10.0, decimals_);
    const double nearest = std::round(scaled);
    const double position = std::abs(scaled - nearest) <= 1e-9 * std::max(1.0, std::abs(scaled))
                                ? nearest
                                : std::trunc(scaled);
    return int(std::clamp(position, -2147483647.0, 2147483647.0));
}

double Slider::exactValue() const {
    return double(slider_->value()) / std::pow(10.0, decimals_);
}

void Slider::onEdited() {
    // Only what the user typed is taken: Return on the value shown, or the focus leaving it,
    // changes nothing.
    if (!edit_->isModified()) return;
    double v = 0;
    if (!readTyped(edit_->text(), locale_, v)) {
        // No number: refused where it shows, and the field shows the value kept.
        updateText(value());
        edit_->markRefused();
        return;
    }
    emit sliderPressed();
    // A value beyond the range is taken at its end, a negative one below a range without
    // negatives at its least.
    const int position = std::clamp(typedPosition(v), slider_->minimum(), slider_->maximum());
    slider_->setValue(position);
    emit valueChanged(position);
    emit sliderReleased();
    // A value beyond the range was clamped by the slider: show what it holds.
    updateText(value());
}

void Slider::onAbandoned() {
    updateText(value());
    if (edit_->hasFocus()) edit_->selectAll();
}

void Slider::releaseDrag() {
    if (slider_->isSliderDown()) slider_->setSliderDown(false);
}

void Slider::hideEvent(QHideEvent* event) {
    releaseDrag();
    QWidget::hideEvent(event);
}

void Slider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        useLocale();
        fitText();
        updateText(value());
    } else if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        releaseDrag();
    }
    QWidget::changeEvent(event);
}
