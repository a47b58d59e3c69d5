#pragma once

// Renders effect modules the way the plug-in does: whole, or band by band with each effect's
// margins as the final render does, over a picture made in code.

#include <memory>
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

    int progressCalls() const { return progressCalls_; }
    int tileReads() const { return tileReads_; }

private:
    const fx::PixelBuffer& picture_;
    int tileHeight_;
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

// The whole picture in one render (mode 1, region = the whole picture).
fx::PixelBufferPtr renderWhole(fx::Plugin* instance, const fx::PixelBuffer& picture);

// The whole picture as the buffer with only `rect` of it to render (the request's bufferRect),
// as a masked layer asks for the part its masks cover: what lies outside `rect` must stay.
fx::PixelBufferPtr renderPart(fx::Plugin* instance, const fx::PixelBuffer& picture,
                              const fx::Rect& rect);

// Band by band over `filter` (the whole picture when empty): region = the band, buffer = the band
// grown by the margins and clipped to the picture, mode = the band count. Pixels outside the
// filter rectangle keep the picture's values.
fx::PixelBufferPtr renderBanded(fx::Plugin* instance, const fx::PixelBuffer& picture,
                                int bandHeight, fx::Rect filter = {});

}  // namespace vtest
