#include "ui/viewerView.h"

#include <QBoxLayout>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QToolButton>
#include <cmath>

#include "pellux/globals.h"
#include "pellux/imageHandler.h"
#include "ui/glowIcon.h"
#include "ui/viewer.h"

// ---- ToolPanel ----

void ToolPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelToolBar, &option, &painter, this);
}

// ---- ViewerScroller ----

ViewerScroller::ViewerScroller(QWidget* parent)
    : QWidget(parent),
      hbar_(new QScrollBar(Qt::Horizontal, this)),
      vbar_(new QScrollBar(Qt::Vertical, this)),
      corner_(new QPushButton(this)) {
    corner_->setToolTip(tr("Zoom to Fit"));
    corner_->setStatusTip(corner_->toolTip());
    connect(hbar_, &QScrollBar::valueChanged, this, &ViewerScroller::onHScroll);
    connect(vbar_, &QScrollBar::valueChanged, this, &ViewerScroller::onVScroll);
    connect(corner_, &QPushButton::clicked, this, &ViewerScroller::onReset);
    for (QScrollBar* bar : {hbar_, vbar_}) {
        connect(bar, &QScrollBar::sliderPressed, this, &ViewerScroller::onSliderPressed);
        connect(bar, &QScrollBar::sliderReleased, this, &ViewerScroller::onSliderReleased);
    }
}

void ViewerScroller::setViewer(ImageViewer* viewer) {
    if (viewer_)
        disconnect(viewer_, &ImageViewer::viewChanged, this, &ViewerScroller::updateScrollBars);
    viewer_ = viewer;
    if (viewer_)
        connect(viewer_, &ImageViewer::viewChanged, this, &ViewerScroller::updateScrollBars);
}

QSize ViewerScroller::sizeHint() const {
    if (!viewer_) return QWidget::sizeHint();
    return viewer_->sizeHint() +
           QSize(vbar_->sizeHint().width(), hbar_->sizeHint().height());
}

void ViewerScroller::resizeEvent(QResizeEvent*) {
    const int W = width(), H = height();
    const int bh = hbar_->sizeHint().height();
    const int vw = vbar_->sizeHint().width();
    hbar_->setGeometry(QRect(QPoint(0, H - bh), QPoint(W - 1 - vw, H - 1)));
    vbar_->setGeometry(QRect(QPoint(W - vw, 0), QPoint(W - 1, H - 1 - bh)));
    corner_->setGeometry(QRect(QPoint(W - vw, H - bh), QPoint(W - 1, H - 1)));
    if (viewer_) viewer_->setGeometry(QRect(QPoint(0, 0), QPoint(W - 1 - vw, H - 1 - bh)));
}

void ViewerScroller::updateScrollBars() {
    if (!viewer_) return;
    const QSignalBlocker blockH(hbar_);
    const QSignalBlocker blockV(vbar_);
    const QSize zoomed = viewer_->zoomedSize();
    const QRect vis = viewer_->visibleRect();
    const QRect image = viewer_->imageRect();
    const auto set = [](QScrollBar* bar, int visible, int extent, int start) {
        if (visible >= extent) {
            bar->setRange(0, 0);
            bar->setValue(0);
            bar->setPageStep(100);
        } else {
            bar->setRange(0, extent - visible);
            bar->setValue(start);
            bar->setPageStep(visible);
        }
    };
    set(hbar_, vis.width(), zoomed.width(), vis.left() - image.left());
    set(vbar_, vis.height(), zoomed.height(), vis.top() - image.top());
}

void ViewerScroller::enableScrollBars(bool on) {
    hbar_->setEnabled(on);
    vbar_->setEnabled(on);
    corner_->setEnabled(on);
}

void ViewerScroller::onHScroll(int value) {
    if (viewer_) viewer_->scroll(value, vbar_->value());
}

void ViewerScroller::onVScroll(int value) {
    if (viewer_) viewer_->scroll(hbar_->value(), value);
}

void ViewerScroller::onReset() {
    if (viewer_) viewer_->zoomToFit();
}

void ViewerScroller::onSliderPressed() {
    if (viewer_) viewer_->beginDrag();
}

void ViewerScroller::onSliderReleased() {
    if (viewer_) viewer_->endDrag();
}

// ---- ViewerView ----

QToolButton* ViewerView::addButton(QWidget* panel, const char* icon, const QString& tip,
                                   const char* shortcut, bool checkable) {
    auto* button = new QToolButton(panel);
    button->setAutoRaise(true);
    button->setIcon(glowIcon(QImage(QString::fromLatin1(icon))));
    button->setToolTip(tip);
    button->setStatusTip(tip);
    if (shortcut) button->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    button->setCheckable(checkable);
    panel->layout()->addWidget(button);
    return button;
}

ViewerView::ViewerView(QWidget* parent)
    : QWidget(parent), scroller_(nullptr), viewer_(nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panel = new ToolPanel;
    layout->addWidget(panel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(100);

    zoom100_ = addButton(panel, ":Resources/1to1.png", tr("Zoom 100% (h)"), "h", false);
    zoomIn_ = addButton(panel, ":Resources/zoomi_24.png", tr("Zoom In (i)"), "i", false);
    zoomLabel_ = new QLineEdit(panel);
    zoomLabel_->setReadOnly(true);
    // A focused line edit would take the one-letter keys for itself.
    zoomLabel_->setFocusPolicy(Qt::NoFocus);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    zoomLabel_->setFixedWidth(2 * zoomLabel_->sizeHint().height());
    row->addWidget(zoomLabel_);
    zoomOut_ = addButton(panel, ":Resources/zoomo_24.png", tr("Zoom Out (o)"), "o", false);
    zoomFit_ = addButton(panel, ":Resources/fitImage.png", tr("Zoom to Fit (f)"), "f", false);
    zoomRegion_ = addButton(panel, ":Resources/srch_24.png", tr("Zoom Region"), nullptr, true);
    row->addSpacing(8);
    sideBySide_ =
        addButton(panel, ":Resources/compareGrid.png", tr("Side by Side Comparison"), nullptr, true);
    hSplit_ = addButton(panel, ":Resources/compareSplitH.png", tr("Horizontal Split Comparison"),
                        nullptr, true);
    vSplit_ = addButton(panel, ":Resources/compareSplit.png", tr("Vertical Split Comparison"),
                        nullptr, true);
    cycle_ = addButton(panel, ":Resources/compareCycle.png", tr("A/B Comparison"), nullptr, false);
    row->addStretch(100);

    scroller_ = new ViewerScroller;
    layout->addWidget(scroller_);
    viewer_ = new Viewer(scroller_);
    scroller_->setViewer(viewer_);

    connect(zoom100_, &QToolButton::clicked, viewer_, &ImageViewer::zoom100);
    connect(zoomIn_, &QToolButton::clicked, viewer_, &ImageViewer::zoomIn);
    connect(zoomOut_, &QToolButton::clicked, viewer_, &ImageViewer::zoomOut);
    connect(zoomFit_, &QToolButton::clicked, viewer_, &ImageViewer::zoomToFit);
    connect(zoomRegion_, &QToolButton::toggled, viewer_, &Viewer::setZoomRectMode);
    connect(viewer_, &Viewer::zoomRectModeChanged, zoomRegion_, &QToolButton::setChecked);
    connect(sideBySide_, &QToolButton::toggled, this, &ViewerView::onSideBySide);
    connect(hSplit_, &QToolButton::toggled, this, &ViewerView::onHorizontalSash);
    connect(vSplit_, &QToolButton::toggled, this, &ViewerView::onVerticalSash);
    connect(cycle_, &QToolButton::pressed, this, &ViewerView::onCyclePressed);
    connect(cycle_, &QToolButton::released, this, &ViewerView::onCycleReleased);

    viewer_->setZoomRange(0.05f, 2.0f);
    scroller_->setMaximumSize(1024, 1024);
    connect(viewer_, &ImageViewer::zoomChanged, this, &ViewerView::updateZoom);
    connect(viewer_, &ImageViewer::zoomChanged, this, [this] {
        if (!fitting_) keepFit_ = false;
    });
    viewer_->installEventFilter(this);
    // The side-by-side fit changes with the size, not only with the zoom.
    connect(viewer_, &ImageViewer::viewChanged, this, &ViewerView::updateZoom);
    updateZoom();

    if (ImageHandler* images = ImageHandler::instance())
        connect(images, &ImageHandler::imageSelected, this, &ViewerView::onImageSelected);
}

void ViewerView::updateZoom() {
    const float z = viewer_->zoomFactor();
    zoomLabel_->setText(QStringLiteral("%1%").arg(std::isfinite(z) ? int(z * 100.0f) : 0));
    const bool sideBySide = viewer_->compareMode() == CompareSideBySide;
    zoom100_->setEnabled(z != 1.0f && !sideBySide);
    zoomIn_->setEnabled(z != viewer_->maxZoom() && !sideBySide);
    zoomOut_->setEnabled(z != viewer_->minZoom() && !sideBySide);
}

void ViewerView::onImageSelected(const Image*) {
    Globals* globals = Globals::instance();
    viewer_->setSource(globals ? globals->targetSource() : nullptr);
    fitPicture();
    // The window is still being laid out when the picture arrives.
    keepFit_ = true;
}

void ViewerView::fitPicture() {
    fitting_ = true;
    viewer_->zoomToFit();
    fitting_ = false;
}

bool ViewerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewer_ && event->type() == QEvent::Resize && keepFit_) fitPicture();
    return QWidget::eventFilter(watched, event);
}

void ViewerView::onSideBySide(bool on) {
    if (on) {
        for (QToolButton* b : {hSplit_, vSplit_}) {
            if (!b->isChecked()) continue;
            const QSignalBlocker block(b);
            b->setChecked(false);
        }
    }
    viewer_->setCompareMode(on ? CompareSideBySide : CompareNone);
    cycle_->setEnabled(!on);
    scroller_->enableScrollBars(!on);
    updateZoom();
}

void ViewerView::split(bool on, Qt::Orientation orientation) {
    if (on) {
        QToolButton* other = orientation == Qt::Horizontal ? vSplit_ : hSplit_;
        for (QToolButton* b : {sideBySide_, other}) {
            if (!b->isChecked()) continue;
            const QSignalBlocker block(b);
            b->setChecked(false);
        }
    }
    viewer_->setSashOrientation(orientation);
    viewer_->setCompareMode(on ? CompareSplit : CompareNone);
    cycle_->setEnabled(true);
    scroller_->enableScrollBars(true);
    updateZoom();
}

void ViewerView::onHorizontalSash(bool on) {
    split(on, Qt::Horizontal);
}

void ViewerView::onVerticalSash(bool on) {
    split(on, Qt::Vertical);
}

void ViewerView::onCyclePressed() {
    viewer_->setViewOriginal(true);
}

void ViewerView::onCycleReleased() {
    viewer_->setViewOriginal(false);
}
