#include "ui/slider.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <cmath>
#include <limits>

#include "ui/customSlider.h"
#include "ui/sliderLineEdit.h"

namespace {

// Lets through what may become a number: the range is the slider's, which takes a value
// beyond it at its end, and a '.' counts as the locale's decimal point, as on a keypad. A
// text that is no number when the edit ends is refused by the slider, which shows its value
// again.
class TypedNumberValidator : public QDoubleValidator {
public:
    using QDoubleValidator::QDoubleValidator;

    State validate(QString& input, int& pos) const override {
        const QString point = locale().decimalPoint();
        if (point != QLatin1String(".")) input.replace(QLatin1Char('.'), point);
        const State state = QDoubleValidator::validate(input, pos);
        return state == Invalid ? Invalid : Acceptable;
    }
};

}  // namespace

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
    // Signs the range has no room for are refused as typed; sizes beyond it are taken at its
    // ends when the edit ends.
    const double least = minimum < 0 ? -std::numeric_limits<double>::max() : 0.0;
    validator_->setRange(least, std::numeric_limits<double>::max(), decimals_);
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

void Slider::onEdited() {
    bool ok = false;
    const double v = locale_.toDouble(edit_->text(), &ok);
    if (!ok || !std::isfinite(v)) {
        // No number: refused, and the field shows the value again.
        updateText(value());
        return;
    }
    emit sliderPressed();
    // A value beyond the range is taken at its end.
    const int position = std::clamp(toPosition(float(v)), slider_->minimum(), slider_->maximum());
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
