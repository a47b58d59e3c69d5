#include "ui/slider.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <cmath>
#include <limits>

#include "ui/customSlider.h"
#include "ui/sliderLineEdit.h"

namespace {

bool isSign(QChar c, const QLocale& locale) {
    return c == QLatin1Char('-') || c == QLatin1Char('+') || QString(c) == locale.negativeSign() ||
           QString(c) == locale.positiveSign();
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

// Lets through what may become a number: digits, '.' and ',' and a leading sign, whatever the
// range (the slider takes a value beyond it at its end, a negative one too). A text that is no
// number when the edit ends is refused by the slider, which shows its value again.
class TypedNumberValidator : public QDoubleValidator {
public:
    using QDoubleValidator::QDoubleValidator;

    State validate(QString& input, int&) const override {
        const QLocale here = locale();
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c.isDigit() || isSeparator(c) || QString(c) == here.groupSeparator()) continue;
            if (i == 0 && isSign(c, here)) continue;
            return Invalid;
        }
        return Acceptable;
    }
};

// Whether the digits before `point` are grouped in threes by `group` ("5.500", "1.234.567"),
// the first group not starting with a zero.
bool groupsThousands(const QString& digits, QChar group) {
    const QStringList parts = digits.split(group);
    if (parts.size() < 2 || parts.first().isEmpty() || parts.first().size() > 3 ||
        parts.first().startsWith(QLatin1Char('0')))
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].size() != 3) return false;
    return true;
}

}  // namespace

bool Slider::readTyped(const QString& typed, const QLocale& locale, double& out) {
    QString text = typed.trimmed();
    bool negative = false;
    if (!text.isEmpty() && isSign(text.front(), locale)) {
        negative =
            text.front() == QLatin1Char('-') || QString(text.front()) == locale.negativeSign();
        text.remove(0, 1);
    }
    // The locale's group separator is a thousands separator only where it groups whole
    // thousands before any decimal point; a group separator that is neither '.' nor ',' (a
    // space) is dropped wherever it stands.
    const QString groupText = locale.groupSeparator();
    const QChar group = groupText.size() == 1 ? groupText.front() : QChar();
    if (!group.isNull() && !isSeparator(group)) text.remove(group);
    if (!group.isNull() && isSeparator(group)) {
        const QChar other = group == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
        const qsizetype point = text.indexOf(other);
        const QString whole = point < 0 ? text : text.left(point);
        if (groupsThousands(whole, group))
            text = QString(whole).remove(group) + text.mid(whole.size());
    }
    // What separator is left, '.' or ',', is the decimal point; a second one makes no number.
    qsizetype separators = 0;
    for (QChar& c : text)
        if (isSeparator(c)) {
            c = QLatin1Char('.');
            ++separators;
        }
    if (separators > 1 || text.isEmpty() || text == QLatin1String(".")) return false;
    for (const QChar c : std::as_const(text))
        if (!c.isDigit() && c != QLatin1Char('.')) return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out = negative ? -v : v;
    return true;
}

Slider::Slider(QWidget* parent)
    : QWidget(parent),
      slider_(new CustomSlider(Qt::Horizontal)),
      edit_(new SliderLineEdit),
      validator_(new TypedNumberValidator(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    validator_->setNotation(QDoubleValidator::StandardNotation);
    useLocale();
    layout->addWidget(slider_);
    layout->addWidget(edit_);
    edit_->setFrame(false);
    edit_->setValidator(validator_);
    fitText();
    connect(edit_, &QLineEdit::editingFinished, this, &Slider::onEdited);
    connect(slider_, &QSlider::valueChanged, this, &Slider::onValueChanged);
    connect(slider_, &QSlider::valueChanged, this, &Slider::valueChanged);
    connect(slider_, &QSlider::sliderPressed, this, &Slider::sliderPressed);
    connect(slider_, &QSlider::sliderReleased, this, &Slider::sliderReleased);
    updateText(value());
}

Slider::~Slider() {
    releaseDrag();
}

void Slider::useLocale() {
    // Group separators are neither shown nor taken: "14000.0" stays one number in every locale.
    locale_ = locale();
    locale_.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    validator_->setLocale(locale_);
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
    validator_->setDecimals(decimals_);
    fitText();
}

void Slider::setRange(float minimum, float maximum) {
    slider_->setRange(toPosition(minimum), toPosition(maximum));
    // Values beyond the range, of either sign, are taken at its ends when the edit ends.
    validator_->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                         decimals_);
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
    // As long as the longer end of the range, so that no value is ever cut ("14000.0").
    const int length = std::max<int>({int(text(toFloat(slider_->minimum())).size()),
                                      int(text(toFloat(slider_->maximum())).size()), 1});
    edit_->setMaxLength(length);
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
    double v = 0;
    if (!readTyped(edit_->text(), locale_, v)) {
        // No number: refused, and the field shows the value again.
        updateText(value());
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
