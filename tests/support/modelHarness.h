#pragma once

// Renders effects of the document model, as the preset thumbnails and the plug-in's final render
// run them: the harness's renders (tests/support/effectHarness.h) over an Effect.

#include "pellux/effect.h"
#include "pellux/handles.h"
#include "tests/support/effectHarness.h"

namespace vtest {

// The source rectangle comes from Effect::sourceRect and is cut only at the picture's edges, the
// buffer is handed over in a proxy of the picture's size that is a region of it unless it holds
// the whole picture, as host/finalRender.cpp does.
class EffectRenderer : public Renderer {
public:
    explicit EffectRenderer(const EffectPtr& effect) : effect_(effect) {}
    fx::Rect readRect(const fx::PixelBuffer& picture, const fx::Rect& band) override;
    bool render(const fx::PixelBufferPtr& buffer, const fx::Rect& bufferRect,
                const fx::Rect& region, const fx::PixelBuffer& picture,
                fx::RenderCaller& caller) override;

private:
    EffectPtr effect_;
};

}  // namespace vtest
