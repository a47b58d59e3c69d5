/*
 * Converts between picture resolution and a half-size grid tied to absolute picture positions.
 * halfWindow finds the half-size pixels that cover a rectangle placed at origin, reduceToHalf
 * fills such a window with a separable four-tap 2:1 filter, and HalfEnlarger reads a half-size
 * image back at picture positions with a four-tap cubic. Both weight sets are made once, on first
 * use, from the shared resample kernels and scaled to sum to one. Half-size pixel X lies over
 * picture pixels 2X and 2X + 1 whatever the rect or window, so pieces processed apart line up.
 * Reads past the source rect or the half image repeat the nearest edge pixel.
 */
#include "effectkit/halfGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "fx/resampleKernels.h"
#include "fx/rowBands.h"

namespace fx {

namespace {

// floor(v / 2) for any sign.
inline int halfOf(int64_t v) {
    // Rounds toward minus infinity, unlike C++ division: -3 and -4 both give -2, so both fall in
    // the same half-size pixel.
    return int(v >= 0 ? v / 2 : -((-v + 1) / 2));
}

inline int clampTo(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The four weights of a 2:1 reduction: picture pixels 2X - 1 .. 2X + 2 about the half-size
// pixel's centre 2X + 1 (in pixel edges), the triangle widened to the half-size pixel.
struct ReduceWeights {
    double w[4];
    ReduceWeights() {
        initResampleKernels();
        const ResampleKernel* k = findResampleKernel("triangle");
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) {
            const double centre = -1.0 + i + 0.5;  // pixel 2X - 1 + i, its centre
            // The kernel is read at distances 0.75, 0.25, 0.25, 0.75 half-size pixels, so the
            // weights are symmetric, and the division by their sum leaves a flat image unchanged.
            w[i] = k->function(std::fabs(centre - 1.0) / 2.0, k->params);
            sum += w[i];
        }
        for (double& v : w) v /= sum;
    }
};

// The four weights of a 1:2 enlargement for an even and an odd picture position: the half-size
// position is (x + 0.5) / 2 - 0.5, 0.75 past a half-size pixel for even x and 0.25 for odd x.
struct EnlargeWeights {
    double w[2][4];
    EnlargeWeights() {
        initResampleKernels();
        const ResampleKernel* k = findResampleKernel("cubic");
        const double fractions[2] = {0.75, 0.25};
        for (int p = 0; p < 2; ++p) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i) {
                // For 0.75 the taps lie at distances 1.75, 0.75, 0.25, 1.25; for 0.25 at 1.25,
                // 0.25, 0.75, 1.75, the same weights mirrored.
                w[p][i] = k->function(std::fabs(double(i - 1) - fractions[p]), k->params);
                sum += w[p][i];
            }
            for (double& v : w[p]) v /= sum;
        }
    }
};

const ReduceWeights& reduceWeights() {
    static const ReduceWeights w;
    return w;
}
const EnlargeWeights& enlargeWeights() {
    static const EnlargeWeights w;
    return w;
}

template <class T>
void reduceRows(const PixelBuffer& src, const Rect& rect, const Point& origin, const Rect& window,
                PixelBuffer& out, int top, int bottom) {
    const int ch = src.channels;
    const double* w = reduceWeights().w;
    const int full = std::is_same_v<T, uint8_t> ? 255 : 65535;
    // One output row's vertical sums across the whole of rect, so the horizontal pass can read any
    // clamped column.
    std::vector<double> column(size_t(rect.width()) * ch);
    for (int j = top; j < bottom; ++j) {
        // Output row j is half-size row window.top + j; half row 3, for example, reads picture
        // rows 5..8, shifted by origin into source rows and clamped into rect. The 64-bit clamp
        // keeps far positions from overflowing the int conversion.
        const int64_t pictureRow = 2 * int64_t(window.top + j) - 1;
        std::fill(column.begin(), column.end(), 0.0);
        for (int i = 0; i < 4; ++i) {
            const int y =
                clampTo(int(std::clamp<int64_t>(pictureRow + i - origin.y, INT32_MIN, INT32_MAX)),
                        rect.top, rect.bottom - 1);
            const T* p = reinterpret_cast<const T*>(src.scanLine(y)) + size_t(rect.left) * ch;
            for (size_t k = 0; k < column.size(); ++k) column[k] += w[i] * p[k];
        }
        T* o = reinterpret_cast<T*>(out.scanLine(j));
        for (int X = 0; X < window.width(); ++X) {
            const int64_t pictureColumn = 2 * int64_t(window.left + X) - 1;
            int xs[4];
            for (int i = 0; i < 4; ++i)
                xs[i] = clampTo(int(std::clamp<int64_t>(pictureColumn + i - origin.x, INT32_MIN,
                                                        INT32_MAX)),
                                rect.left, rect.right - 1) -
                        rect.left;
            for (int c = 0; c < ch; ++c) {
                double v = 0.0;
                for (int i = 0; i < 4; ++i) v += w[i] * column[size_t(xs[i]) * ch + c];
                // Rounded to nearest and held to the depth's range.
                o[size_t(X) * ch + c] = T(std::clamp(int(v + 0.5), 0, full));
            }
        }
    }
}

}  // namespace

Rect halfWindow(const Rect& rect, const Point& origin) {
    if (rect.isEmpty()) return Rect{};
    Rect w;
    // With origin.x 0 and rect columns 3..7, left is floor(3 / 2) = 1 and right floor(7 / 2) + 1 =
    // 4: half pixels 1..3 cover picture columns 2..7.
    w.left = halfOf(int64_t(origin.x) + rect.left);
    w.top = halfOf(int64_t(origin.y) + rect.top);
    w.right = halfOf(int64_t(origin.x) + rect.right - 1) + 1;
    w.bottom = halfOf(int64_t(origin.y) + rect.bottom - 1) + 1;
    return w;
}

PixelBufferPtr reduceToHalf(const PixelBuffer& source, const Rect& rect, const Point& origin,
                            const Rect& window, BlurFilter::Callbacks* callbacks) {
    if (rect.isEmpty() || window.isEmpty() || (source.channels != 1 && source.channels != 4) ||
        (source.bytesPerChannel != 1 && source.bytesPerChannel != 2))
        return PixelBufferPtr();
    PixelBufferPtr out(
        new PixelBuffer(window.width(), window.height(), source.channels, source.bytesPerChannel));
    // The output's rows, at their width: the pass is spread by the pixels it makes.
    const Rect rows{0, 0, window.height(), window.width()};
    const bool stopped = forEachRowBand(
        rows,
        [&](int top, int bottom) {
            if (source.bytesPerChannel == 1)
                reduceRows<uint8_t>(source, rect, origin, window, *out, top, bottom);
            else
                reduceRows<uint16_t>(source, rect, origin, window, *out, top, bottom);
        },
        callbacks);
    // A stopped pass returns null, so a partly filled image never leaves this function.
    return stopped ? PixelBufferPtr() : out;
}

HalfEnlarger::HalfEnlarger(const PixelBuffer& half, const Rect& window, const Point& origin)
    : half_(half), window_(window), origin_(origin) {}

void HalfEnlarger::row(int y, int left, int right, std::vector<float>& scratch, float* out) const {
    const int ch = half_.channels;
    const EnlargeWeights& ew = enlargeWeights();
    const int64_t pictureRow = int64_t(origin_.y) + y;
    const int parityY = int(pictureRow & 1);
    // Even picture row 2k lies at half-size k - 0.25, taps k - 2..k + 1; odd row 2k + 1 lies at k
    // + 0.25, taps k - 1..k + 2. Picture row 7, for example, reads half rows 2..5, made relative
    // to window.top.
    const int baseY = halfOf(pictureRow) - (parityY ? 1 : 2) - window_.top;  // first tap
    // The half-size columns this row span needs, vertically filtered.
    const int64_t firstColumn = int64_t(origin_.x) + left;
    const int64_t lastColumn = int64_t(origin_.x) + right - 1;
    // Two half-size columns of margin on each side cover every tap the horizontal pass takes for
    // columns left..right - 1.
    const int h0 = halfOf(firstColumn) - 2 - window_.left;
    const int h1 = halfOf(lastColumn) + 2 - window_.left;
    const int span = h1 - h0 + 1;
    scratch.assign(size_t(span) * ch, 0.0f);
    const int lastY = half_.height - 1, lastX = half_.width - 1;
    auto addRows = [&](auto load) {
        for (int i = 0; i < 4; ++i) {
            const float wy = float(ew.w[parityY][i]);
            // Taps past the half image repeat its border rows and columns.
            const int yy = clampTo(baseY + i, 0, lastY);
            for (int k = 0; k < span; ++k) {
                const int xx = clampTo(h0 + k, 0, lastX);
                for (int c = 0; c < ch; ++c) scratch[size_t(k) * ch + c] += wy * load(xx, yy, c);
            }
        }
    };
    if (half_.bytesPerChannel == 1)
        addRows(
            [&](int x, int yy, int c) { return float(half_.scanLine(yy)[size_t(x) * ch + c]); });
    else
        addRows([&](int x, int yy, int c) {
            return float(reinterpret_cast<const uint16_t*>(half_.scanLine(yy))[size_t(x) * ch + c]);
        });
    // Written as unrounded floats, ch per pixel, with column left at out[0].
    for (int x = left; x < right; ++x) {
        const int64_t X = int64_t(origin_.x) + x;
        const int parity = int(X & 1);
        const int first = halfOf(X) - (parity ? 1 : 2) - window_.left - h0;
        float* o = out + size_t(x - left) * ch;
        for (int c = 0; c < ch; ++c) {
            float v = 0.0f;
            for (int i = 0; i < 4; ++i)
                v += float(ew.w[parity][i]) * scratch[size_t(first + i) * ch + c];
            o[c] = v;
        }
    }
}

}  // namespace fx
