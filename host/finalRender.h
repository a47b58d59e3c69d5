#pragma once

// Renders the chosen effect over the host's target layer at full resolution, band by band, and
// writes each band back.

#include "fx/pixelBuffer.h"
#include "pellux/effect.h"
#include "pellux/handles.h"

struct PluginContext;
class PhotoshopSource;

// The caller's side of the final render: full scale, the host's abort as cancel (sticky), and
// source tiles of 512 full-width rows around a point at the document's depth.
class FinalRenderInfo : public Effect::RenderInfo {
public:
    FinalRenderInfo(const PluginContext& context, PhotoshopSource& source, int bandCount);

    QSize sourceSize() override;
    bool isCanceled() override;
    // Answers whether to stop; the host sees one step per band, not these.
    bool progress(int done, int total) override;
    fx::PixelBuffer* sourceTile(const fx::Point& point, fx::Rect& out) override;

    // Forgets the cached tile.
    void releaseTile();

    static constexpr int kTileHeight = 512;

private:
    const PluginContext& context_;
    PhotoshopSource& source_;
    int width_;
    int height_;
    fx::PixelBufferPtr tile_;
    fx::Rect tileRect_;
};

// Renders `effect` over the context's filter rectangle, in the bands of planFinalBands. True when every band was rendered and
// written; false when the host or the user aborted (bands already written are the host's to
// discard). Throws std::bad_alloc when the host gives no memory for the bands, and what the
// effect or the memory handler throws.
bool renderFinal(PluginContext& context, PhotoshopSource& target, PhotoshopSource& second,
                 const EffectPtr& effect);
