#include "ui/renderPresetJob.h"

#include <QCoreApplication>
#include <exception>

#include "pellux/effectMgr.h"

RenderPresetRenderInfo::RenderPresetRenderInfo(RenderPresetJob* job) : job_(job) {
    scale = 1.0f;
    mode = 1;
    sinceEvents_.start();
}

QSize RenderPresetRenderInfo::sourceSize() {
    return job_->observer() ? job_->observer()->size() : QSize();
}

bool RenderPresetRenderInfo::isCanceled() {
    // Events are handled now and then, not at every poll: a render polls thousands of times,
    // and each pass of the event loop may run a click, a preview or a dialog.
    if (sinceEvents_.elapsed() >= kEventIntervalMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceEvents_.restart();
    }
    return job_->isCanceled();
}

bool RenderPresetRenderInfo::progress(int, int) {
    if (stop_) return true;
    if (isCanceled()) {
        stop_ = true;
        canceled = true;
    }
    return stop_;
}

fx::PixelBuffer* RenderPresetRenderInfo::sourceTile(const fx::Point&, fx::Rect&) {
    return nullptr;
}

RenderPresetJob::RenderPresetJob(const LayerObserverPtr& observer, const PresetPtr& preset)
    : Job(0), observer_(observer), preset_(preset) {
    if (preset_) setObjectName(preset_->name());
    if (observer_) connect(observer_.get(), &LayerObserver::beginChange, this, &Job::cancel);
}

RenderPresetJob::~RenderPresetJob() = default;

ProxyPtr RenderPresetJob::render() {
    if (!observer_ || !preset_) return ProxyPtr();
    RenderPresetRenderInfo info(this);
    const ProxyPtr input = observer_->proxy(info, false);
    if (!input || isCanceled()) return ProxyPtr();
    // The observer's own picture is never drawn on.
    const ProxyPtr picture = input->clone();
    if (!picture || !picture->buffer()) return ProxyPtr();
    const EffectMgr* effects = EffectMgr::instance();
    const EffectPtr effect = effects ? effects->effect(preset_->effectId()) : EffectPtr();
    if (!effect) return ProxyPtr();
    effect->applyPreset(preset_);
    const fx::Rect bounds = picture->buffer()->bounds;
    if (!effect->render(picture, bounds, bounds, info) || info.canceled) return ProxyPtr();
    return picture;
}

bool RenderPresetJob::run() {
    // A thumbnail that throws is a failed thumbnail, not the end of the queue.
    try {
        result_ = render();
    } catch (...) {
        result_.reset();
    }
    if (!result_ && !isCanceled()) emit failed(this);
    return bool(result_);
}
