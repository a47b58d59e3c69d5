#include "effectkit/grainEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effectkit/blurFilter.h"
#include "effectkit/cornerPinWarp.h"
#include "effectkit/luma.h"
#include "effectkit/lut.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/pluginRegistry.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/toneCurve.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kRedSize = 0,
    kRedAmount = 3,
    kRedSoftness = 6,
    kResponseGroup = 9,
    kPosition = 10,
    kRange = 11,
    kMinimum = 12,
    kGroupEnd = 13,
};

constexpr uint32_t kChannelColour[3] = {0x100, 0x200, 0x400};
constexpr int kNeutral = 127;
constexpr int kStripRows = 64;

// A well-mixed 32-bit hash of (seed, x, y), the grain at a picture position, taken as the
// mix of a row key (seed and y) and a column key (x).
inline uint32_t rowKey(uint32_t seed, uint32_t y) {
    return seed * 0x9E3779B1u ^ (y * 0xC2B2AE3Du + 0x27D4EB2Fu);
}
constexpr uint32_t kColumnKey = 0x85EBCA77u;

inline uint32_t grainHash(uint32_t row, uint32_t column) {
    uint32_t h = row ^ column;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

template <class T>
bool assign(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

void fillNeutral(fx::PixelBuffer& w) {
    w.clear(kNeutral);
}

inline int channelCell(double scale, double size) {
    const double v = scale * size;
    return v >= 2.0 ? (v < 1e9 ? int(v) : 1000000000) : 1;
}

}  // namespace

bool makeGrainNoise(fx::PixelBuffer& image, int seed, int originX, int originY,
                    fx::BlurFilter::Callbacks* callbacks) {
    return !fx::forEachRowBand(
        image.bounds,
        [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                uint8_t* out = image.scanLine(y);
                const uint32_t row = rowKey(uint32_t(seed), uint32_t(originY + y));
                uint32_t column = uint32_t(originX) * kColumnKey;
                for (int x = 0; x < image.width; ++x, column += kColumnKey)
                    out[x] = uint8_t(grainHash(row, column) % 255u);
            }
        },
        callbacks);
}

GrainEngine::GrainEngine() = default;
GrainEngine::~GrainEngine() = default;

GrainEngine::GrainEngine(const GrainEngine& o)
    : seed(o.seed),
      scaleX(o.scaleX),
      scaleY(o.scaleY),
      responsePosition(o.responsePosition),
      responseRange(o.responseRange),
      responseMinimum(o.responseMinimum),
      active(o.active),
      blurIterations_(o.blurIterations_) {
    for (int c = 0; c < 3; ++c) {
        sizes[c] = o.sizes[c];
        amounts[c] = o.amounts[c];
        softness[c] = o.softness[c];
    }
}

void GrainEngine::setSeed(int s) {
    seed = s < 0 ? 0 : s;
}

void GrainEngine::setScale(double x, double y) {
    scaleX = x;
    scaleY = y;
}

void GrainEngine::setSize(double size) {
    sizes[0] = sizes[1] = sizes[2] = size;
    noiseDirty_ = true;
}

void GrainEngine::setSizes(float r, float g, float b) {
    sizes[0] = r, sizes[1] = g, sizes[2] = b;
    noiseDirty_ = true;
}

void GrainEngine::setAmount(double percent) {
    amounts[0] = amounts[1] = amounts[2] = percent / 100.0;
}

void GrainEngine::setAmounts(float r, float g, float b) {
    amounts[0] = r / 100.0, amounts[1] = g / 100.0, amounts[2] = b / 100.0;
    active = amounts[0] > 0 || amounts[1] > 0 || amounts[2] > 0;
}

void GrainEngine::setSoftness(float r, float g, float b) {
    softness[0] = r, softness[1] = g, softness[2] = b;
}

void GrainEngine::setResponse(float position, float range, float minimum) {
    responsePosition = position / 100.0;
    responseRange = range / 100.0;
    responseMinimum = minimum / 100.0;
}

void GrainEngine::setResponseMin(double percent) {
    responseMinimum = percent / 100.0;
}

bool GrainEngine::setUniform(float size, float amount, float soft) {
    bool changed = false;
    for (int c = 0; c < 3; ++c) {
        changed |= assign(sizes[c], double(size));
        changed |= assign(amounts[c], double(amount));
        changed |= assign(softness[c], soft);
    }
    active = amount > 0;
    noiseDirty_ = true;
    return changed;
}

void GrainEngine::defineParameters(fx::ParamRecord* g) const {
    static const char* const sizeKeys[3] = {"grainRSize", "grainGSize", "grainBSize"};
    static const char* const sizeLabels[3] = {"Red Size", "Green Size", "Blue Size"};
    static const char* const amountKeys[3] = {"grainRAmount", "grainGAmount", "grainBAmount"};
    static const char* const amountLabels[3] = {"Red Amount", "Green Amount", "Blue Amount"};
    static const char* const softKeys[3] = {"grainRSoftness", "grainGSoftness", "grainBSoftness"};
    static const char* const softLabels[3] = {"Red Softness", "Green Softness", "Blue Softness"};
    for (int c = 0; c < 3; ++c) {
        g[kRedSize + c].initRange(sizeKeys[c], sizeLabels[c], 1, 10, sizes[c], 1);
        g[kRedSize + c].addFlags(kChannelColour[c] | fx::ParamInteger);
        g[kRedAmount + c].initRange(amountKeys[c], amountLabels[c], 0, 100, amounts[c] * 100, 1);
        g[kRedAmount + c].addFlags(kChannelColour[c] | 0x4000);
        g[kRedSoftness + c].initRange(softKeys[c], softLabels[c], 0, 100, softness[c], 1);
        g[kRedSoftness + c].addFlags(kChannelColour[c]);
    }
    g[kResponseGroup].initGroup("grainResponse", "Film Response", true);
    g[kResponseGroup].addFlags(0x100);
    g[kPosition].initRange("grainPos", "Position", 0, 100, responsePosition * 100, 1);
    g[kRange].initRange("grainRange", "Range", 0, 100, responseRange * 100, 1);
    g[kMinimum].initRange("grainMin", "Minimum", 0, 100, responseMinimum * 100, 1);
    g[kGroupEnd].initGroupEnd();
}

bool GrainEngine::readParameters(const fx::ParamRecord* g) {
    bool changed = false;
    // Stored values are untrusted: each is held to its record's range.
    for (int c = 0; c < 3; ++c) {
        changed |= assign(sizes[c], fx::rangeValue(g[kRedSize + c]));
        changed |= assign(amounts[c], fx::rangeValue(g[kRedAmount + c]) / 100.0);
        changed |= assign(softness[c], float(fx::rangeValue(g[kRedSoftness + c])));
    }
    changed |= assign(responsePosition, fx::rangeValue(g[kPosition]) / 100.0);
    changed |= assign(responseRange, fx::rangeValue(g[kRange]) / 100.0);
    changed |= assign(responseMinimum, fx::rangeValue(g[kMinimum]) / 100.0);
    active = amounts[0] > 0 || amounts[1] > 0 || amounts[2] > 0;
    noiseDirty_ = true;
    return changed;
}

double GrainEngine::maxSize() const {
    return std::max({0.0, sizes[0], sizes[1], sizes[2]});
}

fx::Reach GrainEngine::reach(double size, double soft, const fx::Plugin::RenderInfo& request) {
    const auto cells = [](double s, float scale) {
        return fx::saturateInt(std::ceil(std::max(s, 0.0) * double(scale)));
    };
    fx::Reach r(cells(size, request.proxyScaleX), cells(size, request.proxyScaleY));
    soft = std::max(soft, 0.0);
    return r.blur(float(soft * request.proxyScaleX), float(soft * request.proxyScaleY), false,
                  request.intParam0);
}

fx::Reach GrainEngine::reach(const fx::ParamRecord* g, const fx::Plugin::RenderInfo& request) {
    double size = 0, soft = 0;
    for (int c = 0; c < 3; ++c) {
        size = std::max(size, fx::rangeValue(g[kRedSize + c]));
        soft = std::max(soft, fx::rangeValue(g[kRedSoftness + c]));
    }
    return reach(size, soft, request);
}

void GrainEngine::buildResponse() {
    const double p = responsePosition, r = responseRange, m = responseMinimum;
    if (!(r > 0.0)) {
        // A band of no width: the curve is its minimum everywhere.
        const double v = std::clamp(m, 0.0, 1.0);
        std::memset(responseLut_, int(v * 255.0), 256);
        return;
    }
    const double points[10] = {p - r, m,         p - r / 2, m + 0.2, p,
                               m + 1, p + r / 2, m + 0.2,   p + r,   m};
    ToneCurve curve(points, 5);
    Lut8 table;
    table.fromCurve(curve);
    std::memcpy(responseLut_, table.entries, 256);
}

void GrainEngine::releaseNoise() {
    for (auto& n : noise_) n = fx::PixelBufferPtr();
    // Whatever renders next makes the coarse noise again rather than finding none.
    noiseDirty_ = true;
}

bool GrainEngine::softenNoise(fx::PixelBuffer& noise, int c,
                              const fx::Plugin::RenderInfo* request) {
    if (softness[c] == 0.0f) return true;
    BlurFilter blur(const_cast<fx::Plugin::RenderInfo*>(request));
    blur.setIterations(blurIterations_);
    blur.setRadius(float(scaleX * softness[c]), float(scaleY * softness[c]));
    blur.blur(noise, noise.bounds);
    return !blur.cancelled();
}

bool GrainEngine::generate(const fx::Plugin::RenderInfo* request, bool mono) {
    BlurFilter::BlurCallbacks callbacks =
        requestCallbacks(*const_cast<fx::Plugin::RenderInfo*>(request));
    const int channels = mono ? 1 : 3;
    for (int c = 0; c < channels; ++c) {
        const int seedC = c + seed * (c + 1);
        const int gx = std::max(1, fx::truncToInt(request->proxyScaleX * sizes[c] + 0.5));
        const int gy = std::max(1, fx::truncToInt(request->proxyScaleY * sizes[c] + 0.5));
        const int w = request->fullWidth / gx, h = request->fullHeight / gy;
        noise_[c] = fx::PixelBufferPtr();
        if (gx <= 1 || gy <= 1 || w < 1 || h < 1) continue;
        noise_[c] = fx::PixelBufferPtr(new fx::PixelBuffer(w, h, 1, 1));
        if (amounts[c] == 0.0 || w < 2 || h < 2) {
            fillNeutral(*noise_[c]);
            continue;
        }
        // Stopped part way, the noise is not kept: a later render would take a half-made or
        // half-softened noise for whole.
        if (!makeGrainNoise(*noise_[c], seedC, 0, 0, &callbacks) ||
            !softenNoise(*noise_[c], c, request)) {
            releaseNoise();
            return false;
        }
    }
    // Marked clean only once every channel is made and softened through.
    noiseDirty_ = false;
    return true;
}

namespace {

// What a noise value n does at a response-table index: the change of a colour channel, or in
// monochrome the alpha of the white or black laid over the pixel. Made once per render for
// every (index, n), so that the pixels cost table lookups only.
class GrainTable {
public:
    GrainTable(const uint8_t* response, double amount, bool wide, bool mono) : values_(256 * 256) {
        for (int index = 0; index < 256; ++index) {
            const float w = float(response[index]) / 255.0f;
            for (int n = 0; n < 256; ++n)
                values_[index * 256 + n] = value(w, n, amount, wide, mono);
        }
    }
    int operator()(int index, int n) const { return values_[index * 256 + n]; }

private:
    static int value(float w, int n, double amount, bool wide, bool mono) {
        if (w == 0.0f) return 0;
        const int d = n - kNeutral;
        if (!mono) return fx::truncToInt(wide ? double(d) * (amount * 128.0) * w : amount * d * w);
        if (d == 0) return 0;
        const int full = wide ? 0x8000 : 255;
        const int alpha = wide ? fx::truncToInt(amount * int(128.5 * std::abs(d) + 0.5) * w)
                               : fx::truncToInt(w * amount * std::abs(d));
        return std::clamp(alpha, 0, full);
    }

    std::vector<int32_t> values_;
};

template <class T>
inline int responseIndex(const T* p) {
    if constexpr (sizeof(T) == 2)
        return int((luma16(reinterpret_cast<const uint16_t*>(p)) + 64) / 128.5) & 255;
    else
        return luma8(reinterpret_cast<const uint8_t*>(p));
}

// One work sample per pixel and channel (red, green, blue), counted from column r.left and row
// workTop.
template <class T>
void mixColourGrain(fx::PixelBuffer& image, const fx::Rect& r, const fx::PixelBufferPtr* work,
                    int workTop, const GrainTable* const tables[3]) {
    constexpr int full = sizeof(T) == 2 ? 0x8000 : 255;
    for (int y = r.top; y < r.bottom; ++y) {
        T* p = reinterpret_cast<T*>(image.pixelAddress(r.left, y));
        const uint8_t* n[3] = {work[0]->scanLine(y - workTop), work[1]->scanLine(y - workTop),
                               work[2]->scanLine(y - workTop)};
        for (int x = 0; x < r.width(); ++x, p += 4) {
            const int index = responseIndex(p);
            // Memory order is blue, green, red; channel c is red, green, blue.
            for (int c = 0; c < 3; ++c) {
                const int v = int(p[2 - c]) + (*tables[c])(index, n[c][x]);
                p[2 - c] = T(std::min(std::max(v, 0), full));  // no branch on random grain
            }
        }
    }
}

// Monochrome: white composited over the pixel above the neutral value, black below.
template <class T>
void mixMonoGrain(fx::PixelBuffer& image, const fx::Rect& r, const fx::PixelBuffer& work,
                  int workTop, const GrainTable& alphas) {
    constexpr int full = sizeof(T) == 2 ? 0x8000 : 255;
    for (int y = r.top; y < r.bottom; ++y) {
        T* p = reinterpret_cast<T*>(image.pixelAddress(r.left, y));
        const uint8_t* n = work.scanLine(y - workTop);
        for (int x = 0; x < r.width(); ++x, p += 4) {
            const int alpha = alphas(responseIndex(p), n[x]);
            if (alpha == 0) continue;
            const T tone = T(n[x] > kNeutral ? full : 0);
            const T over[4] = {tone, tone, tone, T(alpha)};
            // The fourth channel is the host's layer mask: the grain's alpha never reaches it.
            const T mask = p[3];
            if constexpr (sizeof(T) == 2)
                blendOver16(over, p, p);
            else
                blendOver8(over, p, p);
            p[3] = mask;
        }
    }
}

}  // namespace

struct GrainEngine::Tables {
    uint8_t response[256];
    double amounts[3];
    bool wide, mono;
    std::unique_ptr<GrainTable> channel[3];

    bool fits(const uint8_t* r, const double* a, bool w, bool m) const {
        return std::memcmp(response, r, 256) == 0 && amounts[0] == a[0] && amounts[1] == a[1] &&
               amounts[2] == a[2] && wide == w && mono == m;
    }
};

bool GrainEngine::isCoarse(int c) const {
    const int tx = channelCell(scaleX, sizes[c]), ty = channelCell(scaleY, sizes[c]);
    return (tx != 1 || ty != 1) && noise_[c];
}

bool GrainEngine::fillWork(fx::PixelBuffer& w, int c, int originX, int originY,
                           const fx::Plugin::RenderInfo* request,
                           fx::BlurFilter::Callbacks* callbacks) {
    if (amounts[c] == 0.0) {
        fillNeutral(w);
        return true;
    }
    if (!isCoarse(c)) {
        // Fine grain, and the coarse grain's stand-in when no coarse noise was made.
        return makeGrainNoise(w, c + seed * (c + 1), originX, originY, callbacks) &&
               softenNoise(w, c, request);
    }
    fillNeutral(w);
    const double width = request->fullWidth, height = request->fullHeight;
    const double quad[8] = {0, 0, width, 0, width, height, 0, height};
    const int32_t offset[2] = {originX, originY};
    const int32_t full[2] = {request->fullWidth, request->fullHeight};
    warpCornerPin(noise_[c].get(), &w, &w.bounds, offset, full, quad, 1.0);
    return true;
}

bool GrainEngine::render(fx::PixelBuffer* image, const fx::Rect* rect, fx::Plugin* effect,
                         const fx::Plugin::RenderInfo* request, bool mono) {
    (void)rect;
    if (!image || !request || image->channels != 4) return true;
    if (image->bytesPerChannel != 1 && image->bytesPerChannel != 2) return true;
    setSeed(request->seed);
    scaleX = request->proxyScaleX;
    scaleY = request->proxyScaleY;
    buildResponse();
    // Every step below polls the request, and the first that is told to stop ends the render:
    // no later step runs on what was not made.
    BlurFilter::BlurCallbacks callbacks =
        requestCallbacks(*const_cast<fx::Plugin::RenderInfo*>(request));
    if (noiseDirty_ && request->seed == 0 && request->mode >= 1 && !generate(request, mono))
        return false;

    fx::Rect r = request->bufferRect;
    if (!r.intersect(image->bounds) || r.isEmpty()) return true;

    // Where the buffer lies in the picture: the region the effect asked for, grown by its
    // margins and clipped to the picture, as the caller read it.
    fx::Rect region = request->regionRect;
    if (effect && effect->descriptor && effect->descriptor->expandRect)
        effect->descriptor->expandRect(effect, const_cast<fx::Plugin::RenderInfo*>(request),
                                       &region);
    region.left = std::max(region.left, 0);
    region.top = std::max(region.top, 0);
    region.right = std::min(region.right, request->fullWidth);
    region.bottom = std::min(region.bottom, request->fullHeight);
    const int originX = region.left + r.left, originY = region.top + r.top;

    const int channels = mono ? 1 : 3;
    const bool wide = image->bytesPerChannel == 2;
    if (!tables_ || !tables_->fits(responseLut_, amounts, wide, mono)) {
        auto t = std::make_unique<Tables>();
        std::memcpy(t->response, responseLut_, 256);
        std::copy(amounts, amounts + 3, t->amounts);
        t->wide = wide, t->mono = mono;
        t->channel[0] = std::make_unique<GrainTable>(responseLut_, amounts[0], wide, mono);
        t->channel[1] =
            std::make_unique<GrainTable>(responseLut_, mono ? 0.0 : amounts[1], wide, false);
        t->channel[2] =
            std::make_unique<GrainTable>(responseLut_, mono ? 0.0 : amounts[2], wide, false);
        tables_ = std::move(t);
    }
    const GrainTable& first = *tables_->channel[0];
    const GrainTable* const tables[3] = {tables_->channel[0].get(), tables_->channel[1].get(),
                                   tables_->channel[2].get()};
    // Rows of r mixed with the work images, whose row 0 is row workTop of r's picture.
    auto mix = [&](const fx::Rect& rows, const fx::PixelBufferPtr* work, int workTop) {
        if (mono)
            wide ? mixMonoGrain<uint16_t>(*image, rows, *work[0], workTop, first)
                 : mixMonoGrain<uint8_t>(*image, rows, *work[0], workTop, first);
        else
            wide ? mixColourGrain<uint16_t>(*image, rows, work, workTop, tables)
                 : mixColourGrain<uint8_t>(*image, rows, work, workTop, tables);
    };
    auto makeWork = [&](fx::PixelBufferPtr* work, int rows) {
        for (int c = 0; c < channels; ++c)
            work[c] = fx::PixelBufferPtr(new fx::PixelBuffer(r.width(), rows, 1, 1));
    };

    // A softness blur needs the whole rectangle's work images at once: they are made first and
    // the mixing runs in row bands. Otherwise every sample depends on its picture position
    // alone, and each band makes and mixes its own strips of rows, reusing one set of work
    // images from strip to strip.
    bool whole = false;
    for (int c = 0; c < channels; ++c)
        whole |= amounts[c] != 0.0 && softness[c] != 0.0f && !isCoarse(c);
    bool stopped = false;
    if (whole) {
        fx::PixelBufferPtr work[3];
        makeWork(work, r.height());
        for (int c = 0; c < channels && !stopped; ++c)
            stopped = !fillWork(*work[c], c, originX, originY, request, &callbacks);
        stopped = stopped || fx::forEachRowBand(
            r,
            [&](int top, int bottom) { mix(fx::Rect{top, r.left, bottom, r.right}, work, r.top); },
            &callbacks);
    } else {
        stopped = fx::forEachRowBand(
            r,
            [&](int top, int bottom) {
                fx::PixelBufferPtr work[3];
                makeWork(work, std::min(bottom - top, kStripRows));
                for (int y = top; y < bottom; y += kStripRows) {
                    const int end = std::min(y + kStripRows, bottom);
                    for (int c = 0; c < channels; ++c) {
                        // A band's last strip may be shorter: its work images are cut to it.
                        fx::PixelBuffer strip(r.width(), end - y, 1, 1, work[c]->stride,
                                              work[c]->data);
                        fillWork(strip, c, originX, originY + (y - r.top), request, nullptr);
                    }
                    mix(fx::Rect{y, r.left, end, r.right}, work, y);
                }
            },
            &callbacks);
    }

    // The frame's last band, or a render that was stopped and whose later bands will not come,
    // frees the coarse noise.
    if (stopped || request->mode == request->seed + 1) releaseNoise();
    return !stopped;
}
