/*
 * EffectRenderer asks the Effect for its source rectangle with a throwaway caller and hands render
 * buffers over wrapped in a Proxy.
 */
#include "tests/support/modelHarness.h"

#include <QSize>
#include <QString>
#include <algorithm>

#include "pellux/proxy.h"

namespace vtest {

fx::Rect EffectRenderer::readRect(const fx::PixelBuffer& picture, const fx::Rect& band) {
    // The final render asks for every band's margins with a band count of 2, before anything
    // is prepared.
    PictureCaller caller(picture, 2);
    // grown starts as the band, so an effect that leaves it alone reads only the band.
    fx::Rect grown = band;
    effect_->sourceRect(grown, ProxyPtr(), band, caller);
    // The union of the band and the grown rectangle, clipped to the picture: band {10,0,20,64}
    // grown to {4,-3,26,67} on a 64 by 40 picture gives {4,0,26,64}.
    return fx::Rect{std::max(std::min(grown.top, band.top), 0),
                    std::max(std::min(grown.left, band.left), 0),
                    std::min(std::max(grown.bottom, band.bottom), picture.height),
                    std::min(std::max(grown.right, band.right), picture.width)};
}

bool EffectRenderer::render(const fx::PixelBufferPtr& buffer, const fx::Rect& bufferRect,
                            const fx::Rect& region, const fx::PixelBuffer& picture,
                            fx::RenderCaller& caller) {
    // The proxy always has the picture's size; only a buffer smaller than the picture, as in a
    // banded render, is marked as a region of it.
    ProxyPtr proxy(new Proxy(QString(), nullptr, buffer, QSize(picture.width, picture.height)));
    if (buffer->width != picture.width || buffer->height != picture.height)
        proxy->setRegion(region);
    return effect_->render(proxy, region, bufferRect, caller);
}

}  // namespace vtest
