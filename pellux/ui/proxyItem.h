#pragma once

// A list entry that shows a preset as a thumbnail of the picture entering the active layer. It
// renders itself lazily: a render is queued only when the view asks for the icon (that is, when
// it paints the item), and again whenever the input changes. A render that fails is not tried
// again until the input or the preset changes.

#include <QListWidgetItem>
#include <QObject>
#include <QPointer>

#include "pellux/layerObserver.h"
#include "pellux/preset.h"
#include "pellux/proxy.h"

class Job;
class RenderPresetJob;

class ProxyItem : public QObject, public QListWidgetItem {
    Q_OBJECT

public:
    ProxyItem(const PresetPtr& preset, const LayerObserverPtr& observer);
    ~ProxyItem() override;

    const PresetPtr& preset() const { return preset_; }
    const LayerObserverPtr& observer() const { return observer_; }
    // The render queued or running for this item; null when none (the queue owns and deletes
    // jobs, so a job that went is seen as gone).
    RenderPresetJob* job() const;
    // Whether the last render gave no picture; cleared by a new input or preset.
    bool renderFailed() const { return failed_; }

    // A new input: the current render is canceled and the icon emptied; the next paint
    // renders again.
    void setObserver(const LayerObserverPtr& observer);
    // A new preset, rendered at once.
    void setPreset(const PresetPtr& preset);
    // Cancels the current render and queues a new one when there is an input.
    void startRender();

    // The icon request of a paint starts the first render.
    QVariant data(int role) const override;

    // The size of thumbnails: the image handler's proxy size.
    static QSize thumbnailSize();

    // The proxy's picture as an opaque icon.
    void setIconFromProxy(const ProxyPtr& proxy);
    // The picture of a proxy as a 32-bit image, opaque: 8-bit values as they are, 16-bit ones
    // (full scale 32768) as (value + 64) / 128.5.
    static QImage proxyImage(const fx::PixelBuffer& buffer);

signals:
    void changed();

public slots:
    void onObserverChanged();
    void onRenderFinished(Job* job);
    void onRenderFailed(Job* job);

private:
    void cancelJob();
    // Lets the list repaint the item, which asks for its icon again.
    void requestPaint();

    PresetPtr preset_;
    LayerObserverPtr observer_;
    QPointer<RenderPresetJob> job_;
    bool failed_ = false;
    // The input changed since the icon was rendered: the next paint renders again.
    bool stale_ = false;
};
