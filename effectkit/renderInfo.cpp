#include "effectkit/renderInfo.h"

#include "effectkit/pluginRegistry.h"

RenderInfo::RenderInfo(fx::RenderCaller* c) {
    caller = c;
    if (c) {
        mode = c->mode;
        seed = c->seed;
        callerFlag0 = c->flag0;
        callerFlag1 = c->flag1;
    }
}

void RenderInfo::setImage(fx::PixelBuffer* buffer, const fx::Rect& rect) {
    image = buffer;
    bufferRect = rect;
    bytesPerChannel = buffer ? buffer->bytesPerChannel : 1;
    is16Bit = bytesPerChannel != 1;
}

bool RenderInfo::isCanceled() {
    if (caller && (caller->canceled || caller->isCanceled())) {
        caller->canceled = true;
        canceled = true;
    }
    return canceled;
}

bool RenderInfo::progress(int done, int total) {
    if (!canceled && caller && caller->progress(done, total)) canceled = true;
    return !canceled;
}

fx::PixelBuffer* RenderInfo::sourceTile(const fx::Point& point, fx::Rect& out) {
    return caller ? caller->sourceTile(point, out) : nullptr;
}

namespace fx {

namespace {
// Points the instance's image input at the copy for the length of one render call only.
class InputBinding {
public:
    InputBinding(Plugin* instance, PixelBuffer* image) : record_(nullptr) {
        const int i = instance->firstInputIndex();
        if (i < 0) return;
        record_ = instance->param(i);
        record_->v.input.image = image;
    }
    ~InputBinding() {
        if (record_) record_->v.input.image = nullptr;
    }
    InputBinding(const InputBinding&) = delete;
    InputBinding& operator=(const InputBinding&) = delete;

private:
    ParamRecord* record_;
};
}  // namespace

bool renderInstance(Plugin* instance, Plugin::RenderInfo& request) {
    if (request.canceled) return false;
    if (!instance || !instance->descriptor || !request.image) return true;
    const PluginDescriptor& d = *instance->descriptor;
    // The module renders in place and reads its image input, an untouched copy of the buffer.
    // The lens-geometry modules read a band's samples through the source tiles and their input
    // only over the whole picture: a band of theirs is not copied.
    const bool copy = !(instance->flags & PluginLensGeometry) || request.holdsWholePicture();
    const PixelBufferPtr input = copy ? request.image->clone() : PixelBufferPtr();
    d.prepare(instance, &request);
    if (!d.isActive(instance)) {
        if (input) request.image->copyPixels(*input);
        return true;
    }
    {
        InputBinding binding(instance, input.get());
        d.render(instance, &request);
    }
    return !request.isCanceled();
}

}  // namespace fx
