/*
 * Renders the observed layer's effect over the viewer's visible region and composes it with the
 * input's unfiltered picture. image() returns either the plain picture or filtered(), and in split
 * mode copies plain pixels over the sash part. filtered() keeps one result per region and size,
 * lowers previewScale after a slow render while editing, falls back to the plain picture when
 * rendering yields nothing or throws, and restores the input outside its filter area.
 * renderScaled() widens the region by the effect's margins, snaps them to the zoom grid, renders
 * at a lower scale above the budget, and renders into a copy of the input's pixels.
 */
#include "ui/effectSource.h"

#include <QElapsedTimer>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "fx/rowBands.h"
#include "pellux/globals.h"
#include "pellux/inputParameter.h"
#include "pellux/layer.h"
#include "pellux/layerObserver.h"
#include "pellux/proxy.h"
#include "pellux/statusMgr.h"
#include "pellux/uiMgr.h"

namespace {

// Rounds halves upward: 2.5 gives 3 and -2.5 gives -2, whereas std::lround would give -3.
int roundInt(double v) {
    return int(std::floor(v + 0.5));
}

// The busy cursor for the length of a scope, restored however the scope ends.
class BusyCursor {
public:
    // Without a gui application nothing is set, and the destructor makes the same check before
    // restoring.
    BusyCursor() {
        if (qGuiApp) QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    }
    ~BusyCursor() {
        if (qGuiApp) QGuiApplication::restoreOverrideCursor();
    }
    // Not copyable, since a copy would restore the override cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A 4-channel, 8-bit view of the image's pixels (blue, green, red, fourth byte in memory).
fx::PixelBufferPtr wrap(QImage& image) {
    // Hands the buffer the image's width, height, four channels, row stride and pixel pointer;
    // bits() detaches the image first if its data is shared.
    return fx::PixelBufferPtr(new fx::PixelBuffer(image.width(), image.height(), 4, 1,
                                                  image.bytesPerLine(), image.bits()));
}

// The input's picture as the effects take it: its own pixels, 4 bytes each.
QImage detachedCopy(const QImage& image) {
    // A null input gives a null image, which callers treat as no picture.
    if (image.isNull()) return {};
    // copy() gives the 32-bit formats pixels of their own; any other format is converted to
    // ARGB32, which also yields a new image.
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return image.copy();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The first display pixel, along one axis, whose centre lies at or beyond a source edge, for a
// display of `shown` pixels over `length` source pixels from `start`.
int displayEdge(int edge, int start, int length, int shown) {
    // A zero or negative source length gives 0 instead of dividing by zero.
    if (length <= 0) return 0;
    // Worked example: edge 50, start 0, length 100 shown at 200 gives 50 x 2 - 0.5 = 99.5, ceiling
    // 100; display pixel 100 is centred at source 50.25, pixel 99 at 49.75. The result is clamped
    // to 0..shown.
    const double at = double(edge - start) * shown / length - 0.5;
    return int(std::clamp(std::ceil(at), 0.0, double(shown)));
}

}  // namespace

void makeOpaque(QImage& image) {
    if (image.isNull()) return;
    // Other depths are converted to RGB32, which Qt stores with a full fourth byte, so no pass
    // over the pixels is needed.
    if (image.depth() != 32) {
        image = image.convertToFormat(QImage::Format_RGB32);
        return;
    }
    // bits() detaches a shared image, so the loop below writes only this image's pixels.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    // The lambda captures the pointer, stride and width by value, and each call writes only the
    // rows from top to bottom that it is handed.
    fx::forEachRowBand(fx::Rect{0, 0, image.height(), width}, [=](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
            for (int x = 0; x < width; ++x) row[x] |= 0xff000000u;
        }
    });
    if (image.format() != QImage::Format_RGB32) image.reinterpretAsFormat(QImage::Format_RGB32);
}

// ---- EffectRenderInfo ----

EffectRenderInfo::EffectRenderInfo(float renderScale, ImageSource* source)
    : source_(source), fullSize_(source ? source->size() : QSize()) {
    scale = renderScale;
    mode = 2;
    // Each side is rounded on its own: a 1001 x 600 picture at 0.5 gives 501 x 300.
    scaledSize_ = QSize(roundInt(fullSize_.width() * double(renderScale)),
                        roundInt(fullSize_.height() * double(renderScale)));
}

QSize EffectRenderInfo::sourceSize() {
    return scaledSize_;
}

fx::Rect EffectRenderInfo::tileSourceRect(const fx::Point& point, float scale,
                                          const QSize& source) {
    // The point is in scaled coordinates; dividing by the scale brings it back to source pixels,
    // truncated.
    const int x = int(point.x / scale);
    const int y = int(point.y / scale);
    // A source smaller than 512 pixels on a side gives a tile as small as the source.
    const int w = std::min(tileWidth, source.width());
    const int h = std::min(tileHeight, source.height());
    // The window is centred on the point and pushed back inside the source: with a source 2000
    // wide and x 1900, left is 1900 - 256 = 1644, clamped to 2000 - 512 = 1488.
    const int left = std::clamp(x - tileWidth / 2, 0, source.width() - w);
    const int top = std::clamp(y - tileHeight / 2, 0, source.height() - h);
    // fx::Rect takes top, left, bottom, right, the last two exclusive.
    return fx::Rect{top, left, top + h, left + w};
}

fx::PixelBuffer* EffectRenderInfo::sourceTile(const fx::Point& point, fx::Rect& out) {
    // A missing source, a non-positive scale or a point outside the scaled picture gets no tile.
    if (!source_ || scale <= 0.0f || point.x < 0 || point.y < 0 ||
        point.x >= scaledSize_.width() || point.y >= scaledSize_.height())
        return nullptr;
    // The last tile is reused while the effect asks for points inside it, so neighbouring requests
    // read the source once.
    if (tile_ && tileRect_.contains(point)) {
        out = tileRect_;
        return tile_.get();
    }
    // A window around the point, not a band of whole rows: a wide panorama at a high zoom
    // would make every tile hundreds of megabytes.
    const fx::Rect src = tileSourceRect(point, scale, fullSize_);
    // Each edge of the source window is mapped to scaled coordinates by rounding: at scale 0.5
    // columns 1488 to 2000 become 744 to 1000.
    const int top = roundInt(scale * double(src.top));
    const int left = roundInt(scale * double(src.left));
    fx::Rect rect{top, left, top + roundInt(scale * double(src.height())),
                  left + roundInt(scale * double(src.width()))};
    if (rect.width() <= 0 || rect.height() <= 0 || !rect.contains(point)) {
        // A window too small to hold the point at this scale: take one pixel around it.
        rect = fx::Rect{point.y, point.x, point.y + 1, point.x + 1};
    }
    fx::PixelBufferPtr tile(new fx::PixelBuffer(rect.width(), rect.height(), 4, 1));
    // A failed read returns null and keeps the previous tile and its rect.
    if (!source_->read(tile.get(), src, scale)) return nullptr;
    // tile_ holds the buffer, so the pointer handed out stays valid until a later tile replaces
    // it.
    tile_ = tile;
    tileRect_ = rect;
    out = tileRect_;
    return tile_.get();
}

// ---- EffectSource ----

EffectSource::EffectSource(QObject* parent) : ImageSource(parent) {
    // The second input comes from Globals, when that instance exists; setSecondInput can replace
    // it later.
    if (Globals* globals = Globals::instance()) secondInput_ = globals->secondSource();
}

EffectSource::~EffectSource() = default;

QSize EffectSource::size() const {
    return input_ ? input_->size() : QSize();
}

QString EffectSource::name() const {
    return input_ ? input_->name() : QString();
}

bool EffectSource::isValid() const {
    return input_ && input_->isValid();
}

void EffectSource::setObserver(const LayerObserverPtr& observer) {
    observer_ = observer;
}

EffectPtr EffectSource::effect() const {
    if (!observer_ || !observer_->layer()) return EffectPtr();
    return observer_->layer()->effect();
}

void EffectSource::refresh() {
    // Only the filtered picture is dropped; plain_ stays, since the input's picture is kept until
    // setInput clears it.
    cached_ = QImage();
    cachedRegion_ = fx::Rect{};
    emit changed();
}

void EffectSource::setSashPosition(float position) {
    // An unchanged position emits nothing, so the viewer does not recompose for it.
    if (position == sashPosition_) return;
    sashPosition_ = position;
    emit changed();
}

QRect EffectSource::sashRect(const QSize& s) const {
    // Horizontal orientation splits by width: position 0.5 on a display 400 wide covers columns 0
    // to 199, and position 0 gives an empty rect whose right edge is -1.
    if (sashOrientation == Qt::Horizontal)
        return QRect(QPoint(0, 0),
                     QPoint(roundInt(double(sashPosition_) * s.width()) - 1, s.height() - 1));
    return QRect(QPoint(0, 0),
                 QPoint(s.width() - 1, roundInt(double(sashPosition_) * s.height()) - 1));
}

QImage EffectSource::unfilteredImage(const fx::Rect& region, const QSize& size, float zoom) {
    if (!input_) return {};
    // The plain picture is keyed by size and region only.
    if (!plain_.isNull() && plain_.size() == size && plainRegion_ == region) return plain_;
    QImage image = input_->image(region, size, zoom);
    // A copy of our own: the input's picture is the host source's cached one.
    image = detachedCopy(image);
    // Made opaque after the copy, so the input's own pixels keep their fourth byte.
    makeOpaque(image);
    plain_ = image;
    plainRegion_ = region;
    return image;
}

QImage EffectSource::image(const fx::Rect& region, const QSize& size, float zoom) {
    if (!input_) return {};
    const EffectPtr eff = effect();
    // With no effect, or with showUnfiltered set, the plain picture is returned and the filtered
    // cache is left as it is.
    if (!eff || showUnfiltered) return unfilteredImage(region, size, zoom);

    QImage result = filtered(eff, region, size, zoom);
    if (result.isNull()) return result;
    if (compareMode == CompareSplit) {
        // A copy of its own, so the overwrite does not reach cached_, which must stay wholly
        // filtered for the next sash move.
        result = result.copy();
        const QImage plain = unfilteredImage(region, size, zoom);
        // Clipped to the display, so a sash position beyond the ends cannot reach past the
        // picture.
        const QRect sash = sashRect(size).intersected(QRect(QPoint(0, 0), size));
        // Nothing is composed when the plain picture is missing or differs in size or depth.
        if (!plain.isNull() && plain.size() == result.size() && plain.depth() == 32 &&
            !sash.isEmpty()) {
            uchar* bits = result.bits();
            const qsizetype stride = result.bytesPerLine();
            // QRect's bottom and right are inclusive, hence the +1 for the exclusive fx::Rect.
            const fx::Rect rows{sash.top(), sash.left(), sash.bottom() + 1, sash.right() + 1};
            fx::forEachRowBand(rows, [&plain, bits, stride, rows](int top, int bottom) {
                for (int y = top; y < bottom; ++y) {
                    const auto* from = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
                    auto* to = reinterpret_cast<QRgb*>(bits + y * stride);
                    // The plain pixel is forced opaque again as it is copied over.
                    for (int x = rows.left; x < rows.right; ++x) to[x] = from[x] | 0xff000000u;
                }
            });
        }
    }
    return result;
}

QImage EffectSource::filtered(const EffectPtr& eff, const fx::Rect& region, const QSize& size,
                              float zoom) {
    // The key is the region and size only, not the effect's settings, so refresh() has to drop the
    // cache before a changed effect is rendered again.
    if (!cached_.isNull() && cached_.size() == size && cachedRegion_ == region) return cached_;
    // The region is recorded before rendering, so a failed render caches the fallback picture
    // under it.
    cachedRegion_ = region;
    // previewScale shrinks the render: at 0.5 an 800 x 600 display renders at 400 x 300 and is
    // scaled back up below; each side is at least 1.
    const QSize renderSize(std::max(1, roundInt(size.width() * double(previewScale))),
                           std::max(1, roundInt(size.height() * double(previewScale))));
    QImage result;
    try {
        QElapsedTimer timer;
        timer.start();
        result = renderPreview(eff, region, renderSize, zoom * previewScale);
        const qint64 ms = timer.elapsed();
        const UiMgr* ui = UiMgr::instance();
        // Only while editing does a render slower than 150 ms set the scale for the following
        // renders: 300 ms gives 0.5, 600 ms gives 0.25, and 200 ms gives 0.75, clamped to 0.5.
        if (ui && ui->isEditing() && ms > 150)
            previewScale = std::clamp(150.0f / float(ms), 0.25f, 0.5f);
        // Scaled back up to the display size with nearest-neighbour sampling.
        if (!result.isNull() && result.size() != size)
            result = result.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } catch (const std::bad_alloc&) {
        // Each failure leaves a null result, reported through StatusMgr, so the fallback below
        // takes over.
        result = QImage();
        if (StatusMgr* status = StatusMgr::instance())
            status->message(tr("Not enough memory to preview the effect; showing the original."),
                            5000);
    } catch (const std::exception& e) {
        result = QImage();
        if (StatusMgr* status = StatusMgr::instance())
            status->message(
                tr("The preview failed (%1); showing the original.").arg(QString::fromUtf8(e.what())),
                5000);
    } catch (...) {
        result = QImage();
        if (StatusMgr* status = StatusMgr::instance())
            status->message(tr("The preview failed; showing the original."), 5000);
    }
    if (result.isNull()) {
        // The unfiltered picture stands in until the next change renders again.
        try {
            // A failure reading the unfiltered picture leaves a null image instead of escaping
            // this method.
            result = unfilteredImage(region, size, zoom);
        } catch (const std::exception&) {
            result = QImage();
        }
    }
    makeOpaque(result);
    keepOutsideFilterArea(result, region, zoom);
    // A null result is cached too; since the cache test needs a non-null image, the next call
    // renders again.
    cached_ = result;
    return cached_;
}

void EffectSource::keepOutsideFilterArea(QImage& shown, const fx::Rect& region, float zoom) {
    // Only 32-bit pictures are patched, since the rows are handled as QRgb values.
    if (!input_ || shown.isNull() || region.isEmpty() || shown.depth() != 32) return;
    const QSize whole = input_->size();
    const fx::Rect area = input_->filterArea();
    // A filter area covering the whole input leaves the render as it is.
    if (area.left <= 0 && area.top <= 0 && area.right >= whole.width() &&
        area.bottom >= whole.height())
        return;
    // The part of the display whose pixels the final render writes; the rest shows the input.
    const QSize size = shown.size();
    // The area's edges become display columns and rows: with region 0 to 100 shown 200 wide, an
    // area starting at 50 starts at display column 100.
    const int left = displayEdge(area.left, region.left, region.width(), size.width());
    const int right = displayEdge(area.right, region.left, region.width(), size.width());
    const int top = displayEdge(area.top, region.top, region.height(), size.height());
    const int bottom = displayEdge(area.bottom, region.top, region.height(), size.height());
    // An empty area, or one that misses the view, leaves nothing filtered, so the whole display is
    // the plain picture.
    if (area.isEmpty() || left >= right || top >= bottom) {
        shown = unfilteredImage(region, size, zoom);
        return;
    }
    // The view lies wholly inside the area.
    if (left == 0 && top == 0 && right == size.width() && bottom == size.height()) return;
    const QImage plain = unfilteredImage(region, size, zoom);
    if (plain.size() != size || plain.depth() != 32) return;
    for (int y = 0; y < size.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(shown.scanLine(y));
        // Rows above and below the area are copied whole; rows inside it keep only the columns
        // from left to right - 1 filtered.
        if (y < top || y >= bottom) {
            std::copy(from, from + size.width(), to);
            continue;
        }
        std::copy(from, from + left, to);
        std::copy(from + right, from + size.width(), to + right);
    }
}

QImage EffectSource::renderPreview(const EffectPtr& eff, const fx::Rect& region,
                                   const QSize& renderSize, float zoom) {
    return renderScaled(eff, region, renderSize, zoom, true);
}

QImage EffectSource::renderScaled(const EffectPtr& eff, const fx::Rect& region,
                                  const QSize& renderSize, float zoom, bool withinBudget) {
    // Any of these gives a null image, including a zoom that is zero, negative or NaN.
    if (!eff || !input_ || renderSize.isEmpty() || region.width() <= 0 || region.height() <= 0 ||
        !(zoom > 0.0f))
        return {};
    BusyCursor busy;
    const QSize full = input_->size();

    fx::Rect needed = region;
    {
        // The effect widens needed by the margins it reads around the region, asked at scale 1 and
        // with a null proxy.
        EffectRenderInfo marginInfo(1.0f, input_);
        eff->sourceRect(needed, ProxyPtr(), region, marginInfo);
    }
    // Clipped to the picture; a result with nothing left renders nothing.
    needed.top = std::max(needed.top, 0);
    needed.left = std::max(needed.left, 0);
    needed.bottom = std::min(needed.bottom, full.height());
    needed.right = std::min(needed.right, full.width());
    if (!needed.intersect(fx::Rect{0, 0, full.height(), full.width()}) || needed.isEmpty())
        return {};
    // The margins start and end on the display's grid, so that the scaled input lines up with
    // a render of the whole picture at that zoom, pixel for pixel.
    const double z = zoom;
    // down moves an edge back to where a display pixel starts: at zoom 0.5, 7 gives floor(3.5) = 3
    // and 3 / 0.5 = 6; up gives 8. The 1e-7 keeps a product that should be whole from landing just
    // under or over it.
    const auto down = [z](int v) { return int(std::floor(std::floor(v * z + 1e-7) / z + 1e-7)); };
    const auto up = [z](int v) { return int(std::ceil(std::ceil(v * z - 1e-7) / z - 1e-7)); };
    // The min and max only ever widen the margins, and the clamps keep them inside the picture.
    needed.left = std::max(0, std::min(needed.left, down(needed.left)));
    needed.top = std::max(0, std::min(needed.top, down(needed.top)));
    needed.right = std::min(full.width(), std::max(needed.right, up(needed.right)));
    needed.bottom = std::min(full.height(), std::max(needed.bottom, up(needed.bottom)));

    // The effect's margins grow with the picture, not with the view: beyond the budget the
    // render runs at a lower scale and is scaled up, so its cost follows the view.
    const double neededArea = double(needed.width()) * zoom * double(needed.height()) * zoom;
    const double budget =
        budgetFactor * std::max(double(renderSize.width()) * renderSize.height(), 256.0 * 256.0);
    if (withinBudget && neededArea > budget) {
        // One step down to the scale whose reading fits the budget; the reduced render is not
        // measured against a budget of its own again, which would shrink it step by step (and
        // never end where rounding keeps it just above).
        const double f = std::sqrt(budget / neededArea);
        const QSize reduced(std::max(1, roundInt(renderSize.width() * f)),
                            std::max(1, roundInt(renderSize.height() * f)));
        // Reset before the nested call, which sets it to 1 itself, then multiplied by f so that it
        // reports the whole reduction.
        lastBudgetScale_ = 1.0f;
        QImage small = renderScaled(eff, region, reduced, float(zoom * f), false);
        lastBudgetScale_ *= float(f);
        if (small.isNull()) return small;
        // Scaled to the asked size ignoring aspect, since rounding each side may change the ratio
        // slightly.
        return small.scaled(renderSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    lastBudgetScale_ = 1.0f;

    // The display grows by the margins at the zoom: 20 extra source columns at zoom 0.5 add 10
    // display columns.
    const QSize display(renderSize.width() + roundInt((needed.width() - region.width()) * zoom),
                        renderSize.height() + roundInt((needed.height() - region.height()) * zoom));
    // The effect writes into this copy, never into the input's picture; a read of the wrong size
    // renders nothing.
    QImage work = detachedCopy(input_->image(needed, display, zoom));
    if (work.isNull() || work.size() != display) return {};
    fx::PixelBufferPtr buffer = wrap(work);

    // The proxy is given the size of the whole picture at the zoom, while its buffer holds only
    // the needed part.
    const QSize scaledFull(roundInt(full.width() * double(zoom)),
                           roundInt(full.height() * double(zoom)));
    ProxyPtr proxy(new Proxy(QString(), nullptr, buffer, scaledFull));
    fx::Rect L;
    // L is the region in the scaled picture's coordinates, the part the effect is asked to render.
    L.top = roundInt(zoom * region.top);
    L.left = roundInt(zoom * region.left);
    L.bottom = L.top + roundInt(zoom * region.height());
    L.right = L.left + roundInt(zoom * region.width());
    proxy->setRegion(L);
    EffectRenderInfo info(zoom, input_);

    QImage second;
    InputParameter* input1 = nullptr;
    // The second picture is fed only to effects with at least two inputs, and only when it reads
    // at the display size; otherwise input1 stays null and nothing is set.
    if (secondInput_ && secondInput_->isValid() && eff->inputCount() >= 2) {
        input1 = eff->input(1);
        if (input1) {
            second = detachedCopy(secondInput_->image(needed, display, zoom));
            if (second.size() == display)
                input1->setImage(wrap(second));
            else
                input1 = nullptr;
        }
    }
    // Counted before the render, so a render that throws is counted too.
    ++renderCount_;
    // Input 1 is cleared whether the render returns or throws, since second is a local that dies
    // with this call.
    try {
        eff->render(proxy, L, buffer->bounds, info);
    } catch (...) {
        if (input1) input1->setImage(fx::PixelBufferPtr());
        throw;
    }
    if (input1) input1->setImage(fx::PixelBufferPtr());

    // Without margins the buffer already is the result.
    if (needed == region && work.size() == renderSize) return work;
    // The region's offset inside the buffer: needed.left 40 and region.left 60 at zoom 0.5 give x
    // = 30 - 20 = 10.
    const int x = L.left - roundInt(zoom * needed.left);
    const int y = L.top - roundInt(zoom * needed.top);
    return work.copy(x, y, renderSize.width(), renderSize.height());
}
