/*
 * Makes one list entry per preset, with its name as text and a thumbnail rendered in the
 * background by a RenderPresetJob for the layer observer. Rendering is lazy: data() starts a job
 * when the view asks for the icon and it is missing or stale, while the observer's changed signal
 * only marks it stale and repaints. job_ tracks the one pending job, and failed_ stops retries
 * until the observer or preset changes.
 */
#include "ui/proxyItem.h"

#include <QIcon>
#include <QImage>
#include <QListWidget>

#include "pellux/displayServices.h"
#include "pellux/globals.h"
#include "pellux/imageHandler.h"
#include "pellux/jobQueue.h"
#include "ui/renderPresetJob.h"

ProxyItem::ProxyItem(const PresetPtr& preset, const LayerObserverPtr& observer)
    : QListWidgetItem(nullptr, QListWidgetItem::UserType), preset_(preset) {
    const QString name = preset_ ? preset_->name() : QString();
    setText(name);
    setToolTip(name);
    setStatusTip(name);
    // Stored as a plain number: a variant of the flags type would enter this library's type
    // record in Qt's registry, which outlives the library when the host unloads the plug-in.
    setData(Qt::TextAlignmentRole, int(Qt::AlignLeft));
    setObserver(observer);
}

ProxyItem::~ProxyItem() {
    // Cancels the pending render and drops the observer's connections to this item before it goes.
    cancelJob();
    if (observer_) disconnect(observer_.get(), nullptr, this, nullptr);
}

QSize ProxyItem::thumbnailSize() {
    const ImageHandler* images = ImageHandler::instance();
    // Without an image handler, thumbnails are 120×120.
    return images ? images->proxySize() : QSize(120, 120);
}

RenderPresetJob* ProxyItem::job() const {
    return job_.data();
}

void ProxyItem::cancelJob() {
    // The queue may have deleted the job already (it ran, was cleared, or was canceled and
    // skipped): the guarded pointer is null then.
    if (RenderPresetJob* job = job_.data()) {
        // Disconnects first so the canceled job's signals cannot reach this item.
        disconnect(job, nullptr, this, nullptr);
        job->cancel();
    }
    job_.clear();
}

void ProxyItem::setObserver(const LayerObserverPtr& observer) {
    // A new observer discards the job, connection and icon, and the next paint renders again
    // through data().
    cancelJob();
    if (observer_) disconnect(observer_.get(), &LayerObserver::changed, this,
                              &ProxyItem::onObserverChanged);
    observer_ = observer;
    if (observer_)
        connect(observer_.get(), &LayerObserver::changed, this, &ProxyItem::onObserverChanged);
    failed_ = false;
    stale_ = false;
    setIcon(QIcon());
    emit changed();
}

void ProxyItem::setPreset(const PresetPtr& preset) {
    preset_ = preset;
    failed_ = false;
    // A new preset renders at once, and the old icon stays until the result arrives.
    startRender();
}

void ProxyItem::startRender() {
    cancelJob();
    stale_ = false;
    JobQueue* queue = JobQueue::instance();
    // With no queue, job_ stays empty and data() tries again on each paint.
    if (!observer_ || !queue) return;
    auto* job = new RenderPresetJob(observer_, preset_);
    connect(job, &Job::finished, this, &ProxyItem::onRenderFinished);
    connect(job, &RenderPresetJob::failed, this, &ProxyItem::onRenderFailed);
    job_ = job;
    queue->add(job);
}

void ProxyItem::onObserverChanged() {
    // Rendered again when it is painted next: a list of many items re-renders only the ones
    // on screen. The old icon stays until the new one arrives.
    cancelJob();
    failed_ = false;
    stale_ = true;
    requestPaint();
}

void ProxyItem::requestPaint() {
    if (QListWidget* list = listWidget()) list->viewport()->update(list->visualItemRect(this));
}

QVariant ProxyItem::data(int role) const {
    // Example: a stale, unfailed item with an observer starts one render on its first paint; later
    // paints see job_ set and start none.
    if (role == Qt::DecorationRole && !job_ && !failed_ && observer_ &&
        (stale_ || QListWidgetItem::data(role).value<QIcon>().isNull()))
        const_cast<ProxyItem*>(this)->startRender();
    return QListWidgetItem::data(role);
}

void ProxyItem::onRenderFinished(Job* job) {
    // A result from a job the item no longer tracks, replaced or canceled, is ignored.
    if (job != job_.data()) return;
    job_.clear();
    auto* render = static_cast<RenderPresetJob*>(job);
    if (render->result()) setIconFromProxy(render->result());
}

void ProxyItem::onRenderFailed(Job* job) {
    if (job != job_.data()) return;
    job_.clear();
    // Keeps data() from restarting the render until setObserver, setPreset or an observer change
    // clears the flag.
    failed_ = true;
}

QImage ProxyItem::proxyImage(const fx::PixelBuffer& buffer) {
    QImage image(buffer.width, buffer.height, QImage::Format_ARGB32_Premultiplied);
    // Only the first three channels are read, and alpha is always 255.
    if (image.isNull() || buffer.channels < 3 ||
        (buffer.bytesPerChannel != 1 && buffer.bytesPerChannel != 2))
        return QImage();
    for (int y = 0; y < buffer.height; ++y) {
        auto* out = reinterpret_cast<uint8_t*>(image.scanLine(y));
        const uint8_t* in = buffer.scanLine(y);
        for (int x = 0; x < buffer.width; ++x, out += 4) {
            if (buffer.bytesPerChannel == 1) {
                const uint8_t* p = in + ptrdiff_t(x) * buffer.bytesPerPixel;
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
            } else {
                const auto* p = reinterpret_cast<const uint16_t*>(
                    in + ptrdiff_t(x) * buffer.bytesPerPixel);
                for (int c = 0; c < 3; ++c) {
                    // Example: 0 gives int(64 / 128.5) = 0 and 32768 gives int(32832 / 128.5) =
                    // 255; larger values are clamped to 255.
                    const int v = int((p[c] + 64) / 128.5);
                    out[c] = uint8_t(v > 255 ? 255 : v);
                }
            }
            out[3] = 255;
        }
    }
    return image;
}

void ProxyItem::setIconFromProxy(const ProxyPtr& proxy) {
    if (!proxy || !proxy->buffer()) return;
    const QImage image = proxyImage(*proxy->buffer());
    if (image.isNull()) return;
    DisplayServices* display = Globals::instance() ? Globals::instance()->displayServices()
                                                   : nullptr;
    // Uses the display services' conversion when they exist, else plain QPixmap::fromImage.
    const QPixmap pixmap = display ? display->toPixmap(image) : QPixmap::fromImage(image);
    setIcon(QIcon(pixmap));
    emit changed();
}
