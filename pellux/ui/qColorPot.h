#pragma once

// The colour button of colour parameters, as far as the viewer needs it: it holds a colour,
// and its sampling requests reach the viewer through the colour-picker proxy, which answers
// with setColor. (The full button, with its dialog, drag and picking, is the parameter
// editors'.)

#include <QAbstractButton>
#include <QColor>

class QColorPot : public QAbstractButton {
    Q_OBJECT

public:
    // Relays its sampling requests to the colour-picker proxy, which must exist.
    explicit QColorPot(QWidget* parent = nullptr);

    QColor color() const { return color_; }

signals:
    void changed(QColor color);
    void requestSample(const QPoint& global, QColorPot* button);

public slots:
    // Stores the colour and repaints when it differs; emits nothing.
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_{Qt::white};
};
