#pragma once

// A picture source over a picture held in memory: the stand-in for the host's layer where no
// host serves one (review shots, tests). Its fourth byte is the layer mask, as the host's.

#include <QImage>
#include <optional>

#include "pellux/imageSource.h"

class StillSource : public ImageSource {
    Q_OBJECT

public:
    // Kept as 32-bit pixels with the fourth byte as it is (not premultiplied).
    explicit StillSource(const QImage& picture, QObject* parent = nullptr);

    QSize size() const override { return picture_.size(); }
    QString name() const override { return QStringLiteral("Still"); }
    bool isValid() const override { return !picture_.isNull(); }
    // The region scaled to the size by nearest samples; the last one is kept and served again
    // for the same region and size, as the host's source does.
    QImage image(const fx::Rect& region, const QSize& size, float scale) override;
    const QImage& picture() const { return picture_; }
    // The whole picture until an area is set, as a host that gives a filter rectangle does.
    fx::Rect filterArea() const override;
    void setFilterArea(const fx::Rect& area) { area_ = area; }

private:
    std::optional<fx::Rect> area_;
    QImage picture_;
    fx::Rect lastRegion_;
    QSize lastSize_;
    QImage last_;
};
