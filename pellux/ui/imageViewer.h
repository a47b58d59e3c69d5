#pragma once

// Shows one picture source at a zoom factor: panning by mouse drag (middle button, any button
// in pan mode, or with the space bar held), zooming by wheel and by command, and a cached
// pixmap of exactly the visible part. It renders nothing itself: it asks its source for the
// visible region at display size.

#include <QCursor>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "fx/rect.h"

class ImageSource;

class ImageViewer : public QWidget {
    Q_OBJECT

public:
    explicit ImageViewer(QWidget* parent = nullptr);
    ~ImageViewer() override;

    // The zoom used for display.
    virtual float zoomFactor() const { return zoom_; }
    virtual float minZoom() const { return minZoom_; }
    virtual float maxZoom() const { return maxZoom_; }
    virtual void beginDrag() { dragging_ = true; }
    virtual void endDrag() { dragging_ = false; }
    virtual QPixmap toPixmap(const QImage& image);
    // Recomputes the geometry from the zoom, the offsets and the widget's size.
    virtual void updateView();
    virtual void drawImage(QPainter& painter);

    QSize sizeHint() const override { return sizeHint_; }

    ImageSource* source() const { return source_; }
    QSize sourceSize() const { return sourceSize_; }
    QSize zoomedSize() const { return zoomedSize_; }
    // The visible part of the picture, in source pixels.
    QRect renderRegion() const { return renderRegion_; }
    // Where the whole zoomed picture lies, in widget pixels (may reach beyond the widget).
    QRect imageRect() const { return imageRect_; }
    QRect visibleRect() const { return visibleRect_; }
    QSize margin() const { return margin_; }
    double offsetX() const { return offsetX_; }
    double offsetY() const { return offsetY_; }
    bool isDragging() const { return dragging_; }
    bool isPanMode() const { return panMode_; }
    QPointF viewToSource(const QPointF& point) const;
    QPointF sourceToView(const QPointF& point) const;
    // The render region as the sources take it.
    fx::Rect renderRect() const;

signals:
    void viewChanged();
    void zoomChanged();

public slots:
    virtual void setSource(const ImageSource* source);
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void zoom100();
    void zoom(float value);
    void zoom(const QPoint& point, float value);
    void setPanMode(bool on);
    void scroll(int x, int y);
    void centerView(const QPoint& point);
    void setZoomRange(float minZ, float maxZ);
    void enableWheel(bool on) { wheelEnabled_ = on; }
    void setMargin(const QSize& margin);
    void updateImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Asks the source for the visible region at display size and keeps it as the pixmap when
    // dirty. A source that fails leaves the old pixmap.
    void renderCache();
    void markDirty() { dirty_ = true; }
    // Sets the geometry a subclass computed itself; dirty when the region or the picture's
    // place changed.
    void setViewGeometry(const QRect& image, const QRect& visible, const QRect& region);
    const QPixmap& cachedPixmap() const { return pixmap_; }

private:
    void saveCursor();
    void restoreCursor();

    QSize sizeHint_{1000, 800};
    ImageSource* source_ = nullptr;
    QSize margin_{10, 10};
    float minZoom_ = 0.1f;
    float maxZoom_ = 10.0f;
    float zoom_ = 1.0f;
    QSize sourceSize_{0, 0};
    QSize zoomedSize_{0, 0};
    QRect renderRegion_{0, 0, 0, 0};
    QRect imageRect_;
    QRect visibleRect_;
    double offsetX_ = 0.0;
    double offsetY_ = 0.0;
    QPixmap pixmap_;
    bool dirty_ = false;
    bool dragging_ = false;
    bool panMode_ = false;
    bool spaceHeld_ = false;
    bool cursorSaved_ = false;
    bool wheelEnabled_ = true;
    QPoint pressPosition_;
    QPoint pressTopLeft_;
    QPoint pressBottomRight_;
    QCursor openHand_{Qt::OpenHandCursor};
    QCursor closedHand_{Qt::ClosedHandCursor};
    QCursor savedCursor_;
};
