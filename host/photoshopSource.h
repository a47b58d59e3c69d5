#pragma once

// A host layer as a picture source for the viewers, the thumbnails and the final render.

#include <QImage>

#include "pellux/imageSource.h"

struct LayerRecord;
struct PluginContext;

class PhotoshopSource : public ImageSource {
    Q_OBJECT

public:
    // `layer` may be null: a source without a picture.
    PhotoshopSource(const PluginContext& context, const LayerRecord* layer);

    QSize size() const override;
    // The layer's name; empty without a layer.
    QString name() const override;
    bool isValid() const override;
    // The region scaled to the buffer's size, at the buffer's depth (1 or 2 bytes per channel,
    // 4 channels). The scale is not used: the buffer's size decides.
    bool read(fx::PixelBuffer* buffer, const fx::Rect& region, float scale) override;
    // An 8-bit preview of the region at the size; the last one is kept and served again while
    // the same region and size are asked for.
    QImage image(const fx::Rect& region, const QSize& size, float scale) override;
    fx::Rect filterArea() const override;

private:
    const PluginContext& context_;
    const LayerRecord* layer_;
    fx::Rect previewRect_;
    QSize previewSize_;
    QImage preview_;
};
