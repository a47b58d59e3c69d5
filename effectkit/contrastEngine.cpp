/*
 * Turns six shadow/highlight settings into one table of signed offsets indexed by luma and caches
 * it in offsets_. setSettings empties the cache, and offsets() rebuilds it at the depth it is
 * asked for. apply adds the luma's offset to the three colour samples of each pixel. bandMask
 * renders one band's weight as grey from a source into a same-format destination.
 */
#include "effectkit/contrastEngine.h"

#include <algorithm>
#include <memory>

#include "effectkit/luma.h"
#include "effectkit/lut.h"
#include "effectkit/toneCurve.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

// The band weight by luminance. A range of 0 is a band of no width: 0 everywhere.
template <class Table>
std::unique_ptr<Table> bandTable(float position, float range) {
    auto table = std::make_unique<Table>();
    // Each call builds a new table; nothing is cached here.
    table->fromCurve(bandCurve(position, range, 0.2));
    return table;
}

template <class Table>
void fillOffsets(std::vector<int32_t>& out, const ContrastEngine::Settings& s) {
    constexpr int full = Table::kFull;
    const auto shadow = bandTable<Table>(s.shadowPosition, s.shadowRange);
    const auto highlight = bandTable<Table>(s.highlightPosition, s.highlightRange);
    // lift is the tone curve for the shadow gamma and press the curve for the negated highlight
    // gamma. Their difference from the identity entry is the raw change at each level.
    auto lift = std::make_unique<Table>();
    auto press = std::make_unique<Table>();
    lift->fromTone(0, 0, s.shadowGamma);
    press->fromTone(0, 0, -s.highlightGamma);
    const float scale = 1.0f / float(full);
    // The table is sized to the depth's table size, which is what offsets() checks to decide
    // whether to rebuild.
    out.assign(Table::kSize, 0);
    // At 8 bits, where the shadow entry is 255 and lift raises level i by 20, q2 = 20/255 and the
    // shadow term adds 255 x 20/255 = 20.
    for (int i = 0; i < Table::kSize; ++i) {
        const float q1 = float(i) * scale;
        const float q2 = float(int(lift->entries[i]) - i) * scale;
        const float q3 = float(int(press->entries[i]) - i) * scale;
        // The highlight term fades towards black with the factor q1.
        const double v = double(highlight->entries[i]) * q3 * q1 + double(shadow->entries[i]) * q2;
        out[i] = fx::truncToInt(v);
    }
}

template <class T, int Full>
void addOffsets(fx::PixelBuffer& image, const fx::Rect& r, const int32_t* offsets,
                fx::BlurFilter::Callbacks* callbacks) {
    fx::forEachRowBand(
        r,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                T* p = reinterpret_cast<T*>(image.scanLine(y)) + 4 * size_t(r.left);
                for (int x = r.left; x < r.right; ++x, p += 4) {
                    // Samples above Full are clamped first so the luma index stays inside the
                    // table. The same d is added to all three channels, so their differences are
                    // kept, and each sum is clamped to 0..Full.
                    const int b = std::min<int>(p[0], Full), g = std::min<int>(p[1], Full),
                              red = std::min<int>(p[2], Full);
                    const int d =
                        offsets[Full == 255 ? lumaOf8(red, g, b) : lumaOf16(red, g, b)];
                    p[0] = T(std::clamp(b + d, 0, Full));
                    p[1] = T(std::clamp(g + d, 0, Full));
                    p[2] = T(std::clamp(red + d, 0, Full));
                }
            }
        },
        callbacks);
}

template <class T, int Full, class Table>
void greyBand(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const fx::Rect& r,
              const Table& table) {
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const T* p = reinterpret_cast<const T*>(src.scanLine(y)) + 4 * size_t(r.left);
            T* q = reinterpret_cast<T*>(dst.scanLine(y)) + 4 * size_t(r.left);
            for (int x = r.left; x < r.right; ++x, p += 4, q += 4) {
                const int b = std::min<int>(p[0], Full), g = std::min<int>(p[1], Full),
                          red = std::min<int>(p[2], Full);
                const T v = T(table[Full == 255 ? lumaOf8(red, g, b) : lumaOf16(red, g, b)]);
                q[0] = q[1] = q[2] = v;
                // Alpha is copied from the source, not from the table.
                q[3] = p[3];
            }
        }
    });
}

}  // namespace

bool ContrastEngine::setSettings(const Settings& s) {
    // Equal settings keep the cached table, and false is returned.
    if (s == settings_) return false;
    settings_ = s;
    // The emptied table has size 0, so the next offsets() call always rebuilds.
    offsets_.clear();
    return true;
}

void ContrastEngine::build(int bytes) {
    if (bytes == 1)
        fillOffsets<Lut8>(offsets_, settings_);
    else
        fillOffsets<Lut16>(offsets_, settings_);
}

const std::vector<int32_t>& ContrastEngine::offsets(int bytes) {
    // The size check also detects a depth change. A table built at 8 bits (256 entries) is rebuilt
    // when 16 bits (32769 entries) are asked for, and the reverse.
    const size_t size = bytes == 1 ? Lut8::kSize : Lut16::kSize;
    if (offsets_.size() != size) build(bytes);
    return offsets_;
}

void ContrastEngine::apply(fx::PixelBuffer& image, const fx::Rect& rect,
                           fx::BlurFilter::Callbacks* callbacks) {
    const int bytes = image.bytesPerChannel;
    // Only 4-channel images of 1 or 2 bytes per channel are processed.
    if (image.channels != 4 || (bytes != 1 && bytes != 2)) return;
    fx::Rect r = rect;
    if (!r.intersect(image.bounds) || r.isEmpty()) return;
    const int32_t* table = offsets(bytes).data();
    if (bytes == 1)
        addOffsets<uint8_t, 255>(image, r, table, callbacks);
    else
        addOffsets<uint16_t, 32768>(image, r, table, callbacks);
}

void ContrastEngine::bandMask(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                              const fx::Rect& rect, float position, float range) {
    const int bytes = destination.bytesPerChannel;
    // Source and destination must share a format, because both are read with the destination's
    // depth and bounds.
    if (!source.sameFormat(destination) || destination.channels != 4 || (bytes != 1 && bytes != 2))
        return;
    fx::Rect r = rect;
    if (!r.intersect(destination.bounds) || r.isEmpty()) return;
    if (bytes == 1)
        greyBand<uint8_t, 255>(source, destination, r, *bandTable<Lut8>(position, range));
    else
        greyBand<uint16_t, 32768>(source, destination, r, *bandTable<Lut16>(position, range));
}
