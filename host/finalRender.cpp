#include "host/finalRender.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "host/photoshopSource.h"
#include "host/pluginContext.h"
#include "pellux/finalBands.h"
#include "pellux/inputParameter.h"
#include "pellux/proxy.h"

// ---- FinalRenderInfo ----

FinalRenderInfo::FinalRenderInfo(const PluginContext& context, PhotoshopSource& source,
                                 int bandCount)
    : context_(context),
      source_(source),
      width_(source.size().width()),
      height_(source.size().height()) {
    scale = 1.0f;
    mode = bandCount;
    seed = 0;
    flag1 = context.layerMaskChannel ? 1 : 0;
}

QSize FinalRenderInfo::sourceSize() {
    return QSize(width_, height_);
}

bool FinalRenderInfo::isCanceled() {
    if (!canceled && context_.hostAborted()) canceled = true;
    return canceled;
}

bool FinalRenderInfo::progress(int, int) {
    return isCanceled();
}

fx::PixelBuffer* FinalRenderInfo::sourceTile(const fx::Point& point, fx::Rect& out) {
    if (point.x < 0 || point.y < 0 || point.x >= width_ || point.y >= height_) return nullptr;
    if (tile_ && tileRect_.contains(point)) {
        out = tileRect_;
        return tile_.get();
    }
    const int top = std::max(0, int(float(point.y) / scale) - kTileHeight / 2);
    const int rows = std::min(height_, top + kTileHeight) - top;
    const auto rounded = [](double v) { return int(v + 0.5); };
    const fx::Rect rect{rounded(scale * top), 0, rounded(scale * top) + rounded(scale * rows),
                        rounded(scale * width_)};
    if (rect.width() <= 0 || rect.height() <= 0) return nullptr;
    // At the document's depth: effects that read tiles see the samples they render.
    fx::PixelBufferPtr tile(
        new fx::PixelBuffer(rect.width(), rect.height(), 4, context_.bytesPerChannel));
    if (!source_.read(tile.get(), fx::Rect{top, 0, top + rows, width_}, scale)) return nullptr;
    tile_ = tile;
    tileRect_ = rect;
    out = tileRect_;
    return tile_.get();
}

void FinalRenderInfo::releaseTile() {
    tile_ = nullptr;
    tileRect_ = fx::Rect{};
}

// ---- renderFinal ----

namespace {

// One block of the host's buffer memory, allocated and locked for the scope.
class HostBuffer {
public:
    HostBuffer(const PABufferProcs* procs, int64_t size) : procs_(procs) {
        if (!procs_ || size <= 0) return;
        if (procs_->allocate(size, &id_) != PA_NO_ERROR || !id_) {
            id_ = nullptr;
            return;
        }
        data_ = static_cast<uint8_t*>(procs_->lock(id_));
        if (!data_) {
            procs_->release(id_);
            id_ = nullptr;
        }
    }
    ~HostBuffer() {
        if (!id_) return;
        procs_->unlock(id_);
        procs_->release(id_);
    }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    uint8_t* data() const { return data_; }

private:
    const PABufferProcs* procs_;
    PABufferID id_ = nullptr;
    uint8_t* data_ = nullptr;
};

}  // namespace

bool renderFinal(PluginContext& context, PhotoshopSource& target, PhotoshopSource& second,
                 const EffectPtr& effect) {
    if (!effect) return false;
    const int width = context.imageWidth;
    const int height = context.imageHeight;
    const int bpc = context.bytesPerChannel;
    const bool secondInput = second.isValid() && effect->inputCount() > 1;

    // Each band is asked for its margins on its own: an effect cuts its margins at the picture's
    // edges, so those of one band say nothing about the next.
    BandPlan plan;
    {
        FinalRenderInfo marginInfo(context, target, 2);
        plan = planFinalBands(*effect, marginInfo, context.filterRect, QSize(width, height),
                              context.tileHeight, int64_t(4) * bpc * (secondInput ? 2 : 1));
        marginInfo.releaseTile();
    }
    if (plan.bands.empty()) return false;
    const int bandCount = int(plan.bands.size());
    const std::vector<fx::Rect>& bands = plan.bands;
    const std::vector<fx::Rect>& reads = plan.reads;
    if (plan.largestRead > std::numeric_limits<int64_t>::max() / (4 * bpc)) throw std::bad_alloc();
    const int64_t bufferBytes = plan.largestRead * 4 * bpc;

    FinalRenderInfo info(context, target, bandCount);
    HostBuffer buffer1(context.bufferProcs, bufferBytes);
    if (!buffer1.data()) throw std::bad_alloc();
    std::unique_ptr<HostBuffer> buffer2;
    if (secondInput) {
        buffer2 = std::make_unique<HostBuffer>(context.bufferProcs, bufferBytes);
        if (!buffer2->data()) buffer2.reset();
    }

    const QSize full(width, height);
    for (int i = 0; i < bandCount; ++i) {
        if (context.progressProc) context.progressProc(i, bandCount);
        const fx::Rect& band = bands[size_t(i)];
        const fx::Rect& read = reads[size_t(i)];
        const ptrdiff_t stride = ptrdiff_t(read.width()) * 4 * bpc;

        fx::PixelBufferPtr pixels(
            new fx::PixelBuffer(read.width(), read.height(), 4, bpc, stride, buffer1.data()));
        target.read(pixels.get(), read, 1.0f);
        ProxyPtr proxy(new Proxy(QString(), nullptr, pixels, full));
        proxy->setRegion(band);

        bool rendered;
        if (buffer2) {
            fx::PixelBufferPtr secondPixels(
                new fx::PixelBuffer(read.width(), read.height(), 4, bpc, stride, buffer2->data()));
            second.read(secondPixels.get(), read, 1.0f);
            InputParameter* input = effect->input(1);
            if (input) input->setImage(secondPixels);
            try {
                rendered = effect->render(proxy, band, pixels->bounds, info);
            } catch (...) {
                if (input) input->setImage(fx::PixelBufferPtr());
                throw;
            }
            if (input) input->setImage(fx::PixelBufferPtr());
        } else {
            rendered = effect->render(proxy, band, pixels->bounds, info);
        }

        // A band stopped part-way is not written; an abort ends the render as cancelled.
        if (!rendered || info.isCanceled() || context.hostAborted()) return false;

        const uint8_t* first = buffer1.data() + ptrdiff_t(band.top - read.top) * stride +
                               ptrdiff_t(band.left - read.left) * 4 * bpc;
        context.writePixels(context, context.currentLayer, band, first, stride, bpc);
    }
    return true;
}
