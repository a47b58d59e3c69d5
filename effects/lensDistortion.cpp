// The radial distortion of a lens: barrel for positive amounts, pincushion for negative ones,
// around a movable centre, with an anamorphic squeeze of the vertical terms and cross-term
// curvatures. Every output pixel, the layer mask with it, is resampled from the source; no
// margin is asked for: samples beyond the buffer come through the request's source tiles.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "effectkit/clipRect.h"
#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tileSource.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kAmount = 2,
    kSqueeze = 3,
    kCurvatureX = 4,
    kCurvatureY = 5,
    kCenter = 6,
    kRecordCount = 7,
};
constexpr int kViewOriginal = 1;

const char* const kViewItems[] = {"Output", "Original"};

class LensDistortion : public fx::Plugin {
public:
    LensDistortion() : fx::Plugin(&lensDistortionDescriptor) {
        addFlags(0x148);
        define();
    }
    // A clone has the module's defaults; the framework applies the values.
    LensDistortion(const LensDistortion& source) : fx::Plugin(source) { define(); }

    bool isActive() const {
        if (fx::listIndex(*this, kView) == kViewOriginal) return false;
        return fx::rangeValueF(*this, kAmount) != 0.0f ||
               fx::rangeValueF(*this, kCurvatureX) != 0.0f ||
               fx::rangeValueF(*this, kCurvatureY) != 0.0f;
    }
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];

private:
    void define();
};

void LensDistortion::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 2, 0);
    records[kAmount].initRange("amount", "Distortion", -10, 100, 0, 1);
    records[kSqueeze].initRange("squeeze", "Anamorphic Squeeze", 0.1, 10, 1, 1);
    records[kCurvatureX].initRange("asymetricX", "Curvature X", -5, 5, 0, 1);
    records[kCurvatureY].initRange("asymetricY", "Curvature Y", -5, 5, 0, 1);
    records[kCenter].initPoint("center", "Center", 0, 0);
    setParams(records, kRecordCount);
}

struct Distortion {
    double k = 0, kv = 0, ax = 0, ay = 0, cx = 0, cy = 0, t = 0, g = 1;
    int width = 0, height = 0;
};

// Reads the unmodified source when the buffer is the whole picture; outside it, transparent
// black.
template <typename T>
struct WholeSource {
    const fx::PixelBuffer& input;
    bool pixel(int x, int y, int out[4]) {
        if (x < 0 || y < 0 || x >= input.width || y >= input.height) return false;
        const uint8_t* at = input.pixelAddress(x, y);
        for (int c = 0; c < 4; ++c) {
            T v;
            std::memcpy(&v, at + c * sizeof(T), sizeof(T));
            out[c] = v;
        }
        return true;
    }
};

// A sample position held where flooring it is defined: non-finite positions lie outside the
// picture, finite ones are clamped just beyond it (every tap there is outside anyway).
inline bool samplePosition(double v, int size, int& whole, double& fraction) {
    if (!std::isfinite(v)) return false;
    if (v < -2.0) v = -2.0;
    if (v > double(size) + 1.0) v = double(size) + 1.0;
    const double f = std::floor(v);
    whole = int(f);
    fraction = v - f;
    return true;
}

// One row of the buffer: where each of its columns samples the whole picture.
class RowMap {
public:
    RowMap(const Distortion& d, const fx::Plugin::RenderInfo& request, int row)
        : d_(d), left_(request.regionRect.left) {
        const double Y = (double(row) + request.regionRect.top) * d.g;
        yn_ = (Y - d.cy) / d.t;
        yn2_ = yn_ * yn_;
    }
    double sourceX(double xn, double xn2) const {
        return d_.cx + d_.t * xn * (1.0 + d_.k * xn2 + (1.0 + d_.ax) * d_.k * yn2_);
    }
    double sourceY(double xn2) const {
        return (d_.cy + d_.t * yn_ * (1.0 + d_.kv * xn2 + (1.0 + d_.ay) * d_.kv * yn2_)) / d_.g;
    }
    double normalisedX(int col) const { return (double(col) + left_ - d_.cx) / d_.t; }

private:
    const Distortion d_;  // a copy: the row's writes cannot alias it
    const int left_;
    double yn_, yn2_;
};

template <typename T, class Source>
void distortRows(const Distortion& d, fx::Plugin::RenderInfo& request, fx::PixelBuffer& dst,
                 const fx::Rect& rect, Source& source, int top, int bottom) {
    const int width = d.width, height = d.height;
    for (int row = top; row < bottom; ++row) {
        T* out = reinterpret_cast<T*>(dst.scanLine(row)) + size_t(rect.left) * 4;
        const RowMap map(d, request, row);
        for (int col = rect.left; col < rect.right; ++col, out += 4) {
            const double xn = map.normalisedX(col);
            const double xn2 = xn * xn;
            int F, G;
            double fx, fy;
            if (!samplePosition(map.sourceX(xn, xn2), width, F, fx) ||
                !samplePosition(map.sourceY(xn2), height, G, fy)) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            int p[4][4] = {};
            source.pixel(F, G, p[0]);
            source.pixel(F + 1, G, p[1]);
            source.pixel(F, G + 1, p[2]);
            source.pixel(F + 1, G + 1, p[3]);
            const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            for (int c = 0; c < 4; ++c) {
                const double v = w[0] * p[0][c] + w[1] * p[1][c] + w[2] * p[2][c] + w[3] * p[3][c];
                out[c] = T(fx::saturateInt(v));
            }
        }
    }
}

template <typename T>
void renderDepth(const Distortion& d, fx::Plugin::RenderInfo& request,
                 const fx::PixelBufferPtr& input, fx::PixelBuffer& dst, const fx::Rect& rect) {
    if (request.holdsWholePicture()) {
        // The whole picture: the source is the picture itself; each band reads it alone. The
        // distortion writes the buffer it may be reading: it reads an untouched copy then.
        const fx::PixelBufferPtr src = input.get() == &dst ? cloneRows(request, dst) : input;
        if (!src) return;
        if (src->width != request.fullWidth || src->height != request.fullHeight) return;
        renderRows(request, rect, [&](int top, int bottom) {
            WholeSource<T> source{*src};
            distortRows<T>(d, request, dst, rect, source, top, bottom);
        });
        return;
    }
    // A band: every sample comes through the request's tiles. Along a row the sampled height
    // moves with the square of the distance to the centre column only.
    fx::SampledRows sampled(d.height);
    sampled.addRows(rect, d.cx - request.regionRect.left, [&](int col, int row) {
        const RowMap map(d, request, row);
        const double xn = map.normalisedX(col);
        return map.sourceY(xn * xn);
    });
    fx::renderThroughTiles<T>(request, rect, sampled, [&](auto& source, int top, int bottom) {
        distortRows<T>(d, request, dst, rect, source, top, bottom);
    });
}

void LensDistortion::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (request.holdsWholePicture() || inputImage(kInput)) {
        if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    } else {
        // A band given no copy of itself: the buffer holds the source, and the distortion reads
        // its samples through the source tiles.
        fx::PixelBuffer* image = request.image;
        if (!image || !image->data || image->channels != 4) return;
        in.destination = image;
        in.rect = clipRect(request.bufferRect, image->bounds);
        if (in.rect.isEmpty()) return;
    }
    fx::PixelBuffer& dst = *in.destination;
    if (request.fullWidth <= 0 || request.fullHeight <= 0 ||
        (dst.bytesPerChannel != 1 && dst.bytesPerChannel != 2))
        return;
    // Without distortion the curvatures scale nothing: every pixel maps onto itself, and a
    // resampling would only lose a level wherever rounding puts the position a hair off.
    const double amount = fx::rangeValue(*this, kAmount);
    if (fx::listIndex(*this, kView) == kViewOriginal || amount == 0.0) {
        if (in.source && in.source.get() != &dst) copyRows(request, dst, *in.source, in.rect);
        return;
    }
    Distortion d;
    d.k = amount / 10.0;
    d.kv = d.k / fx::rangeValue(*this, kSqueeze);
    d.ax = fx::rangeValue(*this, kCurvatureX);
    d.ay = fx::rangeValue(*this, kCurvatureY);
    d.width = request.fullWidth;
    d.height = request.fullHeight;
    d.g = request.intParam1 == 0 ? 2.0 : 1.0;
    const double W = d.width, Hg = double(d.height) * d.g;
    d.t = std::sqrt((W / 2) * (W / 2) + (Hg / 2) * (Hg / 2));
    double px = 0, py = 0;
    pointValue(kCenter, px, py);
    d.cx = (px + 0.5) * W;
    d.cy = (py + 0.5) * Hg;
    if (dst.bytesPerChannel == 1)
        renderDepth<uint8_t>(d, request, in.source, dst, in.rect);
    else
        renderDepth<uint16_t>(d, request, in.source, dst, in.rect);
}

const char* name() {
    return "Vexo Lens Distortion";
}
const char* category() {
    return "Carrowin Vexo v1 Lens";
}

}  // namespace

const fx::PluginDescriptor lensDistortionDescriptor =
    fx::module::describe<LensDistortion>(name, category);
