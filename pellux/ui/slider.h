#pragma once

// The editor of a range: a horizontal slider and a small text field side by side, editing a
// real number with a fixed number of decimals through an integer slider (the position is the
// value times 10^decimals, truncated toward zero). The field shows numbers in one locale, the
// widget's, and is as wide as the range's longest value needs. It takes whatever is typed;
// on Return or when the focus leaves it the text is read whole (readTyped) and taken inside
// the range, or refused, marked, with the value kept; Escape drops it. A field left as shown
// changes nothing. A typed value is announced as a whole gesture: sliderPressed,
// valueChanged, sliderReleased.

#include <QLocale>
#include <QWidget>

class CustomSlider;
class SliderLineEdit;

class Slider : public QWidget {
    Q_OBJECT

public:
    explicit Slider(QWidget* parent = nullptr);
    // A drag still held ends here, so that whoever follows the gesture sees its release; text
    // left typed in the field goes with the slider, untaken.
    ~Slider() override;

    void setDecimals(int decimals);
    int decimals() const { return decimals_; }
    void setRange(float minimum, float maximum);
    void setPageStep(float step);
    float value() const;
    // The position as the decimal value it stands for, without the float's rounding
    // (position 2999 with one decimal is 299.9, not 299.899993896484).
    double exactValue() const;
    // The slider position as a value.
    float toFloat(int position) const;
    // The text the field shows for a value.
    QString text(float value) const;
    // The number a typed text means, in any locale: one sign ('-', '+', the minus sign U+2212
    // or the locale's), digits, a decimal point, thousands separators and an exponent ("1e3",
    // "2.5E-2"). '.' or ',', whichever was typed, is the decimal point, and the locale's group
    // separator is read as one only where it cannot group thousands ("5.500" is 5500 under a
    // German locale, "7,5" is 7.5 under an English one); where both are typed the last one is
    // the decimal point and the other must group thousands ("12,345.6", "12.345,6"). A number
    // beyond what a double holds is an infinity of its sign. False for a text that is no number
    // (empty, a sign alone, two decimal points, any other character).
    static bool readTyped(const QString& text, const QLocale& locale, double& out);

    CustomSlider* slider() const { return slider_; }
    SliderLineEdit* lineEdit() const { return edit_; }

signals:
    void valueChanged(int position);
    void sliderPressed();
    void sliderReleased();

public slots:
    void setValue(float value);
    void setValue(int position);
    void onValueChanged(int position);
    void onEdited();
    // Escape in the field: what was typed goes, the value shows again.
    void onAbandoned();

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    float scale() const;
    int toPosition(float value) const;
    // The position of a typed value: its digits cut after the decimals, not rounded.
    int typedPosition(double value) const;
    void updateText(float value);
    // The field's length and width from the texts of the range's ends.
    void fitText();
    // Ends a drag that can no longer end by itself (the slider hidden or going).
    void releaseDrag();
    void useLocale();

    CustomSlider* slider_;
    SliderLineEdit* edit_;
    int decimals_ = 0;
    QLocale locale_;
};
