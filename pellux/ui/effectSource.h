#pragma once

// The picture the comparing viewer shows: the host picture with the active layer's effect
// rendered over the visible region, composed with the unfiltered picture as the compare mode
// says. One filtered image is cached per region and size, so that switching modes or moving the
// sash re-composes without rendering again. While the user edits, a slow render drops the
// following ones to a reduced resolution.

#include <QImage>
#include <QRect>
#include <QSize>

#include "pellux/effect.h"
#include "pellux/handles.h"
#include "pellux/imageSource.h"

enum CompareMode { CompareNone = 0, CompareSideBySide = 1, CompareSplit = 2 };

// The render request of one preview render: the picture at the render's scale, served in
// tiles around the points an effect asks for.
class EffectRenderInfo : public Effect::RenderInfo {
public:
    EffectRenderInfo(float scale, ImageSource* source);

    QSize sourceSize() override;
    bool isCanceled() override { return false; }
    bool progress(int, int) override { return isCanceled(); }
    // A window of at most tileWidth x tileHeight source pixels around the point, at the scale.
    fx::PixelBuffer* sourceTile(const fx::Point& point, fx::Rect& out) override;

    static constexpr int tileWidth = 512;
    static constexpr int tileHeight = 512;
    // The source rows and columns of the tile served for a point of the scaled picture.
    static fx::Rect tileSourceRect(const fx::Point& point, float scale, const QSize& source);

private:
    ImageSource* source_;
    QSize fullSize_;
    QSize scaledSize_;
    fx::PixelBufferPtr tile_;
    fx::Rect tileRect_;
};

class EffectSource : public ImageSource {
    Q_OBJECT

public:
    explicit EffectSource(QObject* parent = nullptr);
    ~EffectSource() override;

    QSize size() const override;
    QString name() const override;
    bool isValid() const override;
    // The filtered (and composed) picture of the region at the size, always opaque. Without
    // an effect, or with show unfiltered, the input's picture.
    QImage image(const fx::Rect& region, const QSize& size, float scale) override;

    // Drops the cached picture and announces a change.
    void refresh();
    void setSashPosition(float position);
    float sashPosition() const { return sashPosition_; }
    // The unfiltered part of a display of that size.
    QRect sashRect(const QSize& size) const;
    // The effect over the region at the render size and zoom, rendered from a copy of the
    // input's pixels (never the input's own). Above the budget it renders at a lower scale and
    // scales the result up. Throws what the render throws.
    QImage renderPreview(const EffectPtr& effect, const fx::Rect& region, const QSize& renderSize,
                         float zoom);

    ImageSource* input() const { return input_; }
    void setInput(ImageSource* input) {
        input_ = input;
        plain_ = QImage();
    }
    ImageSource* secondInput() const { return secondInput_; }
    void setSecondInput(ImageSource* input) { secondInput_ = input; }
    const LayerObserverPtr& observer() const { return observer_; }
    void setObserver(const LayerObserverPtr& observer);
    // The effect of the observed layer, or null.
    EffectPtr effect() const;

    bool showUnfiltered = false;
    Qt::Orientation sashOrientation = Qt::Vertical;
    CompareMode compareMode = CompareNone;
    float previewScale = 1.0f;

    // The largest display area, in multiples of the render's own, that a preview render may
    // read with the effect's margins before it drops to a reduced scale.
    static constexpr double budgetFactor = 4.0;
    // Renders of the effect since construction, for tests and the benchmarks.
    int renderCount() const { return renderCount_; }
    // The scale of the last render relative to what was asked (1 unless over the budget).
    float lastBudgetScale() const { return lastBudgetScale_; }
    // The input's picture, detached and made opaque; the last one is kept (the host's picture
    // does not change while the window is open), so that sash moves and the second picture
    // side by side read the host once.
    QImage unfilteredImage(const fx::Rect& region, const QSize& size, float zoom);

private:
    QImage filtered(const EffectPtr& effect, const fx::Rect& region, const QSize& size,
                    float zoom);
    QImage renderScaled(const EffectPtr& effect, const fx::Rect& region, const QSize& renderSize,
                        float zoom, bool withinBudget);
    // Outside the input's filter area the final render leaves the picture as it is, and so
    // does the preview: those pixels of the display come from the unfiltered picture.
    void keepOutsideFilterArea(QImage& shown, const fx::Rect& region, float zoom);

    ImageSource* input_ = nullptr;
    ImageSource* secondInput_ = nullptr;
    LayerObserverPtr observer_;
    float sashPosition_ = 0.5f;
    QImage cached_;
    fx::Rect cachedRegion_;
    QImage plain_;
    fx::Rect plainRegion_;
    int renderCount_ = 0;
    float lastBudgetScale_ = 1.0f;
};

// The image's fourth byte set to full, on the image's own pixels (detached first).
void makeOpaque(QImage& image);
