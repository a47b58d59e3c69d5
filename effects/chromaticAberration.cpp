// Lateral colour fringes of a lens: each of red, green and blue is resampled through its own
// radial distortion. No margin is asked for: outside the whole picture, displaced samples come
// through the request's source tiles.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effectkit/module.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effectkit/tileSource.h"
#include "effects/modules.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kRedGroup = 2,  // amount, squeeze, curvature x/y, centre x/y follow each group record
    kGreenGroup = 10,
    kBlueGroup = 18,
    kRecordCount = 26,
};
constexpr int kViewOriginal = 1;

const char* const kViewItems[] = {"Output", "Original"};

struct ChannelGroup {
    int first;
    const char* groupKey;
    const char* groupLabel;
    const char* keys[6];
    int channel;  // memory channel written: blue 0, green 1, red 2
};

const ChannelGroup kGroups[3] = {
    {kRedGroup,
     "redGroup",
     "Red/Cyan",
     {"redAmount", "redSqueeze", "redX", "redY", "redPosX", "redPosY"},
     2},
    {kGreenGroup,
     "greenGroup",
     "Green/Magenta",
     {"greenAmount", "greenSqueeze", "greenX", "greenY", "greenPosX", "greenPosY"},
     1},
    {kBlueGroup,
     "blueGroup",
     "Blue/Yellow",
     {"blueAmount", "blueSqueeze", "blueX", "blueY", "bluePosX", "bluePosY"},
     0},
};

struct ChannelBlock {
    double k = 0, squeeze = 1, curvatureX = 0, curvatureY = 0, centerX = 0, centerY = 0;
    bool active = false;
};

class ChromaticAberration : public fx::Plugin {
public:
    ChromaticAberration() : fx::Plugin(&chromaticAberrationDescriptor) {
        addFlags(0x148);
        define();
    }
    // A clone has the module's defaults; the framework applies the values.
    ChromaticAberration(const ChromaticAberration& source) : fx::Plugin(source) { define(); }

    void prepare();
    bool isActive() const;
    void render(fx::Plugin::RenderInfo& request);

    fx::ParamRecord records[kRecordCount];
    ChannelBlock blocks[3];

private:
    void define();
};

void ChromaticAberration::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 2, 0);
    for (const ChannelGroup& g : kGroups) {
        records[g.first].initGroup(g.groupKey, g.groupLabel, true);
        records[g.first + 1].initRange(g.keys[0], "Distortion", -100, 100, 0, 1);
        records[g.first + 2].initRange(g.keys[1], "Anamorphic Squeeze", 0.1, 10, 1, 1);
        records[g.first + 3].initRange(g.keys[2], "Curvature X", -5, 5, 0, 1);
        records[g.first + 4].initRange(g.keys[3], "Curvature Y", -5, 5, 0, 1);
        records[g.first + 5].initRange(g.keys[4], "Center X", -100, 100, 0, 1);
        records[g.first + 6].initRange(g.keys[5], "Center Y", -100, 100, 0, 1);
        records[g.first + 7].initGroupEnd();
    }
    setParams(records, kRecordCount);
}

void ChromaticAberration::prepare() {
    for (int b = 0; b < 3; ++b) {
        const int f = kGroups[b].first;
        ChannelBlock& block = blocks[b];
        block.k = fx::rangeValue(*this, f + 1) / -5000.0;
        block.squeeze = fx::rangeValue(*this, f + 2);
        block.curvatureX = fx::rangeValue(*this, f + 3);
        block.curvatureY = fx::rangeValue(*this, f + 4);
        block.centerX = fx::rangeValue(*this, f + 5) / 100.0;
        block.centerY = fx::rangeValue(*this, f + 6) / 100.0;
        block.active = block.k != 0.0;
    }
}

bool ChromaticAberration::isActive() const {
    if (fx::listIndex(*this, kView) == kViewOriginal) return false;
    return blocks[0].active || blocks[1].active || blocks[2].active;
}

// Sample positions far outside the picture (wild settings) are held to a range where the integer
// conversion is defined; they are clamped into the picture afterwards anyway.
inline int floorToInt(double v, double& fraction) {
    if (!(v > -1e9)) v = -1e9;
    if (v > 1e9) v = 1e9;
    const double f = std::floor(v);
    fraction = v - f;
    return int(f);
}

inline int clampIndex(int v, int size) {
    return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

template <typename T>
inline int readChannel(const fx::PixelBuffer& b, int x, int y, int channel) {
    T v;
    std::memcpy(&v, b.pixelAddress(x, y) + channel * sizeof(T), sizeof(T));
    return v;
}

// Reads the unmodified input when the buffer is the whole picture.
template <typename T>
struct WholeSource {
    const fx::PixelBuffer& input;
    int sample(int x, int y, int channel) {
        return readChannel<T>(input, clampIndex(x, input.width), clampIndex(y, input.height),
                              channel);
    }
};

// What every row of one render shares: the picture's size, where the buffer lies in it, the
// vertical stretch of the distortion and its normalising radius.
struct Geometry {
    int W = 0, H = 0, L = 0, T0 = 0;
    double v = 1, m = 0;
    double cx[3] = {}, cy[3] = {};
};

Geometry geometryOf(const ChromaticAberration& effect, const fx::Plugin::RenderInfo& request) {
    Geometry g;
    g.W = request.fullWidth, g.H = request.fullHeight;
    g.L = request.regionRect.left, g.T0 = request.regionRect.top;
    g.v = request.intParam1 == 0 ? 2.0 : 1.0;
    g.m = std::sqrt((g.W / 2.0) * (g.W / 2.0) + (g.v * g.H / 2.0) * (g.v * g.H / 2.0));
    for (int b = 0; b < 3; ++b) {
        g.cx[b] = (effect.blocks[b].centerX + 0.5) * g.W;
        g.cy[b] = (effect.blocks[b].centerY + 0.5) * g.v * g.H;
    }
    return g;
}

// The distorted row of one channel: where output column X of the row at normalised height y
// samples the picture.
struct RowTerms {
    double k, kv, y, xTermY, yTermY, cx, cy;

    RowTerms(const ChannelBlock& block, const Geometry& g, int b, int Y)
        : k(block.k), kv(block.k / block.squeeze), cx(g.cx[b]), cy(g.cy[b]) {
        y = (g.v * (Y + g.T0) - cy) / g.m;
        const double y2 = y * y;
        xTermY = k * (1.0 + block.curvatureX) * y2;
        yTermY = kv * (1.0 + block.curvatureY) * y2;
    }
    double sourceY(const Geometry& g, double x2) const {
        return (cy + g.m * y * (1.0 + kv * x2 + yTermY)) / g.v;
    }
};

template <typename T, class Source>
void distortRows(const ChromaticAberration& effect, const Geometry& g, fx::PixelBuffer& dst,
                 const fx::Rect& out, Source& source, int top, int bottom) {
    const int W = g.W, H = g.H;
    const double m = g.m;
    for (int Y = top; Y < bottom; ++Y) {
        T* row = reinterpret_cast<T*>(dst.scanLine(Y));
        for (int b = 0; b < 3; ++b) {
            const ChannelBlock& block = effect.blocks[b];
            if (!block.active) continue;
            const int channel = kGroups[b].channel;
            const RowTerms t(block, g, b, Y);
            for (int X = out.left; X < out.right; ++X) {
                const double x = (X + g.L - t.cx) / m;
                const double x2 = x * x;
                const double sx = t.cx + m * x * (1.0 + t.k * x2 + t.xTermY);
                const double sy = t.sourceY(g, x2);
                double fx0, fy0;
                const int ix = floorToInt(sx, fx0), iy = floorToInt(sy, fy0);
                const int x0 = clampIndex(ix, W), x1 = clampIndex(ix + 1, W);
                const int y0 = clampIndex(iy, H), y1 = clampIndex(iy + 1, H);
                const double value = (1 - fx0) * (1 - fy0) * source.sample(x0, y0, channel) +
                                     fx0 * (1 - fy0) * source.sample(x1, y0, channel) +
                                     (1 - fx0) * fy0 * source.sample(x0, y1, channel) +
                                     fx0 * fy0 * source.sample(x1, y1, channel);
                row[X * 4 + channel] = T(int(value));
            }
        }
    }
}

// The rows of the picture that the output rows sample. Along a row the sampled height moves
// with x squared only.
fx::SampledRows sampledRows(const ChromaticAberration& effect, const Geometry& g,
                            const fx::Rect& out) {
    fx::SampledRows rows(g.H);
    for (int b = 0; b < 3; ++b) {
        const ChannelBlock& block = effect.blocks[b];
        if (!block.active) continue;
        rows.addRows(out, g.cx[b] - g.L, [&](int X, int Y) {
            const RowTerms t(block, g, b, Y);
            const double x = (X + g.L - t.cx) / g.m;
            return t.sourceY(g, x * x);
        });
    }
    return rows;
}

template <typename T>
void renderDepth(ChromaticAberration& self, fx::Plugin::RenderInfo& request) {
    fx::PixelBuffer& dst = *request.image;
    const Geometry g = geometryOf(self, request);
    if (!(g.m > 0.0)) return;
    fx::Rect out = request.bufferRect;
    out.intersect(dst.bounds);
    if (out.isEmpty()) return;

    if (request.holdsWholePicture()) {
        fx::PixelBufferPtr input = self.inputImage(kInput);
        if (!input) input = cloneRows(request, *request.image);
        if (!input) return;
        if (input->width != request.fullWidth || input->height != request.fullHeight ||
            !input->sameFormat(*request.image))
            return;
        // The whole picture is only read: the rows spread over the worker pool.
        WholeSource<T> source{*input};
        renderRows(request, out, [&](int top, int bottom) {
            distortRows<T>(self, g, dst, out, source, top, bottom);
        });
        return;
    }
    // A band: the samples come through the caller's tiles.
    fx::renderThroughTiles<T>(request, out, sampledRows(self, g, out),
                              [&](auto& source, int top, int bottom) {
                                  distortRows<T>(self, g, dst, out, source, top, bottom);
                              });
}

void ChromaticAberration::render(fx::Plugin::RenderInfo& request) {
    fx::PixelBuffer* dst = request.image;
    if (!dst || !dst->data || dst->channels != 4 || request.fullWidth <= 0 ||
        request.fullHeight <= 0)
        return;
    // The source already lies in the buffer: only the distorted channels are written.
    if (dst->bytesPerChannel == 1 && !request.is16Bit)
        renderDepth<uint8_t>(*this, request);
    else if (dst->bytesPerChannel == 2 && request.is16Bit)
        renderDepth<uint16_t>(*this, request);
}

const char* name() {
    return "Vexo Chromatic Aberration";
}
const char* category() {
    return "Carrowin Vexo v1 Lens";
}

}  // namespace

const fx::PluginDescriptor chromaticAberrationDescriptor =
    fx::module::describe<ChromaticAberration>(name, category);
