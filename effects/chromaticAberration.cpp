// Lateral colour fringes of a lens: each of red, green and blue is resampled through its own
// radial distortion. No margin is asked for: outside the whole picture, displaced samples come
// through the request's source tiles.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "effectkit/module.h"
#include "effectkit/storedValue.h"
#include "effectkit/tileSource.h"
#include "effectkit/renderSource.h"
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

template <typename T, class Source>
void distortChannels(ChromaticAberration& effect, fx::Plugin::RenderInfo& request, Source& source) {
    fx::PixelBuffer& dst = *request.image;
    const int W = request.fullWidth, H = request.fullHeight;
    const int L = request.regionRect.left, T0 = request.regionRect.top;
    const double v = request.intParam1 == 0 ? 2.0 : 1.0;
    const double m = std::sqrt((W / 2.0) * (W / 2.0) + (v * H / 2.0) * (v * H / 2.0));
    if (!(m > 0.0)) return;

    fx::Rect out = request.bufferRect;
    out.intersect(dst.bounds);
    auto distortRows = [&](int top, int bottom) {
        for (int Y = top; Y < bottom; ++Y) {
            T* row = reinterpret_cast<T*>(dst.scanLine(Y));
            for (int b = 0; b < 3; ++b) {
                const ChannelBlock& block = effect.blocks[b];
                if (!block.active) continue;
                const int channel = kGroups[b].channel;
                const double cx = (block.centerX + 0.5) * W;
                const double cy = (block.centerY + 0.5) * v * H;
                const double k = block.k, kv = block.k / block.squeeze;
                const double y = (v * (Y + T0) - cy) / m;
                const double y2 = y * y;
                const double xTermY = k * (1.0 + block.curvatureX) * y2;
                const double yTermY = kv * (1.0 + block.curvatureY) * y2;
                for (int X = out.left; X < out.right; ++X) {
                    const double x = (X + L - cx) / m;
                    const double x2 = x * x;
                    const double sx = cx + m * x * (1.0 + k * x2 + xTermY);
                    const double sy = (cy + m * y * (1.0 + kv * x2 + yTermY)) / v;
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
    };
    if constexpr (std::is_same_v<Source, WholeSource<T>>) {
        // The whole picture is only read: the rows spread over the worker pool.
        renderRows(request, out, distortRows);
    } else {
        // The caller hands out one tile at a time: the rows stay on this thread.
        const int rows = out.height();
        for (int Y = out.top; Y < out.bottom; Y += 64) {
            if (!request.progress(Y - out.top, rows)) return;
            distortRows(Y, std::min(Y + 64, out.bottom));
        }
    }
}

template <typename T>
void renderDepth(ChromaticAberration& self, fx::Plugin::RenderInfo& request) {
    const fx::Rect whole{0, 0, request.fullHeight, request.fullWidth};
    if (request.regionRect == whole) {
        fx::PixelBufferPtr input = self.inputImage(kInput);
        if (!input) input = request.image->clone();
        if (input->width != whole.width() || input->height != whole.height() ||
            !input->sameFormat(*request.image))
            return;
        WholeSource<T> source{*input};
        distortChannels<T>(self, request, source);
    } else {
        fx::TileSource<T> source(request);
        distortChannels<T>(self, request, source);
    }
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
