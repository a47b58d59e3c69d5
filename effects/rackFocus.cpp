// A lens thrown out of focus: the picture is box-blurred in linear light, and every bright spot
// that a luminance matte (broken up by Perlin noise) selects becomes an out-of-focus highlight in
// the shape of the lens aperture, screened over the blurred picture and optionally boosted.
//
// The highlights are built on the picture's half-size grid: the matte and the blurred picture are
// reduced to half size, each selected half-size pixel stamps the aperture in its colour (the
// per-channel maximum of all stamps that cover a pixel, so the order of stamping does not
// matter), the layer is softened and enlarged back. Every step is windowed to the buffer on the
// picture's own grid, so a band renders as the same part of the whole picture does.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "effectkit/aperture.h"
#include "effectkit/blurFilter.h"
#include "effectkit/halfGrid.h"
#include "effectkit/levelScale.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/perlinNoise.h"
#include "effectkit/pixelKernels.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/srgbConverter.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/rowBands.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kBlur = 2,
    kApertureGroup = 3,
    kBoost = 4,
    kFacets = 5,
    kCurvature = 6,
    kAngle = 7,
    kSize = 8,
    kApertureBlur = 9,
    kNoise = 10,
    kDensity = 11,
    kApertureEnd = 12,
    kMatteGroup = 13,
    kMattePosition = 14,
    kMatteRange = 15,
    kMatteBlur = 16,
    kMatteEnd = 17,
    kRecordCount = 18,
};
enum View { kViewOutput = 0, kViewSelection = 1, kViewAperture = 2, kViewOriginal = 3 };

const char* const kViewItems[] = {"Output", "Selection", "Aperture", "Original"};
constexpr uint32_t kAngleSlider = 0x1000, kGreySlider = 0x4000;

// The aperture as runs of covered columns, row by row.
struct ApertureRuns {
    struct Run {
        int begin, end;  // columns [begin, end)
        int level;       // the largest power of two within the run's width, as an exponent
    };
    int width = 0, height = 0;
    std::vector<std::vector<Run>> rows;
    int levels = 1;  // sparse-table levels the runs need

    // Read in row bands that ask the request whether to stop; null when it was stopped.
    static std::unique_ptr<ApertureRuns> read(const fx::PixelBuffer& a,
                                              fx::Plugin::RenderInfo& request) {
        std::unique_ptr<ApertureRuns> runs(new ApertureRuns(a.width, a.height));
        std::vector<int> rowLevels(size_t(a.height), 1);
        if (!renderRows(request, a.bounds, [&](int top, int bottom) {
                for (int y = top; y < bottom; ++y) rowLevels[size_t(y)] = runs->readRow(a, y);
            }))
            return nullptr;
        for (const int l : rowLevels) runs->levels = std::max(runs->levels, l);
        return runs;
    }

private:
    ApertureRuns(int w, int h) : width(w), height(h), rows(size_t(h)) {}

    // The runs of row y; returns the levels they need.
    int readRow(const fx::PixelBuffer& a, int y) {
        int need = 1;
        int start = -1;
        for (int x = 0; x <= a.width; ++x) {
            bool on = false;
            if (x < a.width)
                on = a.bytesPerChannel == 1
                         ? a.scanLine(y)[x] != 0
                         : reinterpret_cast<const uint16_t*>(a.scanLine(y))[x] != 0;
            if (on && start < 0) start = x;
            if (!on && start >= 0) {
                int level = 0;
                while ((2 << level) <= x - start) ++level;
                rows[size_t(y)].push_back(Run{start, x, level});
                need = std::max(need, level + 1);
                start = -1;
            }
        }
        return need;
    }
};

class RackFocus : public fx::Plugin {
public:
    RackFocus() : fx::Plugin(&rackFocusDescriptor) {
        addFlags(0x18);
        define();
    }
    // A clone has the module's defaults and an empty aperture cache.
    RackFocus(const RackFocus& source) : fx::Plugin(source) { define(); }

    bool isActive() const { return fx::listIndex(*this, kView) != kViewOriginal; }
    void prepare(fx::Plugin::RenderInfo& request) { ensureAperture(request); }
    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];
    SrgbConverter converter;
    fx::ApertureShape cached;
    fx::PixelBufferPtr aperture;
    std::unique_ptr<ApertureRuns> runs;  // of the aperture

    // The aperture's extent for this request: the size (percent of the picture height) grown
    // with the blur. Held to twice the picture's diagonal (an aperture that large covers the
    // whole picture from any highlight already) and to the aperture limit.
    float extent(const fx::Plugin::RenderInfo& request) const;
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const;
    // Draws the aperture and reads its runs unless they are kept from an earlier render; false
    // when the request asked to stop first (what a stop cut short is not kept).
    bool ensureAperture(fx::Plugin::RenderInfo& request);
    void configureMatte(Matte& matte) const;

private:
    void define();
};

void RackFocus::define() {
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 4, 0);
    records[kBlur].initRange("blur", "Blur", 0, 100, 20, 1);
    records[kApertureGroup].initGroup("aperture", "Aperture", true);
    records[kBoost].initRange("boost", "Boost", 0, 800, 0, 1);
    records[kFacets].initRange("facets", "Facets", 3, 15, 5, 1);
    records[kFacets].addFlags(fx::ParamInteger);
    records[kCurvature].initRange("curvature", "Curvature", 0, 100, 100, 1);
    records[kAngle].initRange("angle", "Angle", -360, 360, 0, 1);
    records[kAngle].addFlags(kAngleSlider);
    records[kSize].initRange("size", "Size", 0, 50, 5, 1);
    records[kApertureBlur].initRange("apertureBlur", "Blur", 0, 100, 5, 1);
    records[kNoise].initRange("noise", "Noise", 0, 100, 50, 1);
    records[kDensity].initRange("density", "Density", 0, 100, 50, 1);
    records[kApertureEnd].initGroupEnd();
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, 90, 1);
    records[kMattePosition].addFlags(kGreySlider);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 15, 1);
    records[kMatteRange].addFlags(kGreySlider);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 100, 5, 1);
    records[kMatteEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

float RackFocus::extent(const fx::Plugin::RenderInfo& request) const {
    const double h = std::max(request.fullHeight, 0);
    const double w = std::max(request.fullWidth, 0);
    const double d =
        fx::rangeValue(*this, kSize) / 100.0 * h * 0.5 * (fx::rangeValue(*this, kBlur) / 20.0);
    const double limit = std::min(2.0 * std::sqrt(w * w + h * h), double(fx::kMaxApertureExtent));
    return float(std::clamp(d, 0.0, limit));
}

void RackFocus::configureMatte(Matte& matte) const {
    matte.setChannel(ExtractLuminance);
    matte.setPosition(fx::rangeValueF(*this, kMattePosition) / 100.0f);
    matte.setRange(fx::rangeValueF(*this, kMatteRange) / 50.0f);
    matte.setBlur(fx::rangeValueF(*this, kMatteBlur));
    matte.updateCurve();
}

// What a highlight pixel reads: the matte and the blurred picture (whichever reaches farther),
// the reduction's four taps, then on the half-size grid the aperture, the highlight blur and the
// enlargement's four taps, each half-size pixel two of the picture's.
fx::Reach RackFocus::reach(const fx::Plugin::RenderInfo& request) const {
    const double blur = fx::rangeValue(*this, kBlur);
    const int iterations = request.intParam0;
    const fx::Reach main =
        fx::Reach().blur(request.scaleX(blur), request.scaleY(blur), false, iterations);
    Matte matte;
    configureMatte(matte);
    const fx::Reach selection = fx::Reach().matte(matte, request);

    int kw = 1, kh = 1;
    fx::apertureKernelSize(extent(request), fx::rangeValueF(*this, kAngle), request, &kw, &kh);
    const double apertureBlur = fx::rangeValue(*this, kApertureBlur) * 0.5;
    const fx::Reach half =
        fx::Reach(kw / 2, kh / 2)
            .blur(request.scaleX(apertureBlur), request.scaleY(apertureBlur), false, iterations)
            .pixels(3, 3);
    return fx::Reach(std::max(main.x(), selection.x()), std::max(main.y(), selection.y()))
        .pixels(3, 3)
        .then(half)
        .then(half);
}

bool RackFocus::ensureAperture(fx::Plugin::RenderInfo& request) {
    fx::ApertureShape shape;
    shape.facets = std::clamp(fx::saturateInt(fx::rangeValue(*this, kFacets)), 3, 15);
    shape.curvature = fx::rangeValueF(*this, kCurvature) / 100.0f;
    shape.angle = fx::rangeValueF(*this, kAngle);
    shape.extent = extent(request);
    shape.scaleX = request.intParam1 == 0 ? 2.0f : 1.0f;
    shape.scaleY = 1.0f;
    int w = 1, h = 1;
    fx::apertureKernelSize(shape.extent, shape.angle, request, &w, &h);
    const int depth = request.is16Bit ? 2 : 1;
    const bool same = shape.facets == cached.facets && shape.curvature == cached.curvature &&
                      shape.angle == cached.angle && shape.extent == cached.extent &&
                      shape.scaleX == cached.scaleX && shape.scaleY == cached.scaleY;
    if (!same || (aperture && (aperture->width != w || aperture->height != h ||
                               aperture->bytesPerChannel != depth))) {
        aperture = fx::PixelBufferPtr();
        runs.reset();
    }
    cached = shape;
    if (!aperture) {
        // The largest apertures take hundreds of megabytes: the clearing, which touches their
        // pages first, runs in row bands that ask the request as they go.
        fx::PixelBufferPtr image(new fx::PixelBuffer(w, h, 1, depth));
        if (!clearRows(request, *image)) return false;
        fx::drawAperture(*image, shape);
        aperture = image;
    }
    if (!runs) runs = ApertureRuns::read(*aperture, request);
    return runs != nullptr;
}

// Full scale of a sample type.
template <class T>
constexpr int fullOf() {
    return sizeof(T) == 1 ? 255 : 32768;
}

// The colour each half-size pixel stamps: the blurred picture weighted by how far the matte
// lies above a third of full scale; 0 (nothing) below it. Also each row's span of lit pixels
// [litBegin, litEnd), empty when none is.
template <class T>
void highlightColours(const fx::PixelBuffer& matte, const fx::PixelBuffer& picture,
                      fx::PixelBuffer& colours, std::vector<int>& litBegin,
                      std::vector<int>& litEnd, int top, int bottom) {
    constexpr int full = fullOf<T>();
    constexpr int floor = sizeof(T) == 1 ? 85 : 10922;
    constexpr int span = sizeof(T) == 1 ? 170 : 21846;
    for (int y = top; y < bottom; ++y) {
        const T* m = reinterpret_cast<const T*>(matte.scanLine(y));
        const T* e = reinterpret_cast<const T*>(picture.scanLine(y));
        T* c = reinterpret_cast<T*>(colours.scanLine(y));
        int first = colours.width, last = 0;
        for (int x = 0; x < colours.width; ++x, e += 4, c += 4) {
            const int s = std::min<int>(m[x], full);
            if (s <= floor) {
                c[0] = c[1] = c[2] = c[3] = 0;
                continue;
            }
            const int64_t a = int64_t(s - floor) * full / span;
            for (int k = 0; k < 3; ++k) c[k] = T(std::min<int64_t>(e[k], full) * a / full);
            c[3] = T(a);
            first = std::min(first, x), last = x + 1;
        }
        litBegin[size_t(y)] = first;
        litEnd[size_t(y)] = last;
    }
}

// Stamps the aperture at every lit half-size pixel: each pixel of the layer takes, per channel,
// the largest colour of the stamps that cover it. A row of output takes, for each aperture row
// and each run of it, the maximum over a window of one source row, found in two reads of that
// row's sparse table of power-of-two maxima.
template <class T>
class Stamper {
public:
    Stamper(const fx::PixelBuffer& colours, const std::vector<int>& litBegin,
            const std::vector<int>& litEnd, const ApertureRuns& runs)
        : colours_(colours), litBegin_(litBegin), litEnd_(litEnd), runs_(runs), pad_(runs.width) {}

    // Output rows [top, bottom) of layer; false when stopped.
    template <class Stop>
    bool stampRows(fx::PixelBuffer& layer, int top, int bottom, Stop stop) const {
        const int kh = runs_.height, kw = runs_.width;
        const int width = layer.width;
        const size_t length = size_t(width) + 2 * size_t(pad_);
        std::vector<T> table(length * 4 * size_t(runs_.levels), T(0));
        const int first = std::max(0, top + kh / 2 - kh + 1);
        const int last = std::min(colours_.height - 1, bottom - 1 + kh / 2);
        for (int ys = first; ys <= last; ++ys) {
            if (stop(ys - first, last - first + 1)) return false;
            const int lo = litBegin_[size_t(ys)], hi = litEnd_[size_t(ys)];
            if (lo >= hi) continue;
            build(ys, lo, hi, table, length);
            const int kyBegin = std::max(0, top - ys + kh / 2);
            const int kyEnd = std::min(kh, bottom - ys + kh / 2);
            for (int ky = kyBegin; ky < kyEnd; ++ky) {
                T* out = reinterpret_cast<T*>(layer.scanLine(ys - kh / 2 + ky));
                for (const ApertureRuns::Run& run : runs_.rows[size_t(ky)]) {
                    const int w = run.end - run.begin;
                    const T* level = table.data() + size_t(run.level) * length * 4;
                    // Output x takes the sources x + kw/2 - end + 1 .. x + kw/2 - begin, which
                    // hold a lit one only for x in [lo - kw/2 + begin, hi - kw/2 + end - 1).
                    const T* a = level + size_t(kw / 2 - run.end + 1 + pad_) * 4;
                    const T* b = a + size_t(w - (1 << run.level)) * 4;
                    const size_t from = size_t(std::max(0, lo - kw / 2 + run.begin)) * 4;
                    const size_t to = size_t(std::clamp(hi - kw / 2 + run.end - 1, 0, width)) * 4;
                    for (size_t i = from; i < to; ++i)
                        out[i] = std::max(out[i], std::max(a[i], b[i]));
                }
            }
            clear(lo, hi, table, length);
        }
        return true;
    }

private:
    // Level l of the table holds, at padded column x, the maxima of columns x .. x + 2^l - 1.
    // Only the entries that see the lit span [lo, hi) are written; the rest of the table is 0
    // and stays so, as `clear` puts back what `build` wrote.
    void build(int ys, int lo, int hi, std::vector<T>& table, size_t length) const {
        std::memcpy(table.data() + size_t(pad_ + lo) * 4,
                    reinterpret_cast<const T*>(colours_.scanLine(ys)) + size_t(lo) * 4,
                    size_t(hi - lo) * 4 * sizeof(T));
        for (int l = 1; l < runs_.levels; ++l) {
            const T* below = table.data() + size_t(l - 1) * length * 4;
            T* here = table.data() + size_t(l) * length * 4;
            const size_t shift = size_t(1) << (l - 1);
            const auto [begin, end] = written(l, lo, hi, length);
            for (size_t i = begin * 4; i < end * 4; ++i)
                here[i] = std::max(below[i], below[i + shift * 4]);
        }
    }
    void clear(int lo, int hi, std::vector<T>& table, size_t length) const {
        for (int l = 0; l < runs_.levels; ++l) {
            const auto [begin, end] = written(l, lo, hi, length);
            T* here = table.data() + size_t(l) * length * 4;
            std::fill(here + begin * 4, here + end * 4, T(0));
        }
    }
    // The padded columns of level l that see a lit column: from 2^l - 1 before lo to hi.
    std::pair<size_t, size_t> written(int l, int lo, int hi, size_t length) const {
        if (l == 0) return {size_t(pad_ + lo), size_t(pad_ + hi)};
        const size_t shift = size_t(1) << (l - 1);
        const size_t begin = size_t(std::max<int64_t>(0, int64_t(pad_) + lo - (int64_t(1) << l)));
        return {begin, std::min(length - shift, size_t(pad_ + hi))};
    }

    const fx::PixelBuffer& colours_;
    const std::vector<int>& litBegin_;
    const std::vector<int>& litEnd_;
    const ApertureRuns& runs_;
    int pad_;
};

// The noise that breaks up the selection, fixed to the whole picture. It is only sampled where
// the selection is not 0 (elsewhere the product is 0 whatever the noise) and left 0 there.
// False when the request asked to stop.
template <class T>
bool noiseMask(fx::PixelBuffer& mask, const fx::PixelBuffer& selection, const fx::Rect& rect,
               const fx::Point& origin, double t, double density, double sx, double sy,
               fx::Plugin::RenderInfo& request) {
    constexpr int full = fullOf<T>();
    static const PerlinNoise perlin;
    return renderRows(request, rect, [&](int top, int bottom) {
        for (int j = top; j < bottom; ++j) {
            T* row = reinterpret_cast<T*>(mask.scanLine(j));
            const T* s = reinterpret_cast<const T*>(selection.scanLine(j));
            const double y = double(j) + origin.y;
            for (int i = rect.left; i < rect.right; ++i) {
                if (s[i] == 0) {
                    row[i] = 0;
                    continue;
                }
                const double x = double(i) + origin.x;
                const double p = perlin.noise(t * x / sx / 5.0, t * y / sy / 5.0, 0.0);
                const double v = ((p + 0.5) * density + (1.0 - t)) * full;
                row[i] = T(fx::clampInt(v, 0, full));
            }
        }
    });
}

// The stamping's progress, on the scale of the source rows all bands read, and its stop: asked
// by the calling thread as it stamps and, through the callbacks, while it waits for the others.
struct StampPoll final : fx::BlurFilter::Callbacks {
    explicit StampPoll(fx::Plugin::RenderInfo& r) : request(r) {}
    bool progress(int, int) override { return ask(); }
    // Asks the request once, unless it has already asked to stop; true when it has.
    bool ask() {
        if (!stopped.load()) {
            const int64_t n = std::min<int64_t>(done.load(std::memory_order_relaxed), total);
            if (!request.progress(int(n * 1000 / std::max<int64_t>(total, 1)), 1000))
                stopped = true;
        }
        return stopped.load();
    }

    fx::Plugin::RenderInfo& request;
    int64_t total = 1;
    std::atomic<int64_t> done{0};
    std::atomic<bool> stopped{false};
};

template <class T>
void renderHighlights(RackFocus& self, fx::Plugin::RenderInfo& request, fx::PixelBuffer& dst,
                      const fx::PixelBuffer& matte, const fx::Rect& rect, const fx::Point& origin,
                      int view) {
    // The highlights are made on the 16-bit scale whatever the picture's depth: at 8 bits the
    // colours, the stamping and the blur would each truncate, and the screen and the boost
    // multiply what they lose. An 8-bit picture's levels are widened as they are read and
    // narrowed once as they are written.
    constexpr int full = 32768;
    BlurFilter::BlurCallbacks callbacks;
    callbacks.request = &request;

    // The half-size matte and picture on the picture's own grid.
    // Each reduction and widening is one pass over the pool that does not poll: the request
    // is asked between them.
    const fx::Rect window = fx::halfWindow(rect, origin);
    fx::PixelBufferPtr a = fx::reduceToHalf(matte, rect, origin, window, &callbacks);
    if (!a) return;
    fx::PixelBufferPtr e = fx::reduceToHalf(dst, rect, origin, window, &callbacks);
    if (!e) return;
    if (sizeof(T) == 1) {
        a = widenTo16(*a, a->bounds, &callbacks);
        if (!a) return;
        e = widenTo16(*e, e->bounds, &callbacks);
        if (!e) return;
    }
    fx::PixelBufferPtr colours(new fx::PixelBuffer(window.width(), window.height(), 4, 2));
    std::vector<int> litBegin(size_t(window.height()), 0), litEnd(size_t(window.height()), 0);
    if (request.isCanceled() ||
        !renderRows(request, fx::Rect{0, 0, window.height(), window.width()},
                    [&](int top, int bottom) {
                        highlightColours<uint16_t>(*a, *e, *colours, litBegin, litEnd, top, bottom);
                    }))
        return;
    a = e = fx::PixelBufferPtr();

    fx::PixelBufferPtr layer(new fx::PixelBuffer(window.width(), window.height(), 4, 2));
    layer->clear();
    if (!self.ensureAperture(request)) return;
    {
        const ApertureRuns& runs = *self.runs;
        const Stamper<uint16_t> stamper(*colours, litBegin, litEnd, runs);
        // Bands of a few dozen rows over the worker pool: each band reads the source rows its
        // aperture rows reach, so small ones would read them over and over, and a few per
        // thread keep the threads busy to the end. The calling thread polls the request every
        // source row it reads, and while it waits for the other threads' last bands; the
        // others stop when it has been asked to.
        const std::thread::id caller = std::this_thread::get_id();
        StampPoll poll(request);
        const int bands = std::min(window.height(), 32);
        auto bandTop = [&](int b) { return int(int64_t(window.height()) * b / bands); };
        poll.total = int64_t(bands) * (runs.height - 1) + window.height();
        fx::forEachItem(
            bands,
            [&](int firstBand, int lastBand) {
                for (int b = firstBand; b < lastBand; ++b)
                    stamper.stampRows(*layer, bandTop(b), bandTop(b + 1), [&](int, int) {
                        poll.done.fetch_add(1, std::memory_order_relaxed);
                        if (std::this_thread::get_id() == caller) poll.ask();
                        return poll.stopped.load();
                    });
            },
            &poll);
        // What was stamped is kept and finished, as the request asked to stop only.
    }
    colours = fx::PixelBufferPtr();

    const double apertureBlur = fx::rangeValue(self, kApertureBlur) * 0.5;
    if (apertureBlur != 0.0) {
        BlurFilter soften(&request);
        soften.setIterations(request.intParam0);
        soften.setRadius(request.scaleX(apertureBlur), request.scaleY(apertureBlur));
        soften.blur(*layer, layer->bounds);
        if (soften.cancelled()) return;
    }

    const double boost = fx::rangeValue(self, kBoost) / 100.0;
    const fx::HalfEnlarger enlarger(*layer, window, origin);
    auto widen = [](T v) -> int64_t {
        return sizeof(T) == 1 ? (int64_t(v) * full + 127) / 255 : std::min<int64_t>(v, full);
    };
    auto narrow = [](int64_t v) { return sizeof(T) == 1 ? T((v * 255 + full / 2) >> 15) : T(v); };
    fx::forEachRowBand(
        rect,
        [&](int top, int bottom) {
            std::vector<float> scratch, k(size_t(rect.width()) * 4);
            for (int y = top; y < bottom; ++y) {
                enlarger.row(y, rect.left, rect.right, scratch, k.data());
                T* d = reinterpret_cast<T*>(dst.scanLine(y)) + size_t(rect.left) * 4;
                const float* p = k.data();
                for (int x = rect.left; x < rect.right; ++x, d += 4, p += 4) {
                    int kc[4];
                    for (int c = 0; c < 4; ++c) kc[c] = fx::clampInt(p[c] + 0.5f, 0, full);
                    if (view == kViewAperture) {
                        d[0] = narrow(kc[0]), d[1] = narrow(kc[1]), d[2] = narrow(kc[2]);
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) {
                        const int64_t v = widen(d[c]);
                        int64_t out = kc[c] + (full - kc[c]) * v / full;
                        if (kc[3] != 0 && boost != 0.0)
                            out = std::min<int64_t>(full, out + fx::saturateInt(kc[c] * boost));
                        d[c] = narrow(out);
                    }
                }
            }
        },
        &callbacks);
}

void RackFocus::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in) || in.rect.isEmpty()) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect rect = in.rect;
    if (&src != &dst && !copyRows(request, dst, src, rect)) return;
    const int view = fx::listIndex(*this, kView);
    if (view == kViewOriginal) return;
    const bool sixteen = dst.bytesPerChannel == 2;
    if (dst.bytesPerChannel != 1 && !sixteen) return;

    Matte matte;
    configureMatte(matte);
    fx::PixelBufferPtr m = matte.render(src, rect, &request);
    const fx::Point origin = fx::patternOrigin(request, reach(request));
    const double density = fx::rangeValue(*this, kDensity) / 100.0;
    if (density != 0.0) {
        const double t = fx::rangeValue(*this, kNoise) / 100.0;
        const double sx = request.proxyScaleX > 0.0f ? request.proxyScaleX : 1.0;
        const double sy = request.proxyScaleY > 0.0f ? request.proxyScaleY : 1.0;
        fx::PixelBufferPtr n(new fx::PixelBuffer(m->width, m->height, 1, m->bytesPerChannel));
        const bool noisy =
            sixteen ? noiseMask<uint16_t>(*n, *m, rect, origin, t, density, sx, sy, request)
                    : noiseMask<uint8_t>(*n, *m, rect, origin, t, density, sx, sy, request);
        if (!noisy) return;
        BlurFilter::BlurCallbacks polled = requestCallbacks(request);
        if (sixteen)
            multiplyMask16(*m, *n, rect, &polled);
        else
            multiplyMask8(*m, *n, rect, &polled);
        if (request.canceled) return;
    }
    if (view == kViewSelection) {
        fx::showGreyView(*m, dst, rect);
        return;
    }

    if (request.isCanceled()) return;
    const double blur = fx::rangeValue(*this, kBlur);
    if (blur != 0.0) {
        // The blur mixes light, not sRGB levels: out-of-focus light spreads as light does.
        fx::PixelBufferPtr linear;
        fx::PixelBuffer* work = &dst;
        if (!sixteen) {
            linear = new fx::PixelBuffer(dst.width, dst.height, 4, 2);
            work = linear.get();
        }
        // The conversions are per pixel: they run in row bands.
        auto rows = [&rect](int top, int bottom) {
            return fx::Rect{top, rect.left, bottom, rect.right};
        };
        if (!renderRows(request, rect, [&](int top, int bottom) {
                converter.toLinear(dst, *work, rows(top, bottom));
            }))
            return;
        BlurFilter filter(&request);
        filter.setIterations(request.intParam0);
        filter.setRadius(request.scaleX(blur), request.scaleY(blur));
        filter.blur(*work, rect);
        if (filter.cancelled()) return;
        // The layer mask stays the source's: the defocus is a look of the picture, not a move
        // of it.
        if (!renderRows(request, rect, [&](int top, int bottom) {
                converter.fromLinear(*work, dst, rows(top, bottom));
                fx::keepLayerMask(src, dst, rows(top, bottom));
            }))
            return;
    }

    if (request.isCanceled()) return;
    if (sixteen)
        renderHighlights<uint16_t>(*this, request, dst, *m, rect, origin, view);
    else
        renderHighlights<uint8_t>(*this, request, dst, *m, rect, origin, view);
}

const char* name() {
    return "Vexo Rack Focus";
}
const char* category() {
    return "Carrowin Vexo v1 Blurs";
}
const char* description() {
    return "Film defocus";
}

}  // namespace

const fx::PluginDescriptor rackFocusDescriptor =
    fx::module::describe<RackFocus>(name, category, description);
