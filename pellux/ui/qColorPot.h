#pragma once

// The editor of a colour: a small button showing the colour as a swatch with a picker icon
// beside it. Clicking the swatch opens the colour dialog; pressing on the picker starts a
// sampling, in which the next click picks the colour under the pointer from the viewer (the
// button asks through ColorPickerProxy::requestSample and the viewer answers with setColor);
// Escape ends it unchanged. Colours can be dragged from one button to another. Only one button
// samples at a time; a sampling ends when its button goes or when endSampling() is called (the
// window does on closing). A grey-only mode edits a grey level with a popup slider instead.

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPoint>

class CustomSlider;
class QFrame;

class QColorPot : public QAbstractButton {
    Q_OBJECT

public:
    explicit QColorPot(QWidget* parent = nullptr);
    ~QColorPot() override;

    QColor color() const { return color_; }
    bool isGrayOnly() const { return grayOnly_; }
    bool grabsFromScreen() const { return grabFromScreen_; }
    QSize sizeHint() const override;

    // The picker's rectangle, where a press starts a sampling.
    QRect pickerRect() const;
    // The button that is sampling, or null.
    static QColorPot* samplingButton();
    // Ends any sampling in progress, putting back the colour it began with.
    static void endSampling();

signals:
    void changed(QColor color);
    void requestSample(QPoint globalPosition, QColorPot* button);

public slots:
    void setGrayOnly(bool on);
    void setGrabFromScreen(bool on);
    // Stores and repaints; emits nothing.
    void setColor(const QColor& color);
    void clicked(bool checked);
    void onSlider(int position);
    void onSliderReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void startSampling();
    // The colour under the global point: the screen's pixel when grabbing from the screen,
    // otherwise the viewer's answer.
    QColor sampleAt(const QPoint& globalPosition);
    // Sets the colour and emits changed() when it differs.
    void takeColor(const QColor& color);
    QSize iconSize16() const;

    QColor color_ = Qt::white;
    QIcon icon_;
    bool grayOnly_ = false;
    bool grabFromScreen_ = false;
    QFrame* popup_ = nullptr;
    CustomSlider* graySlider_ = nullptr;
};
