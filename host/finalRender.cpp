/*
 * Provides the final render's source side and runs it. renderFinal first plans the bands with a
 * short-lived FinalRenderInfo whose mode is 2. It then allocates one or two host buffers sized by
 * the plan's largest read, and hands the plan, the buffers and a local BandHost adapter to
 * renderPlannedBands. FinalRenderInfo reads full-width tiles through PhotoshopSource, keeps only
 * the last one and latches the host's abort. HostBuffer pairs the host's allocate and lock with
 * unlock and release over a scope.
 */
#include "host/finalRender.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "host/photoshopSource.h"
#include "host/pluginContext.h"
#include "pellux/finalBands.h"

// ---- FinalRenderInfo ----

FinalRenderInfo::FinalRenderInfo(const PluginContext& context, PhotoshopSource& source,
                                 int bandCount)
    : context_(context),
      source_(source),
      width_(source.size().width()),
      height_(source.size().height()) {
    // A scale of 1 is full resolution, so in sourceTile the scaled rectangle equals the rows read.
    scale = 1.0f;
    mode = bandCount;
    seed = 0;
    // The flag is set only when the host gave a layer mask channel.
    flag1 = context.layerMaskChannel ? 1 : 0;
}

QSize FinalRenderInfo::sourceSize() {
    return QSize(width_, height_);
}

bool FinalRenderInfo::isCanceled() {
    // The cancel is latched: once an abort is seen, later calls answer true even if the host's
    // abort proc stops reporting it.
    if (!canceled && context_.hostAborted()) canceled = true;
    return canceled;
}

bool FinalRenderInfo::progress(int, int) {
    return isCanceled();
}

fx::PixelBuffer* FinalRenderInfo::sourceTile(const fx::Point& point, fx::Rect& out) {
    if (point.x < 0 || point.y < 0 || point.x >= width_ || point.y >= height_) return nullptr;
    // Only one tile is cached, so asking for a point outside it replaces it.
    if (tile_ && tileRect_.contains(point)) {
        out = tileRect_;
        return tile_.get();
    }
    // The tile is centred on the point and clamped at the picture's edges. With scale 1,
    // kTileHeight 512 and height 1100, a point at y 1000 gives top 744 and rows 356, while y 100
    // gives top 0 and rows 512.
    const int top = std::max(0, int(float(point.y) / scale) - kTileHeight / 2);
    const int rows = std::min(height_, top + kTileHeight) - top;
    const auto rounded = [](double v) { return int(v + 0.5); };
    const fx::Rect rect{rounded(scale * top), 0, rounded(scale * top) + rounded(scale * rows),
                        rounded(scale * width_)};
    // Guards against a rounded scaled size of zero.
    if (rect.width() <= 0 || rect.height() <= 0) return nullptr;
    // At the document's depth: effects that read tiles see the samples they render.
    fx::PixelBufferPtr tile(
        new fx::PixelBuffer(rect.width(), rect.height(), 4, context_.bytesPerChannel));
    // A failed read returns null and leaves the previous cache in place, because the cache is
    // replaced only after success.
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
    // On any failure both id_ and data_ stay null, so the destructor does nothing and the caller
    // learns of the failure from data(). A block that was allocated but could not be locked is
    // released at once.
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
    // A copy would unlock and release the same block twice.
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
    // The second layer is used only when it exists and the effect takes more than one input.
    const bool secondInput = second.isValid() && effect->inputCount() > 1;

    // Each band is asked for its margins on its own: an effect cuts its margins at the picture's
    // edges, so those of one band say nothing about the next.
    BandPlan plan;
    {
        // The planning info is scoped so that its cached tile is gone before the render's own info
        // is built. The per-unit size passed is 4 * bpc, doubled for a second input: with bpc 2
        // and two inputs, 16.
        FinalRenderInfo marginInfo(context, target, 2);
        plan = planFinalBands(*effect, marginInfo, context.filterRect, QSize(width, height),
                              context.tileHeight, int64_t(4) * bpc * (secondInput ? 2 : 1));
        marginInfo.releaseTile();
    }
    // Without bands nothing is written and the render reports false.
    if (plan.bands.empty()) return false;
    const int bandCount = int(plan.bands.size());
    // The overflow check comes before the multiplication and is reported as a failed allocation.
    // With bpc 2, a largestRead of 1,000,000 asks for 8,000,000 bytes.
    if (plan.largestRead > std::numeric_limits<int64_t>::max() / (4 * bpc)) throw std::bad_alloc();
    const int64_t bufferBytes = plan.largestRead * 4 * bpc;

    FinalRenderInfo info(context, target, bandCount);
    HostBuffer buffer1(context.bufferProcs, bufferBytes);
    // The first buffer is required. When the second cannot be had, it is dropped and
    // renderPlannedBands receives null in its place.
    if (!buffer1.data()) throw std::bad_alloc();
    std::unique_ptr<HostBuffer> buffer2;
    if (secondInput) {
        buffer2 = std::make_unique<HostBuffer>(context.bufferProcs, bufferBytes);
        if (!buffer2->data()) buffer2.reset();
    }

    // The host's layers as the bands' source and destination, its abort as the render's.
    class Host : public BandHost {
    public:
        Host(PluginContext& context, PhotoshopSource& target, PhotoshopSource& second,
             FinalRenderInfo& info)
            : context_(context), target_(target), second_(second), info_(info) {}
        void read(int input, fx::PixelBuffer& pixels, const fx::Rect& rect) override {
            (input == 0 ? target_ : second_).read(&pixels, rect, 1.0f);
        }
        void write(const fx::Rect& band, const uint8_t* first, ptrdiff_t stride) override {
            context_.writePixels(context_, context_.currentLayer, band, first, stride,
                                 context_.bytesPerChannel);
        }
        void progress(int done, int total) override {
            // Progress reaches the host only when the host supplied a progress proc.
            if (context_.progressProc) context_.progressProc(done, total);
        }
        bool aborted() override { return info_.isCanceled() || context_.hostAborted(); }

    private:
        PluginContext& context_;
        PhotoshopSource& target_;
        PhotoshopSource& second_;
        FinalRenderInfo& info_;
    } host(context, target, second, info);
    return renderPlannedBands(*effect, plan, bpc, QSize(width, height), buffer1.data(),
                              buffer2 ? buffer2->data() : nullptr, info, host);
}
