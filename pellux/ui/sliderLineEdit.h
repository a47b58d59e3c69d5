#pragma once

// The text field of a slider: it selects its whole text when it gets the focus or is clicked,
// so that a typed value replaces the old one. It takes whatever is typed, whole; the slider
// reads it when the edit ends. Escape drops what was typed (abandoned), and a text the slider
// refused is marked for a moment in a warning colour while the field shows the value kept.

#include <QLineEdit>
#include <QTimer>

class SliderLineEdit : public QLineEdit {
    Q_OBJECT

public:
    // How long the mark of a refused text lasts.
    static constexpr int kRefusedMarkMs = 800;

    explicit SliderLineEdit(QWidget* parent = nullptr);

    // Marks the field: what was typed was refused (its text is the value kept by then).
    void markRefused();
    bool isMarkedRefused() const { return mark_.isActive(); }

signals:
    // Escape was pressed over typed text that is not yet taken.
    void abandoned();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void clearMark();

    QTimer mark_;
};
