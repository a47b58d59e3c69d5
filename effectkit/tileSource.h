#pragma once

// Reads the source picture through the request's source tiles, for effects that sample beyond
// their buffer (a band of the final render). The last tile is kept while it covers the asked
// position. A tile is used only when it is a 4-channel picture of 1 or 2 bytes per channel whose
// size matches its rectangle; a tile of the other depth than the render's is converted to it.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effectkit/plugin.h"
#include "effectkit/renderSource.h"

namespace fx {

// Whether a tile the request gave for point p can be read: a 4-channel picture of 1 or 2 bytes
// per channel whose size matches its rectangle, which holds p.
inline bool usableTile(const PixelBuffer* tile, const Rect& rect, const Point& p) {
    return tile && tile->channels == 4 && tile->data &&
           (tile->bytesPerChannel == 1 || tile->bytesPerChannel == 2) &&
           tile->width == rect.width() && tile->height == rect.height() && rect.contains(p);
}

// One channel of a tile's pixel at the depth of T (1 byte: 0..255, 2 bytes: 0..32768).
template <typename T>
inline int tileSample(const PixelBuffer& tile, int tx, int ty, int channel) {
    const uint8_t* at = tile.pixelAddress(tx, ty);
    if (tile.bytesPerChannel == int(sizeof(T))) {
        T v;
        std::memcpy(&v, at + channel * sizeof(T), sizeof(T));
        return v;
    }
    if (tile.bytesPerChannel == 1) return (at[channel] * 32768 + 127) / 255;
    uint16_t v;
    std::memcpy(&v, at + channel * 2, 2);
    return (v * 255 + 16384) / 32768;
}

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
        if (!usableTile(tile_, tileRect_, p)) tile_ = nullptr;
        if (!tile_) tileRect_ = Rect{};
        return tile_ != nullptr;
    }

    int read(int tx, int ty, int channel) const {
        return tileSample<T>(*tile_, tx, ty, channel);
    }

    Plugin::RenderInfo& request_;
    PixelBuffer* tile_ = nullptr;
    Rect tileRect_;
};

// Rows top..bottom of the whole picture read through the request's source tiles once, on the
// calling thread, so that the worker pool can sample them. Within those rows it answers as
// TileSource does (a row without a usable tile, or outside the picture, reads as none); a sample
// of the picture outside them, or beside the tile that holds its row, reads as none too and is
// remembered, so that the caller can render again through a TileSource.
//
// Tiles at the render's depth that own their pixels are kept and read where they lie; the others
// are converted into rows of its own. Each tile is asked for ahead of the first row it must hold
// by as far as the caller's last tile began above the row asked, so that callers that centre
// their tiles on the asked row give each row once.
template <typename T>
class TileRows {
public:
    TileRows(Plugin::RenderInfo& request, int top, int bottom)
        : top_(top), width_(request.fullWidth), height_(request.fullHeight) {
        if (width_ <= 0 || bottom <= top) return;
        rows_.assign(size_t(bottom - top), Row{});
        Rect rect;
        PixelBuffer* tile = nullptr;
        bool kept = false;
        int ahead = 0;
        for (int y = top; y < bottom; ++y) {
            const Point p{0, y};
            if (!tile || !rect.contains(p)) {
                tile = nullptr;
                if (ahead > 0) {
                    const Point probe{0, std::min(y + ahead, bottom - 1)};
                    tile = request.sourceTile(probe, rect);
                    if (usableTile(tile, rect, p))
                        ahead = probe.y - rect.top;
                    else
                        tile = nullptr;
                }
                if (!tile) {
                    tile = request.sourceTile(p, rect);
                    if (usableTile(tile, rect, p))
                        ahead = y - rect.top;
                    else
                        tile = nullptr;
                }
                if (tile) kept = keep(tile, rect);
            }
            if (!tile) continue;
            const int left = std::max(rect.left, 0), right = std::min(rect.right, width_);
            if (right <= left) continue;
            Row& row = rows_[size_t(y - top)];
            row.left = left;
            row.right = right;
            if (kept) {
                row.pixels =
                    reinterpret_cast<const T*>(tile->pixelAddress(left - rect.left, y - rect.top));
                continue;
            }
            if (!own_) {
                own_ = new PixelBuffer(width_, bottom - top, 4, int(sizeof(T)));
                if (!own_->data) {  // no memory: every sample goes to the caller's tiles
                    rows_.clear();
                    return;
                }
            }
            T* out = reinterpret_cast<T*>(own_->scanLine(y - top)) + size_t(left) * 4;
            row.pixels = out;
            for (int x = left; x < right; ++x, out += 4)
                for (int c = 0; c < 4; ++c)
                    out[c] = T(tileSample<T>(*tile, x - rect.left, y - rect.top, c));
        }
    }

    bool pixel(int x, int y, int out[4]) {
        const T* at = find(x, y);
        if (!at) return false;
        for (int c = 0; c < 4; ++c) out[c] = at[c];
        return true;
    }
    int sample(int x, int y, int channel) {
        const T* at = find(x, y);
        return at ? at[channel] : 0;
    }
    // Whether a sample outside the rows read, or beside the tile of its row, was asked for.
    bool missed() const { return missed_.load(std::memory_order_relaxed); }

private:
    struct Row {
        const T* pixels = nullptr;  // column `left` of the row
        int left = 0, right = 0;
    };

    // Keeps a tile at the render's depth that owns its pixels (the caller's handle on it goes
    // when it reads the next); false for one to convert. A tile handed out again for another
    // rectangle was filled again in place: the rows read from it before are lost.
    bool keep(PixelBuffer* tile, const Rect& rect) {
        for (const Kept& k : kept_)
            if (k.tile.get() == tile) {
                if (!(k.rect == rect)) missed_.store(true, std::memory_order_relaxed);
                return true;
            }
        if (tile->bytesPerChannel != int(sizeof(T)) || !tile->ownsData || tile->refCount <= 0)
            return false;
        kept_.push_back(Kept{PixelBufferPtr(tile), rect});
        return true;
    }

    // The usual case first, in two comparisons: a row read, and a column its tile holds.
    const T* find(int x, int y) {
        const uint64_t r = uint64_t(int64_t(y) - top_);
        if (r < rows_.size()) {
            const Row& row = rows_[r];
            if (row.pixels && unsigned(x - row.left) < unsigned(row.right - row.left))
                return row.pixels + size_t(x - row.left) * 4;
        }
        return findElsewhere(x, y);
    }

    const T* findElsewhere(int x, int y) {
        if (y < 0 || y >= height_ || x < 0 || x >= width_) return nullptr;  // no tile holds it
        if (y < top_ || y - top_ >= int(rows_.size())) {
            missed_.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        const Row& row = rows_[size_t(y - top_)];
        if (!row.pixels) return nullptr;  // the caller had no tile for the row
        if (x < row.left || x >= row.right) {
            missed_.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        return row.pixels + size_t(x - row.left) * 4;
    }

    struct Kept {
        PixelBufferPtr tile;
        Rect rect;
    };

    int top_;
    int width_;
    int height_;
    std::vector<Row> rows_;
    std::vector<Kept> kept_;
    PixelBufferPtr own_;
    std::atomic<bool> missed_{false};
};

// The picture rows that an effect's bilinear samples read, gathered from the heights it samples:
// a height reads the row it falls in and the one below, held within the picture; a height that
// is not finite reads nothing.
class SampledRows {
public:
    explicit SampledRows(int height) : height_(height) {}

    void add(double sourceY) {
        if (!std::isfinite(sourceY) || height_ <= 0) return;
        const double row = std::floor(std::clamp(sourceY, -2.0, double(height_) + 1.0));
        first_ = std::min(first_, std::clamp(int(row), 0, height_ - 1));
        last_ = std::max(last_, std::clamp(int(row) + 1, 0, height_ - 1));
    }
    // The heights that output rows `out` sample, for a map along whose rows the sampled height
    // moves with the square of the distance to column `centre` only: it lies between its values
    // at the row's ends and at the column of `out` nearest `centre`. `sourceY(X, Y)` is the
    // height sampled for buffer column X of buffer row Y.
    template <class SourceY>
    void addRows(const Rect& out, double centre, SourceY&& sourceY) {
        if (out.isEmpty()) return;
        const double nearest =
            std::isfinite(centre)
                ? std::clamp(std::round(centre), double(out.left), double(out.right - 1))
                : double(out.left);
        const int columns[3] = {out.left, out.right - 1, int(nearest)};
        for (int Y = out.top; Y < out.bottom; ++Y)
            for (int X : columns) add(sourceY(X, Y));
    }

    bool empty() const { return first_ > last_; }
    int first() const { return first_; }
    int last() const { return last_; }

private:
    int height_;
    int first_ = INT_MAX;
    int last_ = INT_MIN;
};

// Renders the output rows `out` of a band whose samples come from the picture through the
// request's source tiles, `body(source, top, bottom)` rendering rows top..bottom from a
// TileRows<T> or a TileSource<T>. The rows `sampled` holds, with a row of slack on each side
// for rounding, are read once on this thread and the output rows spread over the worker pool.
// When a sample fell outside them, or when they are too many to read at once (wild settings),
// the rows are rendered through a TileSource, a chunk at a time on this thread: the result is
// the same either way. False when the render was stopped.
template <typename T, class Body>
bool renderThroughTiles(Plugin::RenderInfo& request, const Rect& out, const SampledRows& sampled,
                        Body&& body) {
    if (out.isEmpty()) return true;
    const int first = sampled.empty() ? 0 : std::max(sampled.first() - 1, 0);
    const int last = sampled.empty() ? -1 : std::min(sampled.last() + 1, request.fullHeight - 1);
    if (last - first < std::max(2 * out.height(), out.height() + 1024)) {
        TileRows<T> rows(request, first, last + 1);
        if (!renderRows(request, out, [&](int top, int bottom) { body(rows, top, bottom); }))
            return false;
        if (!rows.missed()) return true;
    }
    TileSource<T> source(request);
    constexpr int kChunk = 32;
    for (int Y = out.top; Y < out.bottom; Y += kChunk) {
        if (!request.progress(Y - out.top, out.height())) return false;
        body(source, Y, std::min(Y + kChunk, out.bottom));
    }
    return true;
}

}  // namespace fx
