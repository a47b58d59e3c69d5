#include "effects/softMix.h"

#include "effectkit/levelScale.h"
#include "effectkit/pixelKernels.h"
#include "fx/rowBands.h"

namespace {

// The blur moved the fourth channel (the layer mask) too: the source's comes back.
template <class T>
void keepAlpha(fx::PixelBuffer& destination, const fx::PixelBuffer& source, const fx::Rect& rows) {
    for (int y = rows.top; y < rows.bottom; ++y) {
        T* d = reinterpret_cast<T*>(destination.scanLine(y));
        const T* s = reinterpret_cast<const T*>(source.scanLine(y));
        for (int x = rows.left; x < rows.right; ++x) d[4 * x + 3] = s[4 * x + 3];
    }
}

}  // namespace

bool softMix(BlurFilter& blur, fx::Plugin::RenderInfo& request, fx::PixelBuffer& destination,
             const fx::PixelBuffer& source, const fx::Rect& rect, float radiusX, float radiusY,
             float opacity) {
    if (!(radiusX > 0 || radiusY > 0) || !(opacity > 0)) return true;
    if (opacity > 1) opacity = 1;
    {
        // The filter must not keep a request that ends with this render, also when the blur
        // throws.
        struct Forget {
            BlurFilter& blur;
            ~Forget() { blur.setRenderInfo(nullptr); }
        } forget{blur};
        blur.setIterations(request.intParam0);
        blur.setRenderInfo(&request);
        blur.setRadius(radiusX, radiusY);
        // At 16-bit precision for an 8-bit picture: the looks that follow (brightness,
        // contrast, the night's darkening) would magnify what 8-bit passes truncate.
        blurInPlace(blur, destination, rect);
    }
    if (blur.cancelled()) return false;
    const float w = 1.0f - opacity;  // the weight of the source
    const bool eight = destination.bytesPerChannel == 1;
    BlurFilter::BlurCallbacks polls;
    polls.request = &request;
    return !fx::forEachRowBand(
        rect,
        [&](int top, int bottom) {
            const fx::Rect rows{top, rect.left, bottom, rect.right};
            if (eight) {
                mixImages8(destination, source, rows, w);
                keepAlpha<uint8_t>(destination, source, rows);
            } else {
                mixImages16(destination, source, rows, w);
                keepAlpha<uint16_t>(destination, source, rows);
            }
        },
        &polls);
}
