#pragma once

// The surface on which custom parameter values draw their controls over the viewer's picture
// and hit-test the mouse: widget pixels, with the viewer's handle size.

#include <QObject>

#include "effectkit/overlay.h"

class QPainter;
class ImageViewer;

class ViewerOverlay : public QObject, public fx::Overlay {
    Q_OBJECT

public:
    explicit ViewerOverlay(ImageViewer* viewer);

    // The painter of the paint in progress; null outside painting (drawing then does nothing).
    void setPainter(QPainter* painter) { painter_ = painter; }
    QPainter* painter() const { return painter_; }

    void update() override;
    void setColor(uint8_t blue, uint8_t green, uint8_t red) override;
    void drawLine(const fx::Point& a, const fx::Point& b) override;
    void drawRect(const fx::Rect& rect) override;
    void drawHandle(const fx::Point& center, bool selected) override;
    fx::Point toWidget(double x, double y) override;
    void fromWidget(const fx::Point& point, double& x, double& y) override;
    bool hitHandle(const fx::Point& handle, const fx::Point& mouse) override;
    bool hitLine(const fx::Point& a, const fx::Point& b, const fx::Point& mouse,
                 float& position) override;

    // Half the side of a handle square, and the tolerance of hits, in pixels.
    static constexpr int handleSize = 3;

private:
    ImageViewer* viewer_;
    QPainter* painter_ = nullptr;
};
