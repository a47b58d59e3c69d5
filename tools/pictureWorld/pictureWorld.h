#pragma once

// A picture for the window outside a host, for the test window and windowShot: a scene drawn in
// code (a sky ramp, a warm skin-toned disc, specular highlights and a grey ramp) at any size and
// depth, served as the run's image (through the image handler, for thumbnails) and as an image
// source (for the viewer). The scene is drawn at whatever size is read, so a reduced proxy of a
// picture of many megapixels costs no more than the proxy.

#include <QImage>
#include <QSize>
#include <memory>

#include "pellux/image.h"
#include "pellux/imageHandler.h"
#include "pellux/imageSource.h"

namespace picture {

// The scene's colour at (u, v) in 0..1 of the picture, as 8-bit blue, green, red.
void sceneColor(double u, double v, uint8_t bgr[3]);

class SceneImage : public Image {
public:
    SceneImage(const QSize& size, int depth);
    Reader* createReader() override;
};

class SceneSource : public ImageSource {
    Q_OBJECT

public:
    explicit SceneSource(const QSize& size, QObject* parent = nullptr);
    QSize size() const override { return size_; }
    QString name() const override { return QStringLiteral("Scene"); }
    bool isValid() const override { return !size_.isEmpty(); }
    QImage image(const fx::Rect& region, const QSize& size, float scale) override;

private:
    QSize size_;
};

// The image handler with the scene as its image, and the source beside it; made after the
// run's other services and gone before them.
class PictureWorld {
public:
    explicit PictureWorld(const QSize& size = QSize(640, 427), int depth = 8);
    ~PictureWorld();
    PictureWorld(const PictureWorld&) = delete;
    PictureWorld& operator=(const PictureWorld&) = delete;

    ImageHandler& handler() { return *handler_; }
    SceneImage& image() { return *image_; }
    SceneSource& source() { return *source_; }

private:
    std::unique_ptr<SceneImage> image_;
    std::unique_ptr<ImageHandler> handler_;
    std::unique_ptr<SceneSource> source_;
};

}  // namespace picture
