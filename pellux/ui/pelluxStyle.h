#pragma once

// The dark look of the plug-in's window: a proxy over Qt's Windows style that installs dark
// class palettes, draws buttons, grooves, handles, frames, headers, tabs and scroll bars as
// shaded gradients with capsule or cut-corner outlines, and gives message boxes our own icons.
// The filter run installs one instance as the application style before any window exists; the
// application owns it from then on.

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QProxyStyle>
#include <utility>

class QApplication;

class PelluxStyle : public QProxyStyle {
    Q_OBJECT

public:
    PelluxStyle();
    ~PelluxStyle() override;

    // Every dark partner colour of a gradient is the base colour darkened by this factor.
    int shadeFactor() const { return shadeFactor_; }

    using QProxyStyle::polish;
    void polish(QApplication* application) override;
    void polish(QWidget* widget) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // The top and bottom colours of a shaded button for the option's state.
    std::pair<QColor, QColor> buttonColors(const QStyleOption& option, bool highlight) const;
    // A rounded outline along the orientation, each cap made of five straight segments; the
    // rectangle's edges are inclusive, as QRect's right() and bottom().
    static QPainterPath capsule(const QRect& rect, Qt::Orientation orientation);

private:
    enum MessageIcon { InformationIcon, WarningIcon, CriticalIcon, QuestionIcon, IconCount };

    void installPalettes(QApplication* application);
    QIcon messageIcon(MessageIcon which) const;

    void drawCommandPanel(const QStyleOption& option, QPainter* painter, bool highlight) const;
    void drawCheckMark(const QStyleOption& option, QPainter* painter) const;
    void drawArrow(PrimitiveElement element, const QStyleOption& option, QPainter* painter) const;
    // Fills over a capsule along `outline`; `shading` is the direction the gradient runs
    // (vertical: top to bottom).
    void drawSunkenFill(const QStyleOption& option, QPainter* painter, const QRect& rect,
                        int darken, Qt::Orientation outline, Qt::Orientation shading) const;
    void drawRaisedFill(const QStyleOption& option, QPainter* painter, const QRect& rect,
                        bool highlight, Qt::Orientation outline, Qt::Orientation shading) const;
    void drawPanelFill(const QStyleOption& option, QPainter* painter, const QRect& rect,
                       Qt::Orientation gradient = Qt::Vertical) const;
    void drawLineEditPanel(const QStyleOption& option, QPainter* painter, const QWidget* widget,
                           int darken, bool isLineEdit) const;
    void drawMenuItem(const QStyleOption& option, QPainter* painter, const QWidget* widget) const;
    void drawScrollBar(const QStyleOptionComplex& option, QPainter* painter,
                       const QWidget* widget) const;
    void drawSlider(const QStyleOptionComplex& option, QPainter* painter,
                    const QWidget* widget) const;
    // The colour ramp a CustomSlider asks for behind its groove (its backgroundStyle).
    void drawSliderRamp(const QStyleOption& option, QPainter* painter, const QRect& groove,
                        int background, Qt::Orientation orientation) const;
    void drawComboBox(const QStyleOptionComplex& option, QPainter* painter,
                      const QWidget* widget) const;
    void drawSpinBox(const QStyleOptionComplex& option, QPainter* painter,
                     const QWidget* widget) const;

    static constexpr int kMirroredRamp = 0x1000;
    int shadeFactor_ = 180;
    // Built on first request; they go with the style, so no pixmap outlives the application.
    mutable QIcon messageIcons_[IconCount];
};
