// Vari-Star: a star filter with a chosen number of spokes. A luminance matte, thinned out by a
// Perlin-noise mask, picks the bright spots; each becomes a star stamped from a rasterised star
// polygon into a half-size star mask, which is blurred, enlarged, tinted and screened or added
// over the picture.
//
// The half-size grid is anchored at even picture coordinates (each half cell covers picture
// columns 2i and 2i + 1, rows likewise) and enlarged with fixed taps, so that a band's stars are
// those of the whole picture.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "effectkit/aperture.h"
#include "effectkit/blurFilter.h"
#include "effectkit/levelScale.h"
#include "effectkit/maskView.h"
#include "effectkit/matte.h"
#include "effectkit/module.h"
#include "effectkit/perlinNoise.h"
#include "effectkit/reach.h"
#include "effectkit/renderSource.h"
#include "effectkit/storedValue.h"
#include "effects/modules.h"
#include "fx/blurFilter.h"
#include "fx/blurKernels.h"
#include "fx/rowBands.h"
#include "fx/zPath.h"
#include "fx/zRenderer.h"
#include "fx/zStencil.h"
#include "fx/zTransform.h"

namespace {

enum Record {
    kInput = 0,
    kView = 1,
    kStarGroup = 2,
    kBlend = 3,
    kBrightness = 4,
    kSpokes = 5,
    kSize = 6,
    kAngle = 7,
    kStarBlur = 8,
    kNoise = 9,
    kDensity = 10,
    kColor = 11,
    kStarEnd = 12,
    kMatteGroup = 13,
    kMattePosition = 14,
    kMatteRange = 15,
    kMatteBlur = 16,
    kMatteEnd = 17,
    kRecordCount = 18,
};
enum View { kViewOutput = 0, kViewSelection = 1, kViewStars = 2, kViewOriginal = 3 };
enum Blend { kScreen = 0, kAdd = 1 };
constexpr uint32_t kIntegerSlider = 0x2000;
constexpr uint32_t kAngleSlider = 0x1000;
constexpr uint32_t kModuleMark = 0x4000;

const char* const kViewItems[] = {"Output", "Selection", "Stars", "Original"};
const char* const kBlendItems[] = {"Screen", "Add"};

const PerlinNoise kPerlin;

struct Brush {
    int spokes = 0;
    float inner = 0, outer = 0, angle = 0;
    bool operator==(const Brush&) const = default;
};

class VariStar : public fx::Plugin {
public:
    VariStar() : fx::Plugin(&variStarDescriptor) {
        addFlags(0x18);
        define();
    }
    // A clone has the module's defaults and draws its own brush.
    VariStar(const VariStar& source) : fx::Plugin(source) { define(); }

    bool isActive() const {
        const int view = fx::listIndex(*this, kView);
        if (view == kViewOriginal) return false;
        return view != kViewOutput || fx::rangeValue(*this, kBrightness) != 0;
    }
    void prepare(fx::Plugin::RenderInfo& request) { brush(request); }
    void render(fx::Plugin::RenderInfo& request);
    void expandRect(fx::Plugin::RenderInfo& request, fx::Rect& rect) const {
        reach(request).expand(rect);
    }

    fx::ParamRecord records[kRecordCount];

private:
    void define();
    void configureMatte(Matte& matte) const {
        matte.setPosition(fx::rangeValueF(*this, kMattePosition) / 100.0f);
        matte.setRange(fx::rangeValueF(*this, kMatteRange) / 50.0f);
        matte.setBlur(fx::rangeValueF(*this, kMatteBlur));
        matte.updateCurve();
    }
    Brush brushFor(const fx::Plugin::RenderInfo& request, int& w, int& h) const;
    // The matte, the halving, the stars (stamped at half size, so a star reaches about the
    // brush's full side in picture pixels), their blur at half size, and the enlargement: each
    // step reads around what the one before it wrote.
    fx::Reach reach(const fx::Plugin::RenderInfo& request) const {
        Matte matte;
        configureMatte(matte);
        int w, h;
        brushFor(request, w, h);
        const double blur = fx::rangeValue(*this, kStarBlur) * 0.5;
        const int bx = fx::BlurFilter::margin(request.scaleX(blur), false, request.intParam0);
        const int by = fx::BlurFilter::margin(request.scaleY(blur), false, request.intParam0);
        return fx::Reach().matte(matte, request).pixels(w + 4 + 2 * bx, h + 4 + 2 * by);
    }
    const fx::PixelBufferPtr& brush(const fx::Plugin::RenderInfo& request);

    Brush brushKey_;
    fx::PixelBufferPtr brush_;
};

void VariStar::define() {
    brushKey_ = Brush();
    brush_ = fx::PixelBufferPtr();
    records[kInput].initInput("input", "Input");
    records[kView].initList("view", "View", kViewItems, 4, kViewOutput);
    records[kStarGroup].initGroup("starGroup", "Star", true);
    records[kBlend].initList("blend", "Blend", kBlendItems, 2, kScreen);
    records[kBrightness].initRange("brightness", "Brightness", 0, 800, 200, 1);
    records[kSpokes].initRange("spokes", "Spokes", 2, 12, 4, 1);
    records[kSpokes].addFlags(kIntegerSlider);
    records[kSize].initRange("radius1", "Size", 0, 50, 10, 1);
    records[kAngle].initRange("angle", "Angle", -360, 360, 0, 1);
    records[kAngle].addFlags(kAngleSlider);
    records[kStarBlur].initRange("starBlur", "Blur", 0, 100, 0, 1);
    records[kNoise].initRange("noise", "Noise", 0, 100, 50, 1);
    records[kDensity].initRange("density", "Density", 0, 100, 50, 1);
    records[kColor].initColor("color", "Color", 1.0, 1.0, 1.0);
    records[kStarEnd].initGroupEnd();
    records[kMatteGroup].initGroup("matte", "Selection", true);
    records[kMattePosition].initRange("mattePosition", "Position", 0, 100, 90, 1);
    records[kMattePosition].addFlags(kModuleMark);
    records[kMatteRange].initRange("matteRange", "Range", 0, 100, 15, 1);
    records[kMatteRange].addFlags(kModuleMark);
    records[kMatteBlur].initRange("matteBlur", "Blur", 0, 100, 0, 1);
    records[kMatteEnd].initGroupEnd();
    setParams(records, kRecordCount);
}

Brush VariStar::brushFor(const fx::Plugin::RenderInfo& request, int& w, int& h) const {
    const float H = float(std::max(request.fullHeight, 1));
    Brush b;
    b.spokes = fx::clampInt(fx::rangeValue(*this, kSpokes), 2, 12);
    b.inner = H * 0.001f * 0.5f;
    b.outer = float(fx::rangeValue(*this, kSize) / 100.0) * H * 0.5f;
    if (!(b.inner > 0)) b.inner = 0.01f;
    if (!(b.outer > 0)) b.outer = 0.01f;
    b.angle = fx::rangeValueF(*this, kAngle);
    fx::apertureKernelSize(float(2.0 * (double(b.outer) + b.inner)), float(b.angle), request, &w,
                           &h);
    return b;
}

const fx::PixelBufferPtr& VariStar::brush(const fx::Plugin::RenderInfo& request) {
    int w, h;
    const Brush key = brushFor(request, w, h);
    if (brush_ && key == brushKey_ && brush_->width == w && brush_->height == h) return brush_;
    brushKey_ = key;
    brush_ = new fx::PixelBuffer(w, h, 1, 1);
    brush_->clear();
    ZPath path;
    const float e = 6.2831855f / float(key.spokes), quarter = 1.5707964f;
    for (int i = 0; i < key.spokes; ++i) {
        const float a = float(i) * e - quarter;
        if (i == 0)
            path.moveTo(key.outer * std::cos(a), key.outer * std::sin(a));
        else
            path.lineTo(key.outer * std::cos(a), key.outer * std::sin(a));
        path.lineTo(key.inner * std::cos(a + e / 2), key.inner * std::sin(a + e / 2));
    }
    path.close();
    path.finish();
    ZTransform transform;
    transform.setRotation(key.angle * 3.1415927f / 180.0f);
    transform.setTranslation(float(w) * 0.5f, float(h) * 0.5f);
    ZRaster raster;
    raster.data = brush_->scanLine(0);
    raster.width = w;
    raster.height = h;
    raster.rowBytes = int32_t(brush_->stride);
    ZRenderer renderer;
    renderer.setTarget(raster);
    renderer.maskTarget = true;
    ZColorStencil white(255, 255, 255, 255);
    renderer.render(path, &transform, &white);
    return brush_;
}

template <class T>
T* row(fx::PixelBuffer& b, int y) {
    return reinterpret_cast<T*>(b.scanLine(y));
}

// The noise mask multiplied into the matte over rect, at picture coordinates. False when the
// request asked to stop.
template <class T, int64_t Full>
bool thin(fx::PixelBuffer& m, const fx::Rect& rect, fx::Point origin, double t, double d, double sx,
          double sy, fx::Plugin::RenderInfo& request) {
    return renderRows(request, rect, [&](int top, int bottom) {
        for (int j = top; j < bottom; ++j) {
            T* p = row<T>(m, j);
            const double y = j + origin.y;
            for (int i = rect.left; i < rect.right; ++i) {
                const double x = i + origin.x;
                const double n = kPerlin.noise(t * x / sx / 5, t * y / sy / 5, 0);
                const int64_t v = std::clamp<int64_t>(
                    fx::saturateInt(((n + 0.5) * d + (1 - t)) * double(Full)), 0, Full);
                p[i] = T(std::min<int64_t>(p[i], Full) * v / Full);
            }
        }
    });
}

// Half cells (2 x 2 picture pixels, anchored at even picture coordinates) of the part of m that
// lies in the buffer; cells at the buffer's edge average what they hold. An 8-bit matte may be
// halved into 16-bit cells (Out), its average taken to the 16-bit scale and rounded. Null when
// the request asked to stop.
template <class T, class Out = T>
fx::PixelBufferPtr halve(const fx::PixelBuffer& m, fx::Point origin, fx::Point& cell0,
                         fx::Plugin::RenderInfo& request) {
    static_assert(sizeof(Out) >= sizeof(T));
    constexpr int64_t scale = sizeof(Out) == sizeof(T) ? 1 : 32768;
    constexpr int64_t unit = sizeof(Out) == sizeof(T) ? 1 : 255;
    auto half = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    cell0 = {half(origin.x), half(origin.y)};
    const int w = half(origin.x + m.width - 1) - cell0.x + 1;
    const int h = half(origin.y + m.height - 1) - cell0.y + 1;
    fx::PixelBufferPtr a(new fx::PixelBuffer(w, h, 1, sizeof(Out)));
    const bool done = renderRows(request, fx::Rect{0, 0, h, w}, [&](int top, int bottom) {
        for (int j = top; j < bottom; ++j) {
            Out* out = row<Out>(*a, j);
            for (int i = 0; i < w; ++i) {
                int64_t sum = 0, count = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int x = 2 * (cell0.x + i) + dx - origin.x;
                        const int y = 2 * (cell0.y + j) + dy - origin.y;
                        if (x < 0 || y < 0 || x >= m.width || y >= m.height) continue;
                        sum += reinterpret_cast<const T*>(m.scanLine(y))[x];
                        ++count;
                    }
                const int64_t d = unit * count;
                out[i] = Out(count == 0 ? 0 : scale == 1 ? sum / count : (sum * scale + d / 2) / d);
            }
        }
    });
    return done ? a : fx::PixelBufferPtr();
}

// The stamp weight of each half cell: how far it lies above a third of full scale, on the
// full scale; 0 (no star) at or below it. Also each row's span of lit cells. False when the
// request asked to stop.
template <class T, int64_t Full>
bool stampWeights(const fx::PixelBuffer& a, fx::PixelBuffer& k, std::vector<int>& litBegin,
                  std::vector<int>& litEnd, fx::Plugin::RenderInfo& request) {
    const int64_t floor = Full == 255 ? 85 : 10922, span = Full == 255 ? 170 : 21846;
    return renderRows(request, fx::Rect{0, 0, a.height, a.width}, [&](int top, int bottom) {
        for (int r = top; r < bottom; ++r) {
            const T* in = reinterpret_cast<const T*>(a.scanLine(r));
            T* out = row<T>(k, r);
            int first = a.width, last = 0;
            for (int x = 0; x < a.width; ++x) {
                const int64_t v = std::min<int64_t>(in[x], Full);
                out[x] = v <= floor ? T(0) : T((v - floor) * Full / span);
                if (out[x] != 0) first = std::min(first, x), last = x + 1;
            }
            litBegin[size_t(r)] = first;
            litEnd[size_t(r)] = last;
        }
    });
}

// The brush as the stamping reads it, row by row: the runs of fully covered pixels, whose stamp
// is the cell's own weight, and the partly covered pixels, each with its weight at the depth
// (b at 8 bits, trunc(b x 128.5 + 0.5) at 16: a full pixel weighs the whole scale either way).
// Offsets are from the brush's centre.
struct BrushRows {
    struct Run {
        int begin, end;  // offsets [begin, end)
        int level;       // the largest power of two within the run's width, as an exponent
    };
    struct Tap {
        int dx;
        uint32_t weight;
    };
    int width = 0, height = 0;
    int levels = 1;  // sparse-table levels the runs need
    std::vector<std::vector<Run>> runs;
    std::vector<std::vector<Tap>> taps;

    BrushRows(const fx::PixelBuffer& brush, bool sixteen)
        : width(brush.width),
          height(brush.height),
          runs(size_t(brush.height)),
          taps(size_t(brush.height)) {
        const int cx = brush.width / 2;
        for (int by = 0; by < brush.height; ++by) {
            const uint8_t* b = brush.scanLine(by);
            int start = -1;
            for (int bx = 0; bx <= brush.width; ++bx) {
                const bool full = bx < brush.width && b[bx] == 255;
                if (full && start < 0) start = bx;
                if (!full && start >= 0) {
                    int level = 0;
                    while ((2 << level) <= bx - start) ++level;
                    runs[size_t(by)].push_back(Run{start - cx, bx - cx, level});
                    levels = std::max(levels, level + 1);
                    start = -1;
                }
                if (bx < brush.width && b[bx] != 0 && !full)
                    taps[size_t(by)].push_back(
                        Tap{bx - cx, sixteen ? uint32_t(b[bx] * 128.5 + 0.5) : uint32_t(b[bx])});
            }
        }
    }
};

// The stamping's inner loops, built for any x86-64 processor and for processors with AVX2, chosen
// at run time: the baseline has no unsigned 16- and 32-bit maxima and no 32-bit products in its
// vectors, which the 16-bit stamping is made of. Integer arithmetic: both give the same results.
template <class P, class T>
struct StampLoops {
    // out[x] = max(out[x], w * in[x])
    void (*taps)(P* out, const T* in, int n, P w);
    // out[x] = max(out[x], max(a[x], b[x]) * full)
    void (*runs)(P* out, const T* a, const T* b, int n, P full);
    // here[i] = max(below[i], below[i + shift])
    void (*levels)(T* here, const T* below, size_t n, size_t shift);
};

#define VX_STAMP_LOOPS(attributes, suffix)                                                        \
    template <class P, class T>                                                                   \
    attributes void stampTaps##suffix(P* out, const T* in, int n, P w) {                          \
        for (int x = 0; x < n; ++x) out[x] = std::max(out[x], P(w * in[x]));                      \
    }                                                                                             \
    template <class P, class T>                                                                   \
    attributes void stampRuns##suffix(P* out, const T* a, const T* b, int n, P full) {            \
        for (int x = 0; x < n; ++x) out[x] = std::max(out[x], P(P(std::max(a[x], b[x])) * full)); \
    }                                                                                             \
    template <class P, class T>                                                                   \
    attributes void stampLevels##suffix(T* here, const T* below, size_t n, size_t shift) {        \
        for (size_t i = 0; i < n; ++i) here[i] = std::max(below[i], below[i + shift]);            \
    }
VX_STAMP_LOOPS(, Portable)
VX_STAMP_LOOPS(__attribute__((target("avx2"))), Wide)
#undef VX_STAMP_LOOPS

template <class P, class T>
const StampLoops<P, T>& stampLoops() {
    static const StampLoops<P, T> portable{stampTapsPortable<P, T>, stampRunsPortable<P, T>,
                                           stampLevelsPortable<P, T>};
    static const StampLoops<P, T> wide{stampTapsWide<P, T>, stampRunsWide<P, T>,
                                       stampLevelsWide<P, T>};
    return fx::blurkernels::widePreferred() ? wide : portable;
}

// Stamps the brush at every lit half cell: each cell of the mask keeps the brightest stamp that
// covers it, weight x brush / full scale, rounded down. Since rounding down keeps the order,
// the largest product is kept and divided once. Rows of the mask are gathered in bands, each
// from the cells whose stamps reach it, so a band's result does not depend on who does it or in
// which order. A full run of the brush stamps the largest weight under it: two reads of a
// sparse table of power-of-two maxima of the source row.
template <class T, int64_t Full>
class StarStamper {
public:
    using Product = std::conditional_t<Full == 255, uint16_t, uint32_t>;

    StarStamper(const fx::PixelBuffer& weights, const std::vector<int>& litBegin,
                const std::vector<int>& litEnd, const BrushRows& brush)
        : k_(weights),
          litBegin_(litBegin),
          litEnd_(litEnd),
          brush_(brush),
          pad_(brush.width),
          loops_(stampLoops<Product, T>()) {}

    // The source rows that reach mask rows [top, bottom).
    int firstSource(int top) const {
        return std::max(0, top - (brush_.height - 1 - brush_.height / 2));
    }
    int lastSource(int bottom) const {
        return std::min(k_.height - 1, bottom - 1 + brush_.height / 2);
    }

    // Mask rows [top, bottom); polls stop(sourceRowsDone) after each source row and returns
    // false once it says to stop.
    template <class Stop>
    bool stampRows(fx::PixelBuffer& mask, int top, int bottom, Stop stop) const {
        const int width = mask.width, cy = brush_.height / 2;
        const size_t length = size_t(width) + 2 * size_t(pad_);
        std::vector<T> table(length * size_t(brush_.levels), T(0));
        std::vector<Product> best(size_t(width) * size_t(bottom - top), Product(0));
        const int first = firstSource(top), last = lastSource(bottom);
        for (int ys = first; ys <= last; ++ys) {
            if (stop()) return false;
            const int lo = litBegin_[size_t(ys)], hi = litEnd_[size_t(ys)];
            if (lo >= hi) continue;
            const T* source = reinterpret_cast<const T*>(k_.scanLine(ys));
            build(source, lo, hi, table, length);
            const int byBegin = std::max(0, top - ys + cy);
            const int byEnd = std::min(brush_.height, bottom - ys + cy);
            for (int by = byBegin; by < byEnd; ++by) {
                Product* out = best.data() + size_t(ys - cy + by - top) * size_t(width);
                for (const BrushRows::Run& run : brush_.runs[size_t(by)])
                    stampRun(run, table, length, lo, hi, width, out);
                for (const BrushRows::Tap& tap : brush_.taps[size_t(by)]) {
                    // Mask column x takes source column x - dx, among the lit ones.
                    const int xBegin = std::max(0, lo + tap.dx);
                    const int xEnd = std::min(width, hi + tap.dx);
                    if (xEnd > xBegin)
                        loops_.taps(out + xBegin, source + (xBegin - tap.dx), xEnd - xBegin,
                                    Product(tap.weight));
                }
            }
            clear(lo, hi, table, length);
        }
        for (int y = top; y < bottom; ++y) {
            const Product* p = best.data() + size_t(y - top) * size_t(width);
            T* out = row<T>(mask, y);
            for (int x = 0; x < width; ++x) out[x] = T(p[x] / Product(Full == 255 ? 255 : 32768));
        }
        return true;
    }

private:
    // Level l of the table holds, at padded column x, the largest weight of columns
    // x .. x + 2^l - 1. Only the entries that see the lit span [lo, hi) are written; the rest
    // of the table is 0 and stays so, as `clear` puts back what `build` wrote.
    void build(const T* source, int lo, int hi, std::vector<T>& table, size_t length) const {
        std::memcpy(table.data() + size_t(pad_ + lo), source + lo, size_t(hi - lo) * sizeof(T));
        for (int l = 1; l < brush_.levels; ++l) {
            const T* below = table.data() + size_t(l - 1) * length;
            T* here = table.data() + size_t(l) * length;
            const size_t shift = size_t(1) << (l - 1);
            const auto [begin, end] = written(l, lo, hi, length);
            if (end > begin) loops_.levels(here + begin, below + begin, end - begin, shift);
        }
    }
    void clear(int lo, int hi, std::vector<T>& table, size_t length) const {
        for (int l = 0; l < brush_.levels; ++l) {
            const auto [begin, end] = written(l, lo, hi, length);
            T* here = table.data() + size_t(l) * length;
            std::fill(here + begin, here + end, T(0));
        }
    }
    // The entries of level l that see a lit column: from 2^l - 1 before lo to hi.
    std::pair<size_t, size_t> written(int l, int lo, int hi, size_t length) const {
        if (l == 0) return {size_t(pad_ + lo), size_t(pad_ + hi)};
        const size_t shift = size_t(1) << (l - 1);
        const size_t begin = size_t(std::max<int64_t>(0, int64_t(pad_) + lo - (int64_t(1) << l)));
        return {begin, std::min(length - shift, size_t(pad_ + hi))};
    }

    // A full run: mask column x takes the largest weight of source columns x - end + 1 .. x -
    // begin, which is a lit one only for x in [lo + begin, hi + end - 1).
    void stampRun(const BrushRows::Run& run, const std::vector<T>& table, size_t length, int lo,
                  int hi, int width, Product* out) const {
        const int xBegin = std::max(0, lo + run.begin);
        const int xEnd = std::min(width, hi + run.end - 1);
        const T* level = table.data() + size_t(run.level) * length;
        const int w = run.end - run.begin;
        const T* a = level + (pad_ - run.end + 1);
        const T* b = a + (w - (1 << run.level));
        constexpr Product full = Full == 255 ? 255 : 32768;
        if (xEnd > xBegin) loops_.runs(out + xBegin, a + xBegin, b + xBegin, xEnd - xBegin, full);
    }

    const fx::PixelBuffer& k_;
    const std::vector<int>& litBegin_;
    const std::vector<int>& litEnd_;
    const BrushRows& brush_;
    int pad_;
    const StampLoops<Product, T>& loops_;
};

// The stamping's progress, counted in source rows read by all threads, and its stop: polled
// on the calling thread after each source row it reads and while it waits for the others.
class StampProgress final : public fx::BlurFilter::Callbacks {
public:
    StampProgress(fx::Plugin::RenderInfo& request, int64_t total)
        : request_(request), total_(std::max<int64_t>(total, 1)) {}
    // Counts a source row read; on the calling thread, also asks the request. True to stop.
    bool rowDone() {
        done_.fetch_add(1, std::memory_order_relaxed);
        if (std::this_thread::get_id() == caller_) poll();
        return stopped_.load();
    }
    bool progress(int, int) override {
        poll();
        return stopped_.load();
    }
    bool stopped() const { return stopped_.load(); }

private:
    void poll() {
        const int64_t n = done_.load(std::memory_order_relaxed);
        if (!stopped_.load() && !request_.progress(int(std::min(n, total_) * 1000 / total_), 1000))
            stopped_ = true;
    }
    fx::Plugin::RenderInfo& request_;
    const int64_t total_;
    const std::thread::id caller_ = std::this_thread::get_id();
    std::atomic<int64_t> done_{0};
    std::atomic<bool> stopped_{false};
};

// Every cell above a third of full scale stamps the brush, weighted by how far above it lies;
// the mask keeps the brightest stamp. The mask's rows are gathered in bands over the worker
// pool; the calling thread polls the request after each source row it reads and while it waits
// for the other threads' bands. Returns false when the request asked to stop.
template <class T, int64_t Full>
bool stamp(const fx::PixelBuffer& a, fx::PixelBuffer& s, const fx::PixelBuffer& brush,
           fx::Plugin::RenderInfo& request) {
    fx::PixelBufferPtr weights(new fx::PixelBuffer(a.width, a.height, 1, a.bytesPerChannel));
    std::vector<int> litBegin(size_t(a.height)), litEnd(size_t(a.height));
    if (!stampWeights<T, Full>(a, *weights, litBegin, litEnd, request)) return false;
    const BrushRows rows(brush, Full != 255);
    const StarStamper<T, Full> stamper(*weights, litBegin, litEnd, rows);
    // Bands of a few dozen rows: each reads the source rows its brush rows reach, so small ones
    // would read them over and over, and a few per thread keep the threads busy to the end.
    const int bands = std::min(s.height, 32);
    auto bandTop = [&](int b) { return int(int64_t(s.height) * b / bands); };
    int64_t total = 0;
    for (int b = 0; b < bands; ++b)
        total += stamper.lastSource(bandTop(b + 1)) - stamper.firstSource(bandTop(b)) + 1;
    StampProgress progress(request, total);
    const bool stopped = fx::forEachItem(
        bands,
        [&](int firstBand, int lastBand) {
            for (int b = firstBand; b < lastBand; ++b)
                stamper.stampRows(s, bandTop(b), bandTop(b + 1),
                                  [&] { return progress.rowDone(); });
        },
        &progress);
    return !stopped && !progress.stopped();
}

// The half-size mask enlarged over the buffer with fixed taps: picture pixel 2i takes 1/4 of
// cell i - 1 and 3/4 of cell i, pixel 2i + 1 3/4 of cell i and 1/4 of cell i + 1; cells beyond
// the half buffer repeat its edge. Null when the request asked to stop.
template <class T>
fx::PixelBufferPtr enlarge(const fx::PixelBuffer& s, int width, int height, fx::Point origin,
                           fx::Point cell0, fx::Plugin::RenderInfo& request) {
    fx::PixelBufferPtr t(new fx::PixelBuffer(width, height, 1, s.bytesPerChannel));
    auto taps = [](int p, int first, int count, int& a, int& b, int& wa) {
        const int i = p >= 0 ? p / 2 : -((1 - p) / 2);
        if (p - 2 * i == 0)
            a = i - 1, b = i, wa = 1;
        else
            a = i, b = i + 1, wa = 3;
        a = std::clamp(a - first, 0, count - 1);
        b = std::clamp(b - first, 0, count - 1);
    };
    const size_t columns = size_t(width);
    std::vector<int> xa(columns), xb(columns), xw(columns);
    for (int x = 0; x < width; ++x) taps(x + origin.x, cell0.x, s.width, xa[x], xb[x], xw[x]);
    const bool done = renderRows(request, fx::Rect{0, 0, height, width}, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            int ya, yb, yw;
            taps(y + origin.y, cell0.y, s.height, ya, yb, yw);
            const T* ra = reinterpret_cast<const T*>(s.scanLine(ya));
            const T* rb = reinterpret_cast<const T*>(s.scanLine(yb));
            T* out = row<T>(*t, y);
            for (int x = 0; x < width; ++x) {
                const int64_t top4 = int64_t(ra[xa[x]]) * xw[x] + int64_t(ra[xb[x]]) * (4 - xw[x]);
                const int64_t bot4 = int64_t(rb[xa[x]]) * xw[x] + int64_t(rb[xb[x]]) * (4 - xw[x]);
                out[x] = T((top4 * yw + bot4 * (4 - yw) + 8) / 16);
            }
        }
    });
    return done ? t : fx::PixelBufferPtr();
}

// The stars of the 16-bit mask t, premultiplied into the picture's colours, tinted and screened
// or added on the 16-bit scale: an 8-bit picture's levels (T) are widened as they are read and
// narrowed once as they are written.
template <class T>
void blendStars(fx::PixelBuffer& dst, const fx::PixelBuffer& t, const fx::Rect& rect, int blend,
                const double colour[3], double b, fx::Plugin::RenderInfo& request) {
    constexpr int64_t Full = 32768;
    const double tint[3] = {colour[2], colour[1], colour[0]};  // blue, green, red
    const int64_t n0 = fx::saturateInt(b * double(Full));
    renderRows(request, rect, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* p = row<T>(dst, y) + 4 * rect.left;
            const uint16_t* m = reinterpret_cast<const uint16_t*>(t.scanLine(y)) + rect.left;
            for (int x = rect.left; x < rect.right; ++x, p += 4, ++m) {
                const int64_t alpha = std::min<int64_t>(*m, Full);
                if (alpha == 0) continue;
                for (int c = 0; c < 3; ++c) {
                    int64_t v = sizeof(T) == 1 ? (int64_t(p[c]) * Full + 127) / 255
                                               : std::min<int64_t>(p[c], Full);
                    const int64_t e = alpha == Full ? v : v * alpha / Full;
                    const int64_t l = fx::saturateInt(double(e) * tint[c] * b);
                    if (blend == kAdd) {
                        v = std::min<int64_t>(v + l, Full);
                    } else {
                        int64_t n = n0;
                        const int64_t pass = Full + 1;
                        for (; n > Full; n -= pass)
                            v = std::clamp<int64_t>(v + l - v * l / Full, 0, Full);
                        if (n > 0) {
                            const int64_t part = l * n / Full;
                            v = std::clamp<int64_t>(v + part - v * part / Full, 0, Full);
                        }
                    }
                    p[c] = sizeof(T) == 1 ? T((v * 255 + Full / 2) >> 15) : T(v);
                }
            }
        }
    });
}

void VariStar::render(fx::Plugin::RenderInfo& request) {
    RenderSource in;
    if (!renderSource(*this, kInput, request, in)) return;
    fx::PixelBuffer& dst = *in.destination;
    const fx::PixelBuffer& src = *in.source;
    const fx::Rect r = in.rect;
    if (!copyRows(request, dst, src, r)) return;
    const int view = fx::listIndex(*this, kView);
    const double b = fx::rangeValue(*this, kBrightness) / 100.0;
    const bool eight = dst.bytesPerChannel == 1;
    if (view == kViewOriginal || (!eight && dst.bytesPerChannel != 2)) return;
    if (view == kViewOutput && !(b > 0)) return;
    Matte matte;
    configureMatte(matte);
    const fx::PixelBufferPtr m = matte.render(src, r, &request);
    if (!m) return;
    m->clearOutside(r);  // the halving reads around the rectangle
    const fx::Point origin = fx::patternOrigin(request, reach(request));
    const double d = fx::rangeValue(*this, kDensity) / 100.0;
    if (d != 0) {
        const double t = fx::rangeValue(*this, kNoise) / 100.0;
        const double sx = request.proxyScaleX > 0 ? request.proxyScaleX : 1.0;
        const double sy = request.proxyScaleY > 0 ? request.proxyScaleY : 1.0;
        const bool thinned = eight ? thin<uint8_t, 255>(*m, r, origin, t, d, sx, sy, request)
                                   : thin<uint16_t, 32768>(*m, r, origin, t, d, sx, sy, request);
        if (!thinned) return;
    }
    if (view == kViewSelection) {
        renderSlabs(request, r, [&](const fx::Rect& slab) { fx::showGreyView(*m, dst, slab); });
        return;
    }
    // An 8-bit picture's stars are made at 16-bit precision from its matte on: the half cells,
    // the stamping, the blur and the enlargement would each truncate at 8 bits, and the
    // brightness multiplies what they lose.
    fx::Point cell0;
    const fx::PixelBufferPtr a = eight ? halve<uint8_t, uint16_t>(*m, origin, cell0, request)
                                       : halve<uint16_t>(*m, origin, cell0, request);
    if (!a) return;
    const fx::PixelBufferPtr s(new fx::PixelBuffer(a->width, a->height, 1, 2));
    s->clear();
    const fx::PixelBufferPtr& star = brush(request);
    if (!stamp<uint16_t, 32768>(*a, *s, *star, request)) return;
    const double blur = fx::rangeValue(*this, kStarBlur) * 0.5;
    if (blur != 0) {
        BlurFilter filter(&request);
        filter.setIterations(request.intParam0);
        filter.setRadius(request.scaleX(blur), request.scaleY(blur));
        filter.blur(*s, s->bounds);
        if (filter.cancelled()) return;
    }
    const fx::PixelBufferPtr t =
        enlarge<uint16_t>(*s, dst.width, dst.height, origin, cell0, request);
    if (!t) return;
    if (view == kViewStars) {
        if (eight) {
            const fx::PixelBufferPtr levels(new fx::PixelBuffer(t->width, t->height, 1, 1));
            renderSlabs(request, r, [&](const fx::Rect& slab) {
                narrowTo8(*t, *levels, slab);
                fx::showGreyView(*levels, dst, slab);
            });
        } else {
            renderSlabs(request, r, [&](const fx::Rect& slab) { fx::showGreyView(*t, dst, slab); });
        }
        return;
    }
    if (request.isCanceled()) return;
    double colour[3];
    fx::unitColor(*this, kColor, colour);
    const int blend = fx::listIndex(*this, kBlend);
    if (eight)
        blendStars<uint8_t>(dst, *t, r, blend, colour, b, request);
    else
        blendStars<uint16_t>(dst, *t, r, blend, colour, b, request);
}

const char* name() {
    return "Vexo Vari-Star";
}
const char* category() {
    return "Carrowin Vexo v1 Light";
}
const char* description() {
    return "Stars";
}

}  // namespace

const fx::PluginDescriptor variStarDescriptor =
    fx::module::describe<VariStar>(name, category, description);
