#pragma once

// The large preview of the main window: the host picture with the active layer's effect,
// compared with the unfiltered picture side by side, split at a movable sash, or A/B while a
// button is held; the handles of the effect's point parameters, dragged as one undoable edit;
// custom parameters drawn and driven through the overlay; a zoom-region mode with a rubber
// band; colour sampling for colour buttons; and a deferred refresh when the effect changes.

#include <QCursor>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QTimer>
#include <QVariant>

#include "pellux/effect.h"
#include "pellux/handles.h"
#include "ui/effectSource.h"
#include "ui/imageViewer.h"

class CustomParameter;
class Layer;
class Parameter;
class QColorPot;
class QRubberBand;
class SetParameterCommand;
class ViewerOverlay;

class Viewer : public ImageViewer {
    Q_OBJECT

public:
    enum DragKind { DragNone = 0, DragPoint = 1, DragSash = 2, DragCustom = 3, DragZoomRect = 4 };

    explicit Viewer(QWidget* parent = nullptr);
    ~Viewer() override;

    float zoomFactor() const override;
    void beginDrag() override;
    void endDrag() override;
    QPixmap toPixmap(const QImage& image) override;
    void updateView() override;
    void drawImage(QPainter& painter) override;

    EffectSource* effectSource() const { return source_; }
    ViewerOverlay* overlay() const { return overlay_; }
    CompareMode compareMode() const { return source_->compareMode; }
    Qt::Orientation sashOrientation() const { return source_->sashOrientation; }
    bool isZoomRectMode() const { return zoomRectMode_; }
    int dragKind() const { return drag_; }
    int hoveredPoint() const { return hoveredPoint_; }
    int hoveredCustom() const { return hoveredCustom_; }
    // Where the unfiltered picture lies side by side.
    QRect secondRect() const { return secondRect_; }
    // The enabled point and custom parameters of the previewed effect, in their order.
    QList<Parameter*> pointParameters() const;
    QList<CustomParameter*> customParameters() const;
    // The handle square of a point parameter, in widget pixels.
    QRect handleRect(const Parameter* parameter) const;
    QPointF handleCentre(const Parameter* parameter) const;
    // Whether the widget point lies on the sash line of the split mode.
    bool onSash(const QPointF& point) const;
    // The colour of the displayed picture under a widget point; invalid off the picture.
    QColor sampleAt(const QPoint& point);
    // A refresh is owed because the effect changed while the viewer was hidden.
    bool isStale() const { return stale_; }

    static constexpr int handleSize = 3;
    // The longest the preview waits for the thumbnail queue before it renders all the same.
    static constexpr int maxQueueWaitMs = 1000;

signals:
    void zoomRectModeChanged(bool on);

public slots:
    void setSource(const ImageSource* source) override;
    void setViewOriginal(bool on);
    void setZoomRectMode(bool on);
    void setCompareMode(CompareMode mode);
    void setSashOrientation(Qt::Orientation orientation);
    void onActiveLayer(Layer* layer);
    void onBeginChange() {}
    void onObserverChanged();
    void onTimer();
    void onBeginEdit();
    void onEndEdit();
    void onRequestColorSample(const QPoint& global, QColorPot* button);
    // The effect or its parameter list changed: hovered items and any drag are let go.
    void resetInteraction();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutSideBySide();
    void drawShadow(QPainter& painter, const QRect& rect);
    void drawSashArrows(QPainter& painter);
    // Sends an input record to a custom parameter; a change it reports goes through the
    // drag's command (started when there is none). True when it reported a change.
    bool sendCustom(CustomParameter* parameter, int kind, int x, int y);
    void finishCommand();

    EffectSource* source_;
    LayerObserverPtr observer_;
    QTimer timer_;
    QElapsedTimer waiting_;
    bool zoomRectMode_ = false;
    int drag_ = DragNone;
    QPointF handleStart_;
    QPointF pressPosition_;
    int hoveredPoint_ = -1;
    int hoveredCustom_ = -1;
    QRect secondRect_;
    QCursor zoomCursor_;
    ViewerOverlay* overlay_;
    QRubberBand* rubberBand_ = nullptr;
    bool stale_ = false;
    // The edit under way: its effect, parameter and command (one undo step on release).
    EffectPtr dragEffect_;
    QString dragId_;
    RefPtr<SetParameterCommand> command_;
};
