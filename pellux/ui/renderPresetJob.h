#pragma once

// One thumbnail: a preset rendered over the picture that enters a layer, at thumbnail size, run
// later on the job queue. Any change of the input cancels it, waiting or running.

#include <QElapsedTimer>

#include "pellux/effect.h"
#include "pellux/job.h"
#include "pellux/layerObserver.h"
#include "pellux/preset.h"
#include "pellux/proxy.h"

class RenderPresetJob;

// The render request of a thumbnail: whole proxies (scale 1, mode 1), stopped for good once its
// job is canceled. While the effect polls, the window's pending events are handled, at a
// bounded rate, so that the window stays responsive and the user can cancel the render.
class RenderPresetRenderInfo : public Effect::RenderInfo {
public:
    explicit RenderPresetRenderInfo(RenderPresetJob* job);

    QSize sourceSize() override;
    bool isCanceled() override;
    bool progress(int done, int total) override;
    fx::PixelBuffer* sourceTile(const fx::Point& point, fx::Rect& out) override;

    // How often, at most, a render lets the window handle its events.
    static constexpr int kEventIntervalMs = 40;

private:
    RenderPresetJob* job_;
    bool stop_ = false;
    QElapsedTimer sinceEvents_;
};

class RenderPresetJob : public Job {
    Q_OBJECT

public:
    RenderPresetJob(const LayerObserverPtr& observer, const PresetPtr& preset);
    ~RenderPresetJob() override;

    const LayerObserverPtr& observer() const { return observer_; }
    const PresetPtr& preset() const { return preset_; }
    // The thumbnail; null until a render succeeded.
    const ProxyPtr& result() const { return result_; }

signals:
    // The render ran to its end without being canceled but gave no picture (no input, no such
    // effect, or the effect failed).
    void failed(Job* job);

protected:
    bool run() override;

private:
    ProxyPtr render();

    LayerObserverPtr observer_;
    PresetPtr preset_;
    ProxyPtr result_;
};
