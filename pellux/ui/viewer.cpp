/*
 * Shows the preview of the active layer's effect on top of ImageViewer, through an EffectSource
 * that wraps the given source and adds the compare modes: a split view with a draggable sash, or
 * the unfiltered picture beside the filtered one. The enabled point parameters are drawn and
 * dragged as square handles, and custom parameters draw and handle their own overlays. A drag's
 * changes build up in one SetParameterCommand, and finishCommand records it. Changes reported by
 * the layer's observer are put off by a short timer until the job queue is free, or until they
 * have waited long enough.
 */
#include "ui/viewer.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "pellux/colorPickerProxy.h"
#include "pellux/composition.h"
#include "pellux/customParameter.h"
#include "pellux/displayServices.h"
#include "pellux/globals.h"
#include "pellux/jobQueue.h"
#include "pellux/layer.h"
#include "pellux/layerObserver.h"
#include "pellux/parameter.h"
#include "pellux/parameterModel.h"
#include "pellux/setParameterCommand.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "ui/qColorPot.h"
#include "ui/viewerOverlay.h"

namespace {

// A magnifying glass with a plus sign, handle towards the bottom right; two bytes per row, the
// lowest bit of the first byte the leftmost pixel.
const uchar kZoomImage[32] = {0x00, 0x00, 0xF8, 0x00, 0x04, 0x01, 0x22, 0x02, 0x22, 0x02, 0xFA, 0x02,
                              0x22, 0x02, 0x22, 0x02, 0x04, 0x01, 0xF8, 0x02, 0x00, 0x04, 0x00, 0x08,
                              0x00, 0x10, 0x00, 0x20, 0x00, 0x40, 0x00, 0x00};
const uchar kZoomMask[32] = {0xF8, 0x00, 0xFC, 0x01, 0xFE, 0x03, 0xFF, 0x07, 0xFF, 0x07, 0xFF, 0x07,
                             0xFF, 0x07, 0xFF, 0x07, 0xFE, 0x03, 0xFC, 0x07, 0xF8, 0x0E, 0x00, 0x1C,
                             0x00, 0x38, 0x00, 0x70, 0x00, 0xE0, 0x00, 0xC0};

// Both bitmaps are 16 by 16 in LSB-first mono format, and the hot spot is at pixel (5, 5) of the
// image.
QCursor zoomCursor() {
    const QBitmap image = QBitmap::fromData(QSize(16, 16), kZoomImage, QImage::Format_MonoLSB);
    const QBitmap mask = QBitmap::fromData(QSize(16, 16), kZoomMask, QImage::Format_MonoLSB);
    return QCursor(image, mask, 5, 5);
}

// Point parameters are hidden from the tree and shown as handles here: only the enabled
// state counts.
bool enabledParameter(const Parameter* p) {
    // A null parameter counts as disabled, so the loops below can take whatever the effect returns
    // for an index.
    return p && p->isEnabled();
}

}  // namespace

// Each singleton may be absent, and then its connection is skipped. The active layer is attached
// last, once the connections and pan mode are in place.
Viewer::Viewer(QWidget* parent)
    : ImageViewer(parent),
      source_(new EffectSource(this)),
      zoomCursor_(zoomCursor()),
      overlay_(new ViewerOverlay(this)) {
    timer_.setParent(this);
    if (Composition* composition = Composition::instance())
        connect(composition, &Composition::layerActivated, this, &Viewer::onActiveLayer);
    connect(&timer_, &QTimer::timeout, this, &Viewer::onTimer);
    if (UiMgr* ui = UiMgr::instance()) {
        connect(ui, &UiMgr::editStarted, this, &Viewer::onBeginEdit);
        connect(ui, &UiMgr::editFinished, this, &Viewer::onEndEdit);
    }
    if (ColorPickerProxy* proxy = ColorPickerProxy::instance())
        connect(proxy, &ColorPickerProxy::requestSample, this, &Viewer::onRequestColorSample);
    if (Globals* globals = Globals::instance()) {
        ParameterModel* model = globals->parameterModel();
        // A new effect or a reset model makes hover indices and any drag stale; resetInteraction
        // also records an edit still open.
        connect(model, &ParameterModel::currentEffectChanged, this, &Viewer::resetInteraction);
        connect(model, &QAbstractItemModel::modelReset, this, &Viewer::resetInteraction);
    }
    setPanMode(true);
    if (Composition* composition = Composition::instance())
        if (composition->activeLayer()) onActiveLayer(composition->activeLayer());
}

Viewer::~Viewer() {
    // An edit cut short by the window closing still ends, recorded.
    finishCommand();
}

// ---- view ----

float Viewer::zoomFactor() const {
    // In side by side the zoom is the shown width over the source width: a source 2000 wide shown
    // 500 wide gives 0.25. The width check keeps the division away from zero.
    if (source_->compareMode == CompareSideBySide && sourceSize().width() > 0)
        return float(visibleRect().width()) / float(sourceSize().width());
    return ImageViewer::zoomFactor();
}

// While the base viewer drags, the preview shows the unfiltered picture. endDrag turns that off
// and invalidates the source, so the filtered picture is rendered again.
void Viewer::beginDrag() {
    ImageViewer::beginDrag();
    source_->showUnfiltered = true;
}

void Viewer::endDrag() {
    ImageViewer::endDrag();
    source_->showUnfiltered = false;
    source_->invalidate();
}

// Uses the display services' conversion when the globals provide one, and a plain conversion
// otherwise.
QPixmap Viewer::toPixmap(const QImage& image) {
    Globals* globals = Globals::instance();
    DisplayServices* display = globals ? globals->displayServices() : nullptr;
    return display ? display->toPixmap(image) : QPixmap::fromImage(image);
}

void Viewer::updateView() {
    if (source_->compareMode == CompareSideBySide)
        layoutSideBySide();
    else
        ImageViewer::updateView();
}

// Lays out two equal cells: two columns, or, when the source is wider than tall, two rows. A
// margin separates them only along the axis that holds two. Example: widget 1000x600, margin
// 20x20, source 400x300 gives 1 column and 2 rows, free area 960x560, cells 960x270, picture
// 360x270. The block is 360x560 with its top left at (320, 20), and the second picture sits 290
// pixels lower, at (320, 310).
void Viewer::layoutSideBySide() {
    const QSize s = sourceSize();
    const QSize m = margin();
    int columns = 2, rows = 1;
    if (s.height() < s.width()) std::swap(columns, rows);
    const int colGap = columns > 1 ? m.width() : 0;
    const int rowGap = rows > 1 ? m.height() : 0;
    const int freeW = width() - 2 * m.width();
    const int freeH = height() - 2 * m.height();
    const QSize cell((freeW - colGap) / columns, (freeH - rowGap) / rows);
    QSize picture;
    // With no source, or a widget smaller than its margins, the picture stays empty instead of
    // being scaled to a negative size.
    if (!s.isEmpty() && cell.width() > 0 && cell.height() > 0)
        picture = s.scaled(cell, Qt::KeepAspectRatio);
    const int blockW = colGap + picture.width() * columns;
    const int blockH = rowGap + picture.height() * rows;
    const QPoint topLeft(m.width() + (freeW - blockW) / 2, m.height() + (freeH - blockH) / 2);
    const QRect first(topLeft, picture);
    secondRect_ = columns > 1 ? first.translated(picture.width() + m.width(), 0)
                              : first.translated(0, picture.height() + m.height());
    // The base viewer shows the whole source in the first cell; paintEvent draws the second cell
    // itself from secondRect_.
    setViewGeometry(first, first, QRect(QPoint(0, 0), s));
    emit viewChanged();
    update();
}

// Four outlines, 1 to 4 pixels outside the rect, fade outward with opacities 0.425, 0.3, 0.175 and
// 0.05. save and restore leave the caller's painter as it was.
void Viewer::drawShadow(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette().color(QPalette::Shadow));
    for (int i = 1; i <= 4; ++i) {
        painter.setOpacity(0.55 - 0.125 * i);
        painter.drawRect(rect.adjusted(-i, -i, i, i));
    }
    painter.restore();
}

void Viewer::drawImage(QPainter& painter) {
    drawShadow(painter, visibleRect());
    ImageViewer::drawImage(painter);
}

// The second picture is the unfiltered render at scale 1. A render that throws is treated as a
// null image, so the rest of the frame still paints.
void Viewer::paintEvent(QPaintEvent* event) {
    ImageViewer::paintEvent(event);
    if (!source()) return;
    QPainter painter(this);
    if (source_->compareMode == CompareSideBySide && !secondRect_.isEmpty()) {
        QImage plain;
        try {
            plain = source_->unfilteredImage(renderRect(), visibleRect().size(), 1.0f);
        } catch (...) {
            plain = QImage();
        }
        if (!plain.isNull()) {
            drawShadow(painter, secondRect_);
            painter.drawPixmap(secondRect_.topLeft(), toPixmap(plain));
        }
    }
    // With a one-pixel pen, drawRect covers width + 1 pixels, so the white square fills exactly
    // handleRect and the black one rings it one pixel outside.
    for (const Parameter* p : pointParameters()) {
        const QRect r = handleRect(p);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::white);
        painter.drawRect(r.x(), r.y(), 2 * handleSize, 2 * handleSize);
        painter.setPen(Qt::black);
        painter.drawRect(r.x() - 1, r.y() - 1, 2 * handleSize + 2, 2 * handleSize + 2);
    }
    const QList<CustomParameter*> customs = customParameters();
    if (!customs.isEmpty()) {
        // The overlay holds the painter only during these calls and is cleared afterwards, so it
        // never keeps a painter past this event.
        overlay_->setPainter(&painter);
        for (CustomParameter* c : customs) c->paintOverlay(overlay_);
        overlay_->setPainter(nullptr);
    }
    if (source_->compareMode == CompareSplit) drawSashArrows(painter);
}

// Marks the sash with two arrows at its ends. Where more than half an arrow fits outside the
// picture, the arrow sits outside and points at it; otherwise it sits inside at the edge and
// points outward. The +1 and -/2 centre the arrow on the sash line.
void Viewer::drawSashArrows(QPainter& painter) {
    const QRect vis = visibleRect();
    if (vis.isEmpty()) return;
    const QRect sash = source_->sashRect(vis.size()).translated(vis.topLeft());
    const auto arrow = [this](QStyle::StandardPixmap which) {
        return style()->standardPixmap(which, nullptr, this);
    };
    if (source_->sashOrientation == Qt::Horizontal) {
        const int X = sash.right();
        const QPixmap up = arrow(QStyle::SP_ArrowUp), down = arrow(QStyle::SP_ArrowDown);
        const int x = X - up.width() / 2 + 1;
        if (down.height() / 2 < vis.top())
            painter.drawPixmap(x, vis.top() - down.height(), down);
        else
            painter.drawPixmap(x, vis.top(), up);
        const int B = vis.bottom();
        if (B < height() - up.height() / 2)
            painter.drawPixmap(x, B, up);
        else
            painter.drawPixmap(x, B - down.height() + 1, down);
    } else {
        const int Y = sash.bottom();
        const QPixmap left = arrow(QStyle::SP_ArrowLeft), right = arrow(QStyle::SP_ArrowRight);
        const int y = Y - left.height() / 2 + 1;
        if (right.width() / 2 < vis.left())
            painter.drawPixmap(vis.left() - right.width(), y, right);
        else
            painter.drawPixmap(vis.left(), y, left);
        const int R = vis.right();
        if (R < width() - left.width() / 2)
            painter.drawPixmap(R, y, left);
        else
            painter.drawPixmap(R - right.width() + 1, y, right);
    }
}

// Side by side depends on the widget's size, so the layout is redone on each resize.
void Viewer::resizeEvent(QResizeEvent* event) {
    ImageViewer::resizeEvent(event);
    updateView();
}

// Changes that came while hidden were only marked in stale_; showing the viewer renders them once.
void Viewer::showEvent(QShowEvent* event) {
    ImageViewer::showEvent(event);
    if (stale_) {
        stale_ = false;
        source_->refresh();
    }
}

// ---- parameters ----

QList<Parameter*> Viewer::pointParameters() const {
    QList<Parameter*> out;
    const EffectPtr effect = source_->effect();
    if (!effect) return out;
    for (int i = 0; i < effect->parameterCount(); ++i) {
        Parameter* p = effect->parameter(i);
        if (enabledParameter(p) && p->type() == fx::ParamPoint) out.append(p);
    }
    return out;
}

QList<CustomParameter*> Viewer::customParameters() const {
    QList<CustomParameter*> out;
    const EffectPtr effect = source_->effect();
    if (!effect) return out;
    for (int i = 0; i < effect->parameterCount(); ++i) {
        Parameter* p = effect->parameter(i);
        if (enabledParameter(p) && p->type() == fx::ParamCustom)
            out.append(static_cast<CustomParameter*>(p));
    }
    return out;
}

// A point value is relative to the picture's centre in units of its size: (0, 0) is the centre and
// ±0.5 are the edges. For an 800x600 source, (0.25, -0.5) is source pixel (600, 0), then mapped to
// the view.
QPointF Viewer::handleCentre(const Parameter* parameter) const {
    const QPointF v = parameter->value().toPointF();
    const QSize s = sourceSize();
    return sourceToView(QPointF((v.x() + 0.5) * s.width(), (v.y() + 0.5) * s.height()));
}

QRect Viewer::handleRect(const Parameter* parameter) const {
    // A stored point far outside the picture (or not a number) draws far off the widget, never
    // overflows the conversion to pixels.
    const auto pixel = [](double v) {
        // Clamping before the cast keeps a huge or non-finite value from overflowing int.
        return std::isfinite(v) ? int(std::clamp(v, -1.0e6, 1.0e6)) : -1000000;
    };
    const QPointF centre = handleCentre(parameter);
    const int x1 = pixel(centre.x() - handleSize);
    const int y1 = pixel(centre.y() - handleSize);
    return QRect(x1, y1, 2 * handleSize + 1, 2 * handleSize + 1);
}

// Hit only in split mode, inside the picture, and within handleSize pixels of the sash line.
bool Viewer::onSash(const QPointF& p) const {
    if (source_->compareMode != CompareSplit) return false;
    const QRect vis = visibleRect();
    if (!vis.contains(p.toPoint())) return false;
    const QRect sash = source_->sashRect(vis.size()).translated(vis.topLeft());
    const double d = source_->sashOrientation == Qt::Horizontal ? std::abs(p.x() - sash.right())
                                                                 : std::abs(p.y() - sash.bottom());
    return d <= handleSize;
}

// The parameter reacts to the event itself. If it accepts, its new value is read and the old one
// put back, and the new value goes into the command. A command is reused while the same effect and
// parameter are dragged, so a whole gesture is one step whose undo value is the value before its
// first event. Returns false when there is no effect or the parameter does not take the event.
bool Viewer::sendCustom(CustomParameter* parameter, int kind, int x, int y) {
    const EffectPtr effect = source_->effect();
    if (!effect) return false;
    const QVariant kept = parameter->value();
    fx::OverlayEvent record;
    record.kind = kind;
    record.x = x;
    record.y = y;
    if (!parameter->overlayEvent(record, overlay_)) return false;
    const QVariant value = parameter->value();
    // The change goes through the edit's command, so that undo restores the kept value.
    parameter->setValue(kept);
    if (!command_ || dragEffect_ != effect || dragId_ != parameter->id()) {
        finishCommand();
        dragEffect_ = effect;
        dragId_ = parameter->id();
        command_ = new SetParameterCommand(effect, dragId_, kept);
    }
    command_->setValue(value);
    return true;
}

// The members are cleared before the command runs, so a call made while it executes finds no
// command. The local RefPtr keeps the command alive until then. Without an undo manager, the UI
// edit is only ended.
void Viewer::finishCommand() {
    if (!command_) return;
    const RefPtr<SetParameterCommand> command = command_;
    command_ = nullptr;
    dragEffect_ = nullptr;
    dragId_.clear();
    if (UndoMgr* undo = UndoMgr::instance()) {
        undo->execute(CommandPtr(command.get()));
    } else if (UiMgr* ui = UiMgr::instance()) {
        ui->endEditing();
    }
    // Without a step to record (no movement) an edit may still be open: it ends here.
    if (UiMgr* ui = UiMgr::instance(); ui && ui->isEditing()) ui->endEditing();
}

// Records any open edit, ends the drag and forgets the hovered handle and overlay.
void Viewer::resetInteraction() {
    finishCommand();
    drag_ = DragNone;
    hoveredPoint_ = -1;
    hoveredCustom_ = -1;
    if (rubberBand_) rubberBand_->hide();
}

// ---- compare state ----

void Viewer::setSource(const ImageSource* source) {
    // The given source becomes the input of the wrapper, and the base viewer shows the wrapper.
    source_->setInput(const_cast<ImageSource*>(source));
    source_->refresh();
    ImageViewer::setSource(source_);
}

void Viewer::setViewOriginal(bool on) {
    source_->showUnfiltered = on;
    source_->invalidate();
}

// The signal comes only on a real change, and the zoom cursor shows only in this mode.
void Viewer::setZoomRectMode(bool on) {
    if (on == zoomRectMode_) return;
    zoomRectMode_ = on;
    setCursor(on ? zoomCursor_ : QCursor());
    emit zoomRectModeChanged(on);
}

void Viewer::setCompareMode(CompareMode mode) {
    if (mode != source_->compareMode) {
        source_->compareMode = mode;
        source_->invalidate();
    }
    // Side by side fits both pictures and shows no zoom of its own: a wheel step there would
    // change, unseen, the zoom that the single view comes back to.
    enableWheel(mode != CompareSideBySide);
    // Switches the layout between one and two pictures.
    updateView();
}

void Viewer::setSashOrientation(Qt::Orientation orientation) {
    if (orientation == source_->sashOrientation) return;
    source_->sashOrientation = orientation;
    source_->invalidate();
}

// ---- refresh ----

void Viewer::onActiveLayer(Layer* layer) {
    // The old observer's signals to this viewer are cut before it is dropped, so a previous
    // layer's changes no longer start a refresh. A null layer leaves no observer.
    if (observer_) disconnect(observer_.get(), nullptr, this, nullptr);
    observer_ = nullptr;
    if (layer) {
        observer_ = layer->observer(source_->size(), false);
        connect(observer_.get(), &LayerObserver::changed, this, &Viewer::onObserverChanged);
        connect(observer_.get(), &LayerObserver::beginChange, this, &Viewer::onBeginChange);
    }
    resetInteraction();
    source_->setObserver(observer_);
    source_->refresh();
}

// Each change restarts a 10 ms timer, so a burst of changes renders once. waiting_ starts at the
// first change of the burst and is not restarted, so the wait limit counts from there.
void Viewer::onObserverChanged() {
    timer_.stop();
    if (!observer_) return;
    if (!isVisible()) {
        // Rendered when shown again.
        stale_ = true;
        return;
    }
    if (!waiting_.isValid()) waiting_.start();
    timer_.start(10);
}

// While the queue is busy, the timer keeps firing every 10 ms. Rendering goes ahead when the queue
// is idle, or when the wait has reached maxQueueWaitMs and no job is actually running.
void Viewer::onTimer() {
    const JobQueue* jobs = JobQueue::instance();
    const bool busy = jobs && jobs->isBusy();
    // A job that processes events must never find a preview render running inside it; a queue
    // that keeps filling waits the preview only so long.
    const bool overdue = waiting_.isValid() && waiting_.elapsed() >= maxQueueWaitMs;
    if (busy && (!overdue || jobs->isRunning())) return;
    timer_.stop();
    waiting_.invalidate();
    stale_ = false;
    source_->refresh();
}

// Each edit starts at full preview scale.
void Viewer::onBeginEdit() {
    source_->previewScale = 1.0f;
}

// A refresh at the end is needed only if the scale was changed during the edit.
void Viewer::onEndEdit() {
    if (source_->previewScale != 1.0f) {
        source_->previewScale = 1.0f;
        source_->refresh();
    }
}

// ---- colour sampling ----

QColor Viewer::sampleAt(const QPoint& point) {
    const QRect vis = visibleRect();
    try {
        if (vis.contains(point)) {
            const QImage image = source_->image(renderRect(), vis.size(), zoomFactor());
            const QPoint at = point - vis.topLeft();
            if (!image.isNull() && image.rect().contains(at)) return image.pixelColor(at);
        } else if (source_->compareMode == CompareSideBySide && secondRect_.contains(point)) {
            const QImage image = source_->unfilteredImage(renderRect(), vis.size(), 1.0f);
            const QPoint at = point - secondRect_.topLeft();
            if (!image.isNull() && image.rect().contains(at)) return image.pixelColor(at);
        }
    } catch (...) {
    }
    return {};
}

void Viewer::onRequestColorSample(const QPoint& global, QColorPot* button) {
    if (!button) return;
    const QColor color = sampleAt(mapFromGlobal(global));
    if (color.isValid()) button->setColor(color);
}

// ---- input ----

void Viewer::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    pressPosition_ = event->position();
    const QPoint at = event->position().toPoint();
    if (zoomRectMode_) {
        event->accept();
        drag_ = DragZoomRect;
        if (!rubberBand_) rubberBand_ = new QRubberBand(QRubberBand::Rectangle, this);
        rubberBand_->setGeometry(QRect(at, QSize()));
        rubberBand_->show();
        return;
    }
    const bool left = event->button() == Qt::LeftButton;
    const QList<Parameter*> points = pointParameters();
    if (left && hoveredPoint_ >= 0 && hoveredPoint_ < points.size()) {
        Parameter* p = points[hoveredPoint_];
        // Any earlier edit is recorded first, and the new command starts from the handle's current
        // value.
        finishCommand();
        handleStart_ = handleCentre(p);
        dragEffect_ = source_->effect();
        dragId_ = p->id();
        command_ = new SetParameterCommand(dragEffect_, dragId_, p->value());
        drag_ = DragPoint;
        event->accept();
        return;
    }
    const QList<CustomParameter*> customs = customParameters();
    const bool customHovered = hoveredCustom_ >= 0 && hoveredCustom_ < customs.size();
    if (!customHovered) {
        // A hover index beyond the current list is stale and is dropped.
        hoveredCustom_ = -1;
        if (left && onSash(event->position())) {
            drag_ = DragSash;
            event->accept();
            return;
        }
    } else if (left) {
        sendCustom(customs[hoveredCustom_], fx::OverlayEvent::Press, at.x(), at.y());
        drag_ = DragCustom;
        event->accept();
        return;
    }
    ImageViewer::mousePressEvent(event);
}

void Viewer::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    // Drags owned by this viewer take every move until release.
    if (drag_ != DragNone) {
        // The effect may have been replaced under the drag (undo, a new preset).
        if ((drag_ == DragPoint || drag_ == DragCustom) && dragEffect_ &&
            dragEffect_ != source_->effect()) {
            resetInteraction();
            event->accept();
            return;
        }
        switch (drag_) {
            case DragPoint: {
                // The handle moves by the mouse's offset since the press, so grabbing it
                // off-centre does not make it jump. The result is the inverse of handleCentre: at
                // 800x600, source (600, 0) gives (0.25, -0.5).
                const QPointF handle = handleStart_ + (pos - pressPosition_);
                const QPointF s = viewToSource(handle);
                const QSize size = sourceSize();
                if (command_ && !size.isEmpty())
                    command_->setValue(QPointF(s.x() / size.width() - 0.5,
                                               s.y() / size.height() - 0.5));
                break;
            }
            case DragCustom: {
                const QList<CustomParameter*> customs = customParameters();
                if (hoveredCustom_ >= 0 && hoveredCustom_ < customs.size())
                    sendCustom(customs[hoveredCustom_], fx::OverlayEvent::Move, int(pos.x()),
                               int(pos.y()));
                break;
            }
            case DragSash: {
                const QRect vis = visibleRect();
                // The fraction along the picture, clamped to [0, 1]; max(1, …) keeps an empty
                // picture from dividing by zero. With the picture at left 100, width 400, x 300
                // gives 0.5.
                double t = source_->sashOrientation == Qt::Horizontal
                               ? (pos.x() - vis.left()) / std::max(1, vis.width())
                               : (pos.y() - vis.top()) / std::max(1, vis.height());
                source_->setSashPosition(float(std::clamp(t, 0.0, 1.0)));
                break;
            }
            case DragZoomRect:
                if (rubberBand_)
                    rubberBand_->setGeometry(
                        QRect(pressPosition_.toPoint(), pos.toPoint()).normalized());
                break;
            default:
                break;
        }
        event->accept();
        return;
    }
    // A button held without a drag of this viewer's own belongs to the base viewer, for example
    // panning.
    if (event->buttons() != Qt::NoButton) {
        ImageViewer::mouseMoveEvent(event);
        return;
    }
    if (zoomRectMode_) return;

    QCursor shape(Qt::ArrowCursor);
    bool accepted = false;
    // Handles are tested first; overlays are asked only when no handle is under the mouse, and the
    // first that accepts the move wins.
    const QList<Parameter*> points = pointParameters();
    int point = -1;
    for (int i = 0; i < points.size(); ++i)
        if (handleRect(points[i]).contains(pos.toPoint())) {
            point = i;
            break;
        }
    if (point != hoveredPoint_) {
        hoveredPoint_ = point;
        accepted = true;
    }
    if (point >= 0) shape = QCursor(Qt::PointingHandCursor);
    int custom = -1;
    if (point < 0) {
        const QList<CustomParameter*> customs = customParameters();
        fx::OverlayEvent record;
        record.kind = fx::OverlayEvent::Move;
        record.x = int(pos.x());
        record.y = int(pos.y());
        for (int i = 0; i < customs.size(); ++i)
            if (customs[i]->overlayEvent(record, overlay_)) {
                custom = i;
                break;
            }
    }
    if (custom != hoveredCustom_) {
        hoveredCustom_ = custom;
        accepted = true;
    }
    if (custom >= 0) shape = QCursor(Qt::PointingHandCursor);
    if (point < 0 && custom < 0 && onSash(pos))
        shape = QCursor(source_->sashOrientation == Qt::Horizontal ? Qt::SizeHorCursor
                                                                    : Qt::SizeVerCursor);
    else if (point < 0 && custom < 0 && isPanMode())
        shape = QCursor(Qt::OpenHandCursor);
    setCursor(shape);
    // The event is consumed over a handle or overlay, or when the hover changed; otherwise the
    // base viewer sees the move.
    if (point >= 0 || custom >= 0 || accepted) {
        event->accept();
        return;
    }
    ImageViewer::mouseMoveEvent(event);
}

void Viewer::mouseReleaseEvent(QMouseEvent* event) {
    switch (drag_) {
        case DragPoint:
            finishCommand();
            break;
        case DragCustom: {
            const QList<CustomParameter*> customs = customParameters();
            const QPoint at = event->position().toPoint();
            if (hoveredCustom_ >= 0 && hoveredCustom_ < customs.size())
                sendCustom(customs[hoveredCustom_], fx::OverlayEvent::Release, at.x(), at.y());
            finishCommand();
            break;
        }
        // Zooms so the band's source area fills the view. Example: source 1000x800, zoom 0.5, band
        // covering 250x100 source pixels gives min(4, 8) = 4, so the target is 2.0. A click makes
        // an empty band, rw 0, so it zooms to maxZoom.
        case DragZoomRect: {
            QRect band = rubberBand_ ? rubberBand_->geometry() : QRect();
            if (rubberBand_) rubberBand_->hide();
            const QPointF a = viewToSource(band.topLeft());
            const QPointF b = viewToSource(band.bottomRight() + QPoint(1, 1));
            const int rw = int(b.x() - a.x());
            const int rh = int(b.y() - a.y());
            const QSize s = sourceSize();
            // A click without a drag zooms in as far as the range allows.
            float target = maxZoom();
            if (rw > 0 && rh > 0)
                target = zoomFactor() *
                         float(std::min(double(s.width()) / rw, double(s.height()) / rh));
            centerView(QPoint((band.left() + band.right()) / 2, (band.top() + band.bottom()) / 2));
            zoom(band.center(), target);
            setZoomRectMode(false);
            break;
        }
        default:
            break;
    }
    if (drag_ != DragNone) {
        drag_ = DragNone;
        event->accept();
        return;
    }
    ImageViewer::mouseReleaseEvent(event);
}

// A double click always leaves zoom rectangle mode. A middle double click fits the picture, and in
// zoom rectangle mode the double click goes no further.
void Viewer::mouseDoubleClickEvent(QMouseEvent* event) {
    const bool leftMode = zoomRectMode_;
    if (leftMode) setZoomRectMode(false);
    if (event->button() == Qt::MiddleButton) {
        zoomToFit();
        event->accept();
        return;
    }
    if (leftMode)
        event->accept();
    else
        ImageViewer::mouseDoubleClickEvent(event);
}

// In zoom rectangle mode keys go to the parent. Otherwise each overlay is offered a key event,
// with x 1 for Delete and 0 for any other key; the first one that takes it is recorded at once as
// its own undo step.
void Viewer::keyPressEvent(QKeyEvent* event) {
    if (zoomRectMode_) {
        event->ignore();
        return;
    }
    event->ignore();
    const int x = event->key() == Qt::Key_Delete ? 1 : 0;
    for (CustomParameter* c : customParameters()) {
        if (sendCustom(c, fx::OverlayEvent::Key, x, 0)) {
            finishCommand();
            event->accept();
            return;
        }
    }
    ImageViewer::keyPressEvent(event);
}
