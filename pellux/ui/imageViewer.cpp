/*
 * Maps a picture source onto the widget through a zoom factor and two offsets: updateView derives
 * where the zoomed picture lies, which part of it is on screen and which source pixels that part
 * covers, and marks the cached pixmap dirty when the region or the zoomed size changed. Painting
 * then asks the source once for that region at the visible size and draws the result at the
 * visible rectangle's corner. Zooming, scrolling, centring, margins, resizes and source changes
 * all pass through updateView; mouse drags and the space bar drive scroll through the press fields
 * and the saved cursor.
 */
#include "ui/imageViewer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>

#include "pellux/imageSource.h"

namespace {

int roundInt(double v) {
    // Rounds halves upward, negatives too: -2.5 gives -2, where std::round gives -3.
    return int(std::floor(v + 0.5));
}

}  // namespace

ImageViewer::ImageViewer(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setBackgroundRole(QPalette::Base);
}

ImageViewer::~ImageViewer() = default;

QPixmap ImageViewer::toPixmap(const QImage& image) {
    return QPixmap::fromImage(image);
}

fx::Rect ImageViewer::renderRect() const {
    const QRect& r = renderRegion_;
    return fx::Rect{r.top(), r.left(), r.top() + r.height(), r.left() + r.width()};
}

void ImageViewer::updateView() {
    const int zw = roundInt(sourceSize_.width() * double(zoom_));
    const int zh = roundInt(sourceSize_.height() * double(zoom_));
    // The widget's middle pixel: a width of 800 gives 399.
    const int cx = (width() - 1) / 2;
    const int cy = (height() - 1) / 2;
    // Offsets are fractions of the zoomed size that move the picture's middle from the widget's
    // middle: with width 800, zoomed width 400 and offsetX 0.25, left = 399 - 199 + 100 = 300.
    const int left = cx - (zw - 1) / 2 + roundInt(zw * offsetX_);
    const int top = cy - (zh - 1) / 2 + roundInt(zh * offsetY_);
    imageRect_ = QRect(QPoint(left, top), QPoint(left + zw - 1, top + zh - 1));
    // Clipped to the widget; empty when the picture is panned out of view.
    visibleRect_ = imageRect_.intersected(QRect(0, 0, width(), height()));

    QRect region;
    if (zoom_ > 0.0f && !visibleRect_.isEmpty()) {
        // The visible part is turned back into source pixels; when the whole zoomed width or
        // height is visible, the full source size is used so rounding cannot lose a pixel.
        const int x = roundInt((visibleRect_.left() - imageRect_.left()) / double(zoom_));
        const int y = roundInt((visibleRect_.top() - imageRect_.top()) / double(zoom_));
        const int w = visibleRect_.width() < zw ? roundInt(visibleRect_.width() / double(zoom_))
                                                : sourceSize_.width();
        const int h = visibleRect_.height() < zh ? roundInt(visibleRect_.height() / double(zoom_))
                                                 : sourceSize_.height();
        region = QRect(x, y, w, h).intersected(QRect(QPoint(0, 0), sourceSize_));
    }
    // Only a new region or zoomed size dirties the cache: a shift that keeps the same source
    // region reuses the pixmap at the new corner.
    if (region != renderRegion_ || QSize(zw, zh) != zoomedSize_) {
        renderRegion_ = region;
        zoomedSize_ = QSize(zw, zh);
        dirty_ = true;
    }
    emit viewChanged();
    update();
}

void ImageViewer::setViewGeometry(const QRect& image, const QRect& visible, const QRect& region) {
    if (image != imageRect_ || region != renderRegion_ || image.size() != zoomedSize_)
        dirty_ = true;
    imageRect_ = image;
    visibleRect_ = visible;
    renderRegion_ = region;
    zoomedSize_ = image.size();
}

QPointF ImageViewer::viewToSource(const QPointF& p) const {
    // Returns the origin rather than divide by an empty rectangle's width; sourceToView does the
    // same for an empty source.
    if (imageRect_.isEmpty()) return {};
    return QPointF((p.x() - imageRect_.left()) / imageRect_.width() * sourceSize_.width(),
                   (p.y() - imageRect_.top()) / imageRect_.height() * sourceSize_.height());
}

QPointF ImageViewer::sourceToView(const QPointF& s) const {
    if (sourceSize_.isEmpty()) return {};
    return QPointF(s.x() / sourceSize_.width() * imageRect_.width() + imageRect_.left(),
                   s.y() / sourceSize_.height() * imageRect_.height() + imageRect_.top());
}

void ImageViewer::setSource(const ImageSource* source) {
    // The old source is disconnected first so its changes stop repainting this viewer.
    if (source_) disconnect(source_, &ImageSource::changed, this, &ImageViewer::updateImage);
    // The viewer never changes its source; it only listens to it.
    source_ = const_cast<ImageSource*>(source);
    if (source_) connect(source_, &ImageSource::changed, this, &ImageViewer::updateImage);
    sourceSize_ = source_ ? source_->size() : QSize(0, 0);
    // Disabled without a source, so it takes no input.
    setEnabled(source_ != nullptr);
    // Dirtied in every case: a new source of the same size still needs a fresh picture.
    dirty_ = true;
    updateView();
}

void ImageViewer::zoom(float value) {
    // A picture of no size or a widget smaller than its margins make no zoom: keep the last.
    if (!std::isfinite(value)) return;
    value = std::clamp(value, minZoom_, maxZoom_);
    // An unchanged value after clamping skips updateView and emits no zoomChanged.
    if (value == zoom_) return;
    zoom_ = value;
    updateView();
    emit zoomChanged();
}

void ImageViewer::zoom(const QPoint&, float value) {
    zoom(value);
}

void ImageViewer::zoomIn() {
    // Each step multiplies by 1.25; zoom clamps the result to the range.
    zoom(zoom_ * 1.25f);
}

void ImageViewer::zoomOut() {
    if (sourceSize_.isEmpty()) return;
    float b = std::max(minZoom_, zoom_ / 1.25f);
    const int hw = (width() - 2 * margin_.width()) / 2;
    const int hh = (height() - 2 * margin_.height()) / 2;
    // When the reduced picture would be smaller than half the room inside the margins in either
    // direction, the zoom becomes the largest that fits that half: with hw 400, hh 300 and a
    // 1000x500 source, b = 0.3 becomes min(0.6, 0.4) = 0.4.
    if (hw > sourceSize_.width() * b || hh > sourceSize_.height() * b)
        b = std::min(float(hh) / sourceSize_.height(), float(hw) / sourceSize_.width());
    zoom(b);
}

void ImageViewer::zoomToFit() {
    if (!source_ || sourceSize_.isEmpty()) return;
    // The offsets are reset so the picture is centred.
    offsetX_ = 0.0;
    offsetY_ = 0.0;
    // The largest zoom at which the whole picture fits inside the margins.
    zoom(std::min(float(width() - 2 * margin_.width()) / sourceSize_.width(),
                  float(height() - 2 * margin_.height()) / sourceSize_.height()));
    // The offsets changed even when the zoom did not.
    updateView();
}

void ImageViewer::zoom100() {
    zoom(1.0f);
}

void ImageViewer::setZoomRange(float minZ, float maxZ) {
    Q_ASSERT_X(maxZ >= minZ, "ImageViewer::setZoomRange", "maxZ >= minZ");
    // The assert halts debug builds; this check leaves a reversed range ignored otherwise.
    if (!(maxZ >= minZ)) return;
    minZoom_ = minZ;
    maxZoom_ = maxZ;
    // A zoom outside the new range is moved to its nearer end, which also emits zoomChanged.
    if (zoom_ < minZoom_)
        zoom(minZoom_);
    else if (zoom_ > maxZoom_)
        zoom(maxZoom_);
}

void ImageViewer::setPanMode(bool on) {
    panMode_ = on;
    setCursor(on ? openHand_ : QCursor());
}

void ImageViewer::centerView(const QPoint& p) {
    if (imageRect_.isEmpty()) return;
    // Puts point p in the middle: p's fraction across the picture subtracted from 0.5, so a point
    // a quarter across gives an offset of 0.25.
    offsetX_ = 0.5 - double(p.x() - imageRect_.left()) / imageRect_.width();
    offsetY_ = 0.5 - double(p.y() - imageRect_.top()) / imageRect_.height();
    updateView();
}

void ImageViewer::scroll(int x, int y) {
    const int zw = zoomedSize_.width();
    const int zh = zoomedSize_.height();
    if (zw <= 0 || zh <= 0) return;
    const int vw = visibleRect_.width();
    const int vh = visibleRect_.height();
    // x and y are the visible part's top-left within the zoomed picture, clamped so the visible
    // part stays inside it.
    if (x < 0)
        x = 0;
    else if (zw < vw + x)
        x = zw - vw;
    if (y < 0)
        y = 0;
    else if (zh < vh + y)
        y = zh - vh;
    double ox = offsetX_;
    double oy = offsetY_;
    // An axis whose position did not change keeps its offset exactly, so the conversion cannot
    // drift it; otherwise the offset centres the visible part at x + vw / 2.
    if (x != visibleRect_.left() - imageRect_.left()) ox = 0.5 - (x + vw * 0.5) / zw;
    if (y != visibleRect_.top() - imageRect_.top()) oy = 0.5 - (y + vh * 0.5) / zh;
    // Changes under 1e-11 count as none, sparing a viewChanged signal and a repaint.
    if (std::abs(ox - offsetX_) >= 1e-11 || std::abs(oy - offsetY_) >= 1e-11) {
        offsetX_ = ox;
        offsetY_ = oy;
        updateView();
    }
}

void ImageViewer::setMargin(const QSize& margin) {
    if (margin == margin_) return;
    margin_ = margin;
    updateView();
}

void ImageViewer::updateImage() {
    dirty_ = true;
    updateView();
}

void ImageViewer::saveCursor() {
    savedCursor_ = cursor();
    cursorSaved_ = true;
}

void ImageViewer::restoreCursor() {
    // One cursor is saved at a time, and restoring clears the save, so the cursor from before
    // panning comes back once.
    if (!cursorSaved_) return;
    setCursor(savedCursor_);
    cursorSaved_ = false;
}

void ImageViewer::mousePressEvent(QMouseEvent* event) {
    // The keyboard follows a press, never a mere pass of the pointer.
    setFocus(Qt::MouseFocusReason);
    // A press during a drag, such as a second button, is swallowed so it starts no new drag.
    if (dragging_) {
        event->accept();
        return;
    }
    if (panMode_) {
        setCursor(closedHand_);
    } else {
        // Outside pan mode only the middle button pans; other presses go on to the parent.
        if (event->button() != Qt::MiddleButton) {
            event->ignore();
            return;
        }
        if (!spaceHeld_ && !cursorSaved_) {
            saveCursor();
            setCursor(closedHand_);
        }
    }
    pressPosition_ = event->position().toPoint();
    // The visible part's corners relative to the picture at the press: the origin the drag scrolls
    // from.
    pressTopLeft_ = visibleRect_.topLeft() - imageRect_.topLeft();
    pressBottomRight_ = visibleRect_.bottomRight() - imageRect_.topLeft();
    beginDrag();
    event->accept();
}

void ImageViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    const QPoint delta = pressPosition_ - event->position().toPoint();
    // Moving the pointer right scrolls toward the picture's left: the press origin minus the
    // pointer's travel.
    scroll(pressTopLeft_.x() + delta.x(), pressTopLeft_.y() + delta.y());
    event->accept();
}

void ImageViewer::mouseReleaseEvent(QMouseEvent* event) {
    // Outside pan mode only the middle button ends a drag, as only it began one.
    if (!dragging_ || (event->button() != Qt::MiddleButton && !panMode_)) {
        event->ignore();
        return;
    }
    // In pan mode the open hand returns; otherwise the cursor saved at the press is restored.
    if (panMode_) {
        setCursor(openHand_);
    } else if (!spaceHeld_) {
        restoreCursor();
    }
    endDrag();
    event->accept();
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    // A middle double-click fits the picture; other buttons get the default handling.
    if (event->button() == Qt::MiddleButton) {
        zoomToFit();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void ImageViewer::wheelEvent(QWheelEvent* event) {
    if (!wheelEnabled_) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    event->accept();
    const double delta = event->angleDelta().y();
    // One notch of 120 units changes the zoom by a tenth of itself: 2.0 becomes 2.2 forward or 1.8
    // backward.
    zoom(float(zoom_ + delta / 120.0 / 10.0 * zoom_));
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
    // Auto-repeats are ignored so a held space bar does not enter again; a pan mode already on is
    // left alone.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && !panMode_) {
        panMode_ = true;
        spaceHeld_ = true;
        if (!cursorSaved_) {
            saveCursor();
            setCursor(openHand_);
        }
        event->accept();
        return;
    }
    event->ignore();
}

void ImageViewer::keyReleaseEvent(QKeyEvent* event) {
    // Only a pan mode that the space bar began is undone, so releasing space leaves one set by
    // setPanMode.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && spaceHeld_) {
        panMode_ = false;
        spaceHeld_ = false;
        restoreCursor();
        event->accept();
        return;
    }
    event->ignore();
}

void ImageViewer::renderCache() {
    if (!source_ || !dirty_) return;
    // Cleared before rendering, so an empty region or a failed render is not retried on every
    // paint until something dirties it again.
    dirty_ = false;
    if (renderRegion_.isEmpty() || visibleRect_.isEmpty()) return;
    QImage image;
    try {
        image = source_->image(renderRect(), visibleRect_.size(), zoomFactor());
    } catch (...) {
        // A source that cannot deliver leaves the last picture in place; nothing leaves a
        // paint event.
        return;
    }
    // A null image keeps the previous pixmap.
    if (!image.isNull()) pixmap_ = toPixmap(image);
}

void ImageViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The base colour is filled first, so the area around the picture, and a viewer without a
    // source, show it.
    painter.fillRect(rect(), palette().base());
    if (!source_) return;
    renderCache();
    if (!pixmap_.isNull()) drawImage(painter);
}

void ImageViewer::drawImage(QPainter& painter) {
    // The pixmap covers exactly the visible rectangle, so it is drawn at its corner without
    // scaling.
    painter.drawPixmap(visibleRect_.topLeft(), pixmap_);
}

void ImageViewer::resizeEvent(QResizeEvent*) {
    // A resize moves the widget's middle, so the geometry is derived again.
    updateView();
}
