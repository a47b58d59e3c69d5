#pragma once

// A range's editor: a Slider set up from the parameter's decimals, range and style bits. The
// slider's press and release bracket a gesture; values travel at the slider's single
// precision. A drag cut short (the slider hidden or deleted) still ends its gesture.

#include "ui/paramController.h"

#include "ui/slider.h"

class RangeController : public ParamController {
    Q_OBJECT

public:
    RangeController(Parameter* parameter, QObject* parent);
    ~RangeController() override;

    void setParameter(Parameter* parameter) override;
    Slider* slider() const { return slider_; }

    // The slider background style for a range record's style bits.
    static int backgroundStyle(uint32_t styleFlags);

public slots:
    void refresh() override;
    void onValueChanged(int position);
    void onSliderPressed();
    void onSliderReleased();

private:
    void setUp();

    QPointer<Slider> slider_;
    bool pressed_ = false;
};
