#pragma once

// A slider that can ask the dark style for a colour ramp behind its groove (black to red for a
// red channel, a hue rainbow, warm to cool...). The low 12 bits of backgroundStyle choose the
// ramp, bit 0x1000 mirrors it; 0 draws the plain groove.

#include <QSlider>

class CustomSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(int backgroundStyle READ backgroundStyle WRITE setBackgroundStyle)

public:
    static constexpr int kMirrored = 0x1000;
    // The least distance, in pixels, that a horizontal slider's handle can travel.
    static constexpr int kMinimumTravel = 100;

    explicit CustomSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    int backgroundStyle() const { return backgroundStyle_; }
    // Repaints only when the style changes.
    void setBackgroundStyle(int style);

    // Wide enough for the handle to travel kMinimumTravel pixels.
    QSize minimumSizeHint() const override;

private:
    int backgroundStyle_ = 0;
};
