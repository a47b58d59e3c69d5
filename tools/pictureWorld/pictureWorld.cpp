/*
 * Draws one procedural scene two ways: SceneReader fills an fx::PixelBuffer row by row for the
 * image handler, and SceneSource::image renders any region of the picture into a QImage for the
 * viewer. Both sample sceneColor at pixel centres in fractions of the whole picture, so a pixel's
 * colour depends on where it lies in the picture, not on how many pixels are drawn. PictureWorld
 * owns the image, handler and source, and hands the handler a raw pointer to the image. Since
 * image_ is declared first, it is destroyed last, after the handler has been closed.
 */
#include "pictureWorld/pictureWorld.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fx/pixelBuffer.h"

namespace picture {

namespace {
// Rounds to the nearest integer, then clamps: 255.6 becomes 256 and is stored as 255, and -3 is
// stored as 0.
uint8_t byte(double value) {
    return uint8_t(std::clamp(int(std::lround(value)), 0, 255));
}

class SceneReader : public Image::Reader {
public:
    bool read(fx::PixelBuffer& buffer, Image::ProgressHandler* progress) override {
        // Refuses buffers that cannot hold blue, green and red, and buffers with no pixels.
        if (buffer.channels < 3 || buffer.width <= 0 || buffer.height <= 0) return false;
        for (int y = 0; y < buffer.height; ++y) {
            const double v = (y + 0.5) / buffer.height;
            for (int x = 0; x < buffer.width; ++x) {
                uint8_t bgr[3];
                sceneColor((x + 0.5) / buffer.width, v, bgr);
                uint8_t* p = buffer.pixelAddress(x, y);
                for (int c = 0; c < buffer.channels; ++c) {
                    // Channels past the third are set to full scale, which makes any alpha opaque.
                    const int value = c < 3 ? bgr[c] : 255;
                    // For 16-bit channels, (value * 32768 + 127) / 255 maps 8-bit values onto
                    // 0..32768, so 255 becomes 32768 and 0 stays 0.
                    if (buffer.bytesPerChannel == 1)
                        p[c] = uint8_t(value);
                    else
                        reinterpret_cast<uint16_t*>(p)[c] = uint16_t((value * 32768 + 127) / 255);
                }
            }
            // Reports the rows finished so far; a handler that returns false stops the read, and
            // read then returns false.
            if (progress && !progress->progress(y + 1, buffer.height)) return false;
        }
        return true;
    }
};
}  // namespace

// Layers are painted in order and each one overwrites the colour before it: sky, then ground below
// v = 0.72, then the disc, then the highlights.
void sceneColor(double u, double v, uint8_t bgr[3]) {
    // Sky: deep blue at the top to pale near the horizon.
    double r = 60 + 150 * v, g = 110 + 120 * v, b = 210 + 40 * v;
    // Ground below the horizon: a grey ramp from left to right.
    if (v > 0.72) r = g = b = 20 + 220 * u;
    // A warm, skin-toned disc with soft shading.
    const double dx = (u - 0.38) / 0.2, dy = (v - 0.45) / 0.3;
    // d is the squared distance scaled to the ellipse's radii (0.2 across, 0.3 down), so d < 1
    // means the point is inside the disc centred at (0.38, 0.45).
    const double d = dx * dx + dy * dy;
    if (d < 1.0) {
        // The shade factor runs from 1.0 at the centre to 0.75 at the rim, so red falls from 232
        // to 174.
        const double shade = 0.75 + 0.25 * (1.0 - d);
        r = 232 * shade;
        g = 176 * shade;
        b = 146 * shade;
    }
    // Small specular highlights.
    for (const auto& [hu, hv] : {std::pair{0.33, 0.38}, std::pair{0.7, 0.2}, std::pair{0.82, 0.6}}) {
        // Each highlight is an ellipse of radius 1/40 in picture units on both axes, painted pure
        // white.
        const double hx = (u - hu) * 40, hy = (v - hv) * 40;
        if (hx * hx + hy * hy < 1.0) r = g = b = 255;
    }
    bgr[0] = byte(b);
    bgr[1] = byte(g);
    bgr[2] = byte(r);
}

SceneImage::SceneImage(const QSize& size, int depth) {
    name = QStringLiteral("Scene");
    width = size.width();
    height = size.height();
    bitDepth = depth;
}

Image::Reader* SceneImage::createReader() {
    return new SceneReader;
}

SceneSource::SceneSource(const QSize& size, QObject* parent) : ImageSource(parent), size_(size) {}

// The scale argument is ignored: the output size alone sets how densely the region is sampled.
QImage SceneSource::image(const fx::Rect& region, const QSize& size, float) {
    QImage out(size, QImage::Format_ARGB32);
    // An empty picture, or a QImage that could not be allocated, yields a null image.
    if (out.isNull() || size_.isEmpty()) return QImage();
    const double left = region.left, top = region.top;
    // The region is taken to span at least one pixel each way, so a zero-width region still maps
    // onto a strip of the picture.
    const double w = std::max(1, region.right - region.left);
    const double h = std::max(1, region.bottom - region.top);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<uint8_t*>(out.scanLine(y));
        // The centre of output row y is mapped into the region, then divided by the picture
        // height. For a region starting at 0 and 427 high drawn into 100 rows, row 0 gives v =
        // (0.5 * 4.27) / 427, about 0.005.
        const double v = (top + (y + 0.5) * h / size.height()) / size_.height();
        for (int x = 0; x < size.width(); ++x) {
            const double u = (left + (x + 0.5) * w / size.width()) / size_.width();
            // On little-endian machines, Format_ARGB32 keeps its bytes in memory as blue, green,
            // red, alpha, which matches sceneColor's order.
            sceneColor(u, v, line + 4 * x);
            line[4 * x + 3] = 255;
        }
    }
    return out;
}

PictureWorld::PictureWorld(const QSize& size, int depth)
    : image_(std::make_unique<SceneImage>(size, depth)),
      handler_(std::make_unique<ImageHandler>()),
      source_(std::make_unique<SceneSource>(size)) {
    // The handler keeps only a pointer to image_. Because image_ is declared before handler_, it
    // outlives the handler.
    handler_->setImage(image_.get());
}

PictureWorld::~PictureWorld() {
    handler_->close();
}

}  // namespace picture
