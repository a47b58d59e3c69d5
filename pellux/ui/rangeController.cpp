/*
 * Binds a range parameter to a Slider. setUp() copies the parameter's decimals, bounds, page step
 * and background style into the slider with its signals blocked, and refresh() shows the
 * parameter's value the same way. Slider moves come back as changed() carrying the exact decimal
 * value. A press emits beginChange() and a release emits endChange(); pressed_ lets the destructor
 * close a gesture that was left open.
 */
#include "ui/rangeController.h"

#include <cmath>

#include "pellux/rangeParameter.h"
#include "ui/customSlider.h"
#include "ui/slider.h"

RangeController::RangeController(Parameter* parameter, QObject* parent)
    : ParamController(parameter, parent), slider_(new Slider) {
    setWidget(slider_);
    connect(slider_, &Slider::valueChanged, this, &RangeController::onValueChanged);
    connect(slider_, &Slider::sliderPressed, this, &RangeController::onSliderPressed);
    connect(slider_, &Slider::sliderReleased, this, &RangeController::onSliderReleased);
    if (parameter) setUp();
}

RangeController::~RangeController() {
    // The gesture ends with the controller even if the slider never reported its release.
    if (slider_) disconnect(slider_, nullptr, this, nullptr);
    if (pressed_) {
        pressed_ = false;
        emit endChange();
    }
}

int RangeController::backgroundStyle(uint32_t styleFlags) {
    int style = 0;
    // The 0x40000 bit is masked out before matching, so it combines with any of the styles below
    // and adds kMirrored. Any unmatched value gives style 0.
    switch (styleFlags & fx::ParamSliderStyleMask & ~0x40000u) {
        case 0x100:
            style = 1;
            break;
        case 0x200:
            style = 2;
            break;
        case 0x400:
            style = 4;
            break;
        case 0x800:
            style = 7;
            break;
        case 0x8000:
            style = 128;
            break;
        case 0x10000:
            style = 68;
            break;
        case 0x20000:
            style = 24;
            break;
        default:
            break;
    }
    if (styleFlags & 0x40000u) style |= CustomSlider::kMirrored;
    return style;
}

void RangeController::setParameter(Parameter* parameter) {
    ParamController::setParameter(parameter);
    if (parameter) setUp();
}

void RangeController::setUp() {
    const auto* range = dynamic_cast<const RangeParameter*>(parameter());
    if (!range || !slider_) return;
    // Signals are blocked so that a position clamped by the new range or decimals emits no
    // valueChanged, and so no changed() reaches the parameter.
    const QSignalBlocker block(slider_);
    slider_->setDecimals(range->decimals());
    slider_->setRange(float(range->minimum()), float(range->maximum()));
    // The page step is a tenth of the span; a range of 0 to 100 pages by 10.
    slider_->setPageStep(float(double(float(range->maximum() - range->minimum())) / 10.0));
    slider_->slider()->setBackgroundStyle(backgroundStyle(range->styleFlags()));
}

void RangeController::refresh() {
    if (slider_ && parameter()) {
        // Signals are blocked so that showing the parameter's value does not send it back as a
        // change.
        const QSignalBlocker block(slider_);
        slider_->setValue(float(parameter()->value().toDouble()));
    }
    ParamController::refresh();
}

void RangeController::onValueChanged(int) {
    if (!slider_ || !parameter()) return;
    // The decimal value of the position, so that a typed 299.9 is recorded as 299.9.
    const double v = slider_->exactValue();
    const double current = parameter()->value().toDouble();
    // Only a value that differs from the parameter's is reported, so a position that maps onto the
    // stored value records nothing.
    if (v != current || std::isnan(v) || std::isnan(current)) emit changed(QVariant(v));
}

void RangeController::onSliderPressed() {
    pressed_ = true;
    emit beginChange();
}

void RangeController::onSliderReleased() {
    pressed_ = false;
    emit endChange();
}
