#pragma once

// Renders effect modules the way the plug-in does: whole, or band by band with each effect's
// margins as the final render does, over a picture made in code.

#include <memory>
#include <string>
#include <vector>

#include "effectkit/pluginRegistry.h"
#include "effectkit/renderInfo.h"
#include "tests/support/memoryHandlers.h"

namespace vtest {

// A caller over a whole picture. Its source tiles are strips of full-width rows around the asked
// row, at the picture's depth, read from the unmodified picture.
class PictureCaller : public fx::RenderCaller {
public:
    PictureCaller(const fx::PixelBuffer& picture, int mode, int tileHeight = 512);

    QSize sourceSize() override;
    bool isCanceled() override;
    bool progress(int done, int total) override;
    fx::PixelBuffer* sourceTile(const fx::Point& point, fx::Rect& out) override;

    // Ask to stop once `n` progress calls have been made (-1: never).
    void stopAfterProgress(int n) { stopAfter_ = n; }
    // Serve no tiles at all.
    void withoutTiles() { tiles_ = false; }
    // Serve windows of `width` columns around the asked point instead of full-width strips, as
    // a preview's caller does.
    void inWindows(int width) { windowWidth_ = width; }

    int progressCalls() const { return progressCalls_; }
    int tileReads() const { return tileReads_; }

private:
    const fx::PixelBuffer& picture_;
    int tileHeight_;
    int windowWidth_ = 0;
    bool tiles_ = true;
    int stopAfter_ = -1;
    int progressCalls_ = 0;
    int tileReads_ = 0;
    fx::PixelBufferPtr tile_;
    fx::Rect tileRect_;
};

// Owns one module instance, made through its descriptor, with a counting host allocator
// installed for the instance's whole life.
class EffectInstance {
public:
    explicit EffectInstance(const fx::PluginDescriptor& descriptor);
    ~EffectInstance();
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    fx::Plugin* get() const { return instance_; }
    fx::Plugin* operator->() const { return instance_; }
    fx::ParamRecord& record(const char* key) const;
    void set(const char* key, double value) const;  // range, list index or toggle
    void setColour(const char* key, double red, double green, double blue) const;
    bool isActive() const;
    const CountingMemoryHandler& memory() const { return memory_; }

private:
    CountingMemoryHandler memory_;
    ScopedMemoryHandler scope_{&memory_};
    fx::Plugin* instance_ = nullptr;
};

// The margins an effect asks for around a destination rectangle, as the final render asks them.
struct Margins {
    int top = 0, left = 0, bottom = 0, right = 0;
};
Margins effectMargins(fx::Plugin* instance, const fx::PixelBuffer& picture, const fx::Rect& band);

// What the renders below run: one module instance through its table (PluginRenderer), or an
// effect of the model as the plug-in runs it (tests/support/modelHarness.h).
class Renderer {
public:
    virtual ~Renderer() = default;
    // The part of the picture read to render `band`: the band grown by the effect's margins
    // and clipped to the picture (never to a selection).
    virtual fx::Rect readRect(const fx::PixelBuffer& picture, const fx::Rect& band) = 0;
    // Renders `bufferRect` of `buffer` for the request's `region` of the picture. False when the
    // render stopped part-way.
    virtual bool render(const fx::PixelBufferPtr& buffer, const fx::Rect& bufferRect,
                        const fx::Rect& region, const fx::PixelBuffer& picture,
                        fx::RenderCaller& caller) = 0;
};

class PluginRenderer : public Renderer {
public:
    explicit PluginRenderer(fx::Plugin* instance) : instance_(instance) {}
    fx::Rect readRect(const fx::PixelBuffer& picture, const fx::Rect& band) override;
    bool render(const fx::PixelBufferPtr& buffer, const fx::Rect& bufferRect,
                const fx::Rect& region, const fx::PixelBuffer& picture,
                fx::RenderCaller& caller) override;

private:
    fx::Plugin* instance_;
};

// The whole picture in one render (mode 1, region = the whole picture).
fx::PixelBufferPtr renderWhole(Renderer& renderer, const fx::PixelBuffer& picture);
fx::PixelBufferPtr renderWhole(fx::Plugin* instance, const fx::PixelBuffer& picture);

// The whole picture as the buffer with only `rect` of it to render (the request's bufferRect),
// as a masked layer asks for the part its masks cover: what lies outside `rect` must stay.
fx::PixelBufferPtr renderPart(Renderer& renderer, const fx::PixelBuffer& picture,
                              const fx::Rect& rect);
fx::PixelBufferPtr renderPart(fx::Plugin* instance, const fx::PixelBuffer& picture,
                              const fx::Rect& rect);

// Band by band over `filter` (the whole picture when empty), as the final render does: region =
// the band, buffer = the band grown by the margins and clipped to the picture, mode = the band
// count. Pixels outside the filter rectangle keep the picture's values.
fx::PixelBufferPtr renderBanded(Renderer& renderer, const fx::PixelBuffer& picture, int bandHeight,
                                fx::Rect filter = {});
fx::PixelBufferPtr renderBanded(fx::Plugin* instance, const fx::PixelBuffer& picture,
                                int bandHeight, fx::Rect filter = {});

// How an effect treats the fourth channel, the host's layer mask. Effects keep it, with one
// exception on purpose: the plain blur blurs all four channels with the same kernel, so the mask
// softens with the picture. For it the check is that the mask went through exactly what colour
// went through: rendered from a picture whose mask copies its green, the mask comes out as green.
enum class Alpha { Kept, BlurredLikeColour };
Alpha alphaRule(const char* id);

// The picture as `alphaRule` wants it for the checks: for a kept mask, a copy whose mask is
// fully hidden, fully shown and graded in stripes and rings over the whole picture; for a blurred
// one, a copy whose mask is its green.
fx::PixelBufferPtr withLayerMask(const fx::PixelBuffer& picture, Alpha rule);

// The first sample of `out`, rendered from `in` over `rect`, that no setting excuses: the mask
// against the rule, a level above full scale, or any change outside `rect`. Empty when there is
// none.
std::string faultOf(const fx::PixelBuffer& in, const fx::PixelBuffer& out, const fx::Rect& rect,
                    Alpha rule);

}  // namespace vtest
