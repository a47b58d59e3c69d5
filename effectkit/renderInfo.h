#pragma once

// The caller's side of a render and the adaptor that turns it into the request modules see.

#include <QSize>

#include "effectkit/plugin.h"

namespace fx {

// Whoever asks for a render: the viewer, a thumbnail job or the final render.
class RenderCaller {
public:
    virtual ~RenderCaller() = default;

    // Size of the whole picture at the caller's scale.
    virtual QSize sourceSize() = 0;
    virtual bool isCanceled() = 0;
    // True asks the render to stop.
    virtual bool progress(int done, int total) = 0;
    // A tile of source pixels at the caller's scale that contains the point, and its rectangle.
    virtual PixelBuffer* sourceTile(const Point& point, Rect& out) = 0;

    float scale = 1.0f;
    int32_t mode = 0;  // 1 thumbnails, 2 the viewer, the band count in the final render
    int32_t seed = 0;
    bool canceled = false;  // sticky
    uint8_t flag0 = 0;
    uint8_t flag1 = 0;
};

// Runs one module instance over the request's buffer, in place: prepare, isActive, and render
// with a copy of the buffer as the instance's image input; an inactive instance leaves the
// buffer as it was. Returns false when the render was canceled.
bool renderInstance(Plugin* instance, Plugin::RenderInfo& request);

}  // namespace fx

// The module request built from a caller's request. Cancellation is sticky.
class RenderInfo final : public fx::Plugin::RenderInfo {
public:
    explicit RenderInfo(fx::RenderCaller* caller);

    // The buffer to render in place and the part of it to render; sets the depth fields.
    void setImage(fx::PixelBuffer* buffer, const fx::Rect& rect);

    bool isCanceled() override;
    bool progress(int done, int total) override;
    fx::PixelBuffer* sourceTile(const fx::Point& point, fx::Rect& out) override;
};
