#pragma once

// Reads the source picture through the request's source tiles, for effects that sample beyond
// their buffer (a band of the final render). The last tile is kept while it covers the asked
// position. A tile is used only when it is a 4-channel picture of 1 or 2 bytes per channel whose
// size matches its rectangle; a tile of the other depth than the render's is converted to it.

#include <cstdint>
#include <cstring>

#include "effectkit/plugin.h"

namespace fx {

template <typename T>
class TileSource {
public:
    explicit TileSource(Plugin::RenderInfo& r) : request_(r) {}

    // The four channels (blue, green, red, alpha) of the whole picture's pixel (x, y); false,
    // with nothing written, when no usable tile holds it.
    bool pixel(int x, int y, int out[4]) {
        if (!locate(x, y)) return false;
        for (int c = 0; c < 4; ++c) out[c] = read(x - tileRect_.left, y - tileRect_.top, c);
        return true;
    }
    // One channel of pixel (x, y); 0 when no usable tile holds it.
    int sample(int x, int y, int channel) {
        return locate(x, y) ? read(x - tileRect_.left, y - tileRect_.top, channel) : 0;
    }

private:
    bool locate(int x, int y) {
        const Point p{x, y};
        if (tile_ && tileRect_.contains(p)) return true;
        tile_ = request_.sourceTile(p, tileRect_);
        if (tile_ && (tile_->channels != 4 || !tile_->data ||
                      (tile_->bytesPerChannel != 1 && tile_->bytesPerChannel != 2) ||
                      tile_->width != tileRect_.width() || tile_->height != tileRect_.height() ||
                      !tileRect_.contains(p)))
            tile_ = nullptr;
        if (!tile_) tileRect_ = Rect{};
        return tile_ != nullptr;
    }

    int read(int tx, int ty, int channel) const {
        const uint8_t* at = tile_->pixelAddress(tx, ty);
        if (tile_->bytesPerChannel == int(sizeof(T))) {
            T v;
            std::memcpy(&v, at + channel * sizeof(T), sizeof(T));
            return v;
        }
        if (tile_->bytesPerChannel == 1) return (at[channel] * 32768 + 127) / 255;
        uint16_t v;
        std::memcpy(&v, at + channel * 2, 2);
        return (v * 255 + 16384) / 32768;
    }

    Plugin::RenderInfo& request_;
    PixelBuffer* tile_ = nullptr;
    Rect tileRect_;
};

}  // namespace fx
