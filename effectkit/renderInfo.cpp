#include "effectkit/renderInfo.h"

#include <cstdint>
#include <cstring>

#include "effectkit/pluginRegistry.h"
#include "effectkit/renderSource.h"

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

// A picture copied in less time than this many pixels take (about a millisecond) is copied
// without asking the caller: the first poll a caller sees stays the module's own.
constexpr int64_t kAskedCopyPixels = int64_t(1) << 20;

bool worthAsking(const PixelBuffer& image) {
    return int64_t(image.width) * image.height >= kAskedCopyPixels;
}

// to = from, two buffers of one layout. A large picture is copied row by row in bands with the
// request's progress and cancel polled: it takes long enough that a stop must not wait for it.
// False when the request was stopped.
bool copyAsked(const PixelBuffer& from, PixelBuffer& to, Plugin::RenderInfo& request) {
    if (!worthAsking(from)) {
        to.copyPixels(from);
        return true;
    }
    const size_t row = size_t(from.rowBytes);
    return renderRows(request, from.bounds, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) std::memcpy(to.scanLine(y), from.scanLine(y), row);
    });
}

// A copy of the image with its row order and row length, made as copyAsked; null when stopped.
PixelBufferPtr cloneAsked(const PixelBuffer& image, Plugin::RenderInfo& request) {
    if (!worthAsking(image)) return image.clone();
    PixelBufferPtr copy(new PixelBuffer(image.width, image.height, image.channels,
                                        image.bytesPerChannel, image.stride, nullptr));
    return copyAsked(image, *copy, request) ? copy : PixelBufferPtr();
}
}  // namespace

bool renderInstance(Plugin* instance, Plugin::RenderInfo& request) {
    if (request.canceled) return false;
    if (!instance || !instance->descriptor || !request.image) return true;
    const PluginDescriptor& d = *instance->descriptor;
    // The module renders in place and reads its image input, an untouched copy of the buffer.
    // The lens-geometry modules read a band's samples through the source tiles and their input
    // only over the whole picture: a band of theirs is not copied.
    const bool copy = !(instance->flags & PluginLensGeometry) || request.holdsWholePicture();
    const PixelBufferPtr input = copy ? cloneAsked(*request.image, request) : PixelBufferPtr();
    // A stop asked during the copy is reported to the caller as any other.
    if (copy && !input) return !request.isCanceled();
    d.prepare(instance, &request);
    if (!d.isActive(instance)) {
        if (input && !copyAsked(*input, *request.image, request)) return !request.isCanceled();
        return true;
    }
    {
        InputBinding binding(instance, input.get());
        d.render(instance, &request);
    }
    return !request.isCanceled();
}

}  // namespace fx
