/*
 * Implements the colour button: a swatch with a picker icon that opens a colour dialog on a click,
 * or a popup grey slider in grey-only mode. A press on the picker rectangle starts a sampling,
 * held in one shared Sampling record with the button, the colour to put back and, when grabbing
 * from the screen, a screenshot. The mouse and keyboard grabs route the next click, the moves and
 * Escape back to that button. takeColor() is the path that emits changed() for dialog results and
 * picks, while setColor() only stores and repaints. Colours also travel between buttons by drag
 * and drop as MIME colour data.
 */
#include "ui/qColorPot.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "pellux/colorPickerProxy.h"
#include "pellux/jobQueue.h"
#include "ui/customSlider.h"
#include "ui/glowIcon.h"

namespace {

// The sampling in progress; one at a time, which the mouse grab ensures.
struct Sampling {
    // Qt clears this pointer once the button is destroyed; endSampling() then finds no button and
    // has no cursor or grab to undo.
    QPointer<QColorPot> button;
    QColor saved;
    // The screenshot taken at the start, looked up by global position; it stays empty unless the
    // button grabs from the screen.
    QImage screen;
};

Sampling& sampling() {
    static Sampling state;
    return state;
}

// The global point of the last left press, shared by every button. A drag starts only once the
// pointer has moved the start-drag distance away from it.
QPoint& pressPosition() {
    static QPoint position;
    return position;
}

// The picker cursor: a pipette drawn from the tip at the bottom left (the hot spot).
QCursor pickerCursor() {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(Qt::black, 3.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(outline);
    painter.drawLine(QPointF(1.5, 16.5), QPointF(12.5, 5.5));
    painter.setPen(QPen(Qt::white, 1.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(1.5, 16.5), QPointF(12.5, 5.5));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(13.5, 4.5), 3.5, 3.5);
    painter.end();
    // The hot spot (1, 16) is the pipette tip, where the drawn line starts at (1.5, 16.5).
    return QCursor(pixmap, 1, 16);
}

// The picker icon of the grey-less mode: a small pipette.
QImage pickerIcon() {
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2, 12), QPointF(9.5, 4.5));
    painter.setPen(QPen(QColor(220, 220, 220), 1.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2, 12), QPointF(9.5, 4.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QPointF(10.5, 3.5), 2.8, 2.8);
    painter.end();
    return image;
}

}  // namespace

QColorPot::QColorPot(QWidget* parent) : QAbstractButton(parent) {
    if (ColorPickerProxy* proxy = ColorPickerProxy::instance())
        connect(this, &QColorPot::requestSample, proxy, &ColorPickerProxy::requestSample);
    setAcceptDrops(true);
    setMouseTracking(true);
    icon_ = glowIcon(QImage(QStringLiteral(":/Resources/color_16x16.png")));
    // QAbstractButton's own clicked signal goes to the slot of the same name, which opens the
    // dialog or the slider popup.
    connect(this, &QAbstractButton::clicked, this, &QColorPot::clicked);
}

QColorPot::~QColorPot() {
    // A sampling must not outlive its button: the picker cursor and the grab would stay, and
    // the next button's first click would pick instead of opening the dialog.
    if (sampling().button == this) endSampling();
}

QColorPot* QColorPot::samplingButton() {
    return sampling().button;
}

void QColorPot::endSampling() {
    Sampling& state = sampling();
    // Either no button was sampling or the pointer was cleared. Only the saved colour and the
    // screenshot are dropped.
    if (!state.button) {
        state = Sampling();
        return;
    }
    QColorPot* button = state.button;
    // This pops the one override cursor that startSampling() pushed, then gives up both grabs. It
    // then puts back the colour saved at the start, which discards any live preview the moves
    // showed.
    QApplication::restoreOverrideCursor();
    button->releaseMouse();
    button->releaseKeyboard();
    button->setColor(state.saved);
    state = Sampling();
}

QSize QColorPot::iconSize16() const {
    if (icon_.isNull()) return QSize(0, 0);
    return icon_.actualSize(QSize(16, 16));
}

QSize QColorPot::sizeHint() const {
    const QSize icon = iconSize16();
    // The swatch is twice as wide as it is high. For example, an indicator height of 13, a 16 by
    // 16 icon and a frame of 2 give d = 16, so the hint is 16 + 32 + 4 by 16 + 4, that is 52 by
    // 20.
    const int d =
        std::max(style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this), icon.height());
    const int f = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return QSize(icon.width() + 2 * d + 2 * f, d + 2 * f);
}

QRect QColorPot::pickerRect() const {
    // This is empty in grey-only mode, so hitButton() never starts a sampling there.
    if (grayOnly_) return QRect();
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QSize icon = iconSize16();
    // The rectangle is the icon's size, placed at the right edge inset by twice the frame width,
    // starting at the top.
    return QRect(QPoint(width() - frame - icon.width(), 0), icon);
}

void QColorPot::setGrayOnly(bool on) {
    grayOnly_ = on;
    // Grey-only mode drops the icon, which iconSize16() then reports as 0 by 0. The size hint and
    // the swatch then take the whole width.
    icon_ = on ? QIcon() : QIcon(QPixmap::fromImage(pickerIcon()));
    updateGeometry();
    update();
}

void QColorPot::setGrabFromScreen(bool on) {
    grabFromScreen_ = on;
}

void QColorPot::setColor(const QColor& color) {
    QColor next = color;
    // A grey is kept as its alpha copied into all four channels. For example, alpha 0.5 becomes
    // (0.5, 0.5, 0.5, 0.5).
    if (grayOnly_) {
        const float a = color.alphaF();
        next = QColor::fromRgbF(a, a, a, a);
    }
    if (next == color_) return;
    color_ = next;
    update();
}

void QColorPot::takeColor(const QColor& color) {
    // Colours are kept with 8 bits per channel (what the dialog gives and the text stores):
    // the same colour on that grid is no change, whatever finer bits either side carries.
    if (!color.isValid() || (color_.isValid() && color.rgba() == color_.rgba())) return;
    setColor(color);
    emit changed(color_);
}

void QColorPot::clicked(bool) {
    if (!grayOnly_) {
        // The dialog's event loop must not run inside a thumbnail render.
        if (JobQueue* jobs = JobQueue::instance()) jobs->cancelRunning();
        QColor chosen = QColorDialog::getColor(color_, this);
        if (!chosen.isValid()) return;
        // The dialog's choice replaces only red, green and blue; the current colour's alpha is
        // kept.
        chosen.setAlphaF(color_.alphaF());
        takeColor(chosen);
        return;
    }
    if (!popup_) {
        // The popup is built on the first click and kept as a child. Qt::Popup makes it close when
        // a click lands outside it.
        popup_ = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
        popup_->setLineWidth(0);
        graySlider_ = new CustomSlider(Qt::Horizontal, popup_);
        graySlider_->setBackgroundStyle(7);
        graySlider_->setRange(0, 255);
        graySlider_->resize(150, graySlider_->sizeHint().height());
        graySlider_->move(2, 2);
        popup_->resize(graySlider_->width() + 4, graySlider_->height() + 4);
        // Only sliderMoved is connected, so the setValue() below, which loads the current level
        // into the slider, emits no change.
        connect(graySlider_, &QSlider::sliderMoved, this, &QColorPot::onSlider);
        connect(graySlider_, &QSlider::sliderReleased, this, &QColorPot::onSliderReleased);
    }
    popup_->move(mapToGlobal(QPoint((width() - graySlider_->width()) / 2, height())));
    // The level is read back from the alpha, where setColor() keeps it. For example, alpha 0.5
    // gives 127.5, which truncates to position 127.
    graySlider_->setValue(int(color_.alphaF() * 255));
    popup_->show();
}

void QColorPot::onSlider(int position) {
    // Position 128 gives 128 / 255, about 0.502, in all four channels: the same form that
    // setColor() keeps in grey-only mode.
    const float g = float(position) / 255.0f;
    const QColor grey = QColor::fromRgbF(g, g, g, g);
    if (grey == color_) return;
    setColor(grey);
    emit changed(color_);
}

void QColorPot::onSliderReleased() {
    if (popup_) popup_->hide();
}

bool QColorPot::hitButton(const QPoint& position) const {
    if (pickerRect().contains(position)) {
        // A press on the picker starts the sampling here and reports a miss. The button is then
        // neither pressed down nor clicked.
        const_cast<QColorPot*>(this)->startSampling();
        return false;
    }
    return QAbstractButton::hitButton(position);
}

void QColorPot::startSampling() {
    // Any sampling is undone first, including one on another button, so only one override cursor
    // is ever pushed.
    endSampling();
    Sampling& state = sampling();
    state.button = this;
    state.saved = color_;
    // The screen is grabbed only when asked for; otherwise the viewer answers the samples.
    if (grabFromScreen_) {
        if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
            state.screen = screen->grabWindow(0).toImage();
    }
    // The grabs send the next press, the moves and the keys to this button wherever the pointer
    // is. That is how mousePressEvent() receives the pick.
    grabMouse();
    grabKeyboard();
    QApplication::setOverrideCursor(pickerCursor());
}

QColor QColorPot::sampleAt(const QPoint& globalPosition) {
    if (grabFromScreen_) {
        const QImage& screen = sampling().screen;
        // Outside the screenshot the colour is invalid. A press then ignores it, and a move shows
        // no preview.
        return screen.valid(globalPosition) ? screen.pixelColor(globalPosition) : QColor();
    }
    // The viewer answers through setColor(). color_ is returned as it stands after the emit, so it
    // holds the sample only if the answer came during the emit.
    emit requestSample(globalPosition, this);
    return color_;
}

void QColorPot::mousePressEvent(QMouseEvent* event) {
    if (sampling().button == this) {
        const QColor candidate = sampleAt(event->globalPosition().toPoint());
        const QColor saved = sampling().saved;
        // Ending the sampling first puts back the saved colour. takeColor() then compares the pick
        // with the colour from before the sampling, and emits changed() at most once rather than
        // once per preview.
        endSampling();
        if (candidate.isValid()) {
            QColor picked = candidate;
            // A pick changes only the colour and keeps the alpha the sampling began with. If the
            // saved colour is not valid, the pick is made opaque.
            picked.setAlphaF(saved.isValid() ? saved.alphaF() : 1.0f);
            takeColor(picked);
        }
        // An invalid sample still ends the sampling. The press is not passed on, so it never
        // counts as a click.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) pressPosition() = event->globalPosition().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void QColorPot::mouseMoveEvent(QMouseEvent* event) {
    if (sampling().button == this) {
        const QColor sample = sampleAt(event->globalPosition().toPoint());
        // Only screen samples are previewed live, and they emit nothing. Answers from the viewer
        // arrive on their own through setColor().
        if (grabFromScreen_ && sample.isValid()) setColor(sample);
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton)) return;
    if ((event->globalPosition().toPoint() - pressPosition()).manhattanLength() <
        QApplication::startDragDistance())
        return;
    // Releasing the down state here means the release after the drag emits no clicked(), so the
    // dialog does not open.
    setDown(false);
    auto* mime = new QMimeData;
    mime->setColorData(color_);
    QPixmap pixmap(30, 20);
    pixmap.fill(color_);
    {
        QPainter painter(&pixmap);
        painter.drawRect(0, 0, pixmap.width(), pixmap.height());
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(pixmap);
    drag->exec(Qt::CopyAction);
}

void QColorPot::keyPressEvent(QKeyEvent* event) {
    // Keys are ignored so they still reach the parent. Escape also ends this button's sampling,
    // which puts back its colour.
    event->ignore();
    if (sampling().button == this && event->key() == Qt::Key_Escape) endSampling();
}

void QColorPot::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state = isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    if (underMouse()) option.state |= QStyle::State_MouseOver;
    painter.drawPrimitive(QStyle::PE_PanelButtonCommand, option);

    const int W = width() - 1, H = height() - 1;
    const int F = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int iw = iconSize16().width();
    const int R = W - F - iw, B = H - F;
    QColor opaque = color_;
    opaque.setAlphaF(1.0f);
    // One rectangle is a pixel narrower on each side and the other a pixel shorter at the top and
    // bottom, so the four corner pixels stay unpainted. The swatch is always drawn opaque,
    // whatever its alpha.
    painter.fillRect(QRect(QPoint(F + 1, F), QPoint(R - 2, B)), opaque);
    painter.fillRect(QRect(QPoint(F, F + 1), QPoint(R - 1, B - 1)), opaque);
    if (!grayOnly_ && !icon_.isNull()) {
        const QPixmap pixmap =
            icon_.pixmap(QSize(16, 16), isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::On);
        // The icon column is iw wide, starting at R. The pixmap is centred in it at its
        // device-independent size.
        const QRect area(QPoint(R, F), QPoint(R + iw - 1, B));
        QRect target(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
        target.moveCenter(area.center());
        painter.drawPixmap(target, pixmap);
    }
}

void QColorPot::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that began on this same button is refused, so dropping it back changes nothing.
    if (event->source() != this && event->mimeData()->hasColor()) event->acceptProposedAction();
}

void QColorPot::dropEvent(QDropEvent* event) {
    if (event->mimeData()->hasColor()) {
        const QColor dropped = qvariant_cast<QColor>(event->mimeData()->colorData());
        // The dropped colour's alpha is taken as it comes. A colour equal to the current one emits
        // nothing.
        if (dropped.isValid() && dropped != color_) {
            setColor(dropped);
            emit changed(color_);
        }
    }
    event->acceptProposedAction();
}
