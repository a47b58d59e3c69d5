#pragma once

// The text field of a slider: it selects its whole text when it gets the focus or is clicked,
// so that a typed value replaces the old one.

#include <QLineEdit>

class SliderLineEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
