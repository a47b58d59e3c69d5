// Draws the vignette shapes that ship with the plug-in: "circle.png" (a disc) and "square.png"
// (a rounded square), 512 x 512 greyscale, white inside and black outside with a soft edge. The
// vignette enlarges its shape by 180 % by default before it stretches it over the picture; the
// shapes are sized so that even then the picture's corners lie outside them (and darken).
// Pure arithmetic, so that every build writes the same files.
//
// Usage: vignetteShapes FOLDER

#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSide = 512;

// 1 inside (distance <= inner), 0 outside (distance >= outer), a smooth step between.
double softStep(double distance, double inner, double outer) {
    const double t = std::clamp((distance - inner) / (outer - inner), 0.0, 1.0);
    return 1.0 - t * t * (3.0 - 2.0 * t);
}

// The signed distance of a square of half side b with corners rounded by r (in units of half
// the image side).
double roundedSquare(double x, double y, double b, double r) {
    const double qx = std::fabs(x) - b + r, qy = std::fabs(y) - b + r;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

bool draw(const QString& path, const std::function<double(double, double)>& level) {
    QImage image(kSide, kSide, QImage::Format_Grayscale8);
    for (int y = 0; y < kSide; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kSide; ++x) {
            // Pixel centres, -1 .. 1 across the image.
            const double u = (x + 0.5) / (kSide / 2.0) - 1.0;
            const double v = (y + 0.5) / (kSide / 2.0) - 1.0;
            row[x] = uchar(std::lround(255.0 * std::clamp(level(u, v), 0.0, 1.0)));
        }
    }
    return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vignetteShapes FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) return 1;
    // At 180 % the disc's edge ends at 0.74 x 1.8 = 1.33 half sides, inside the corners (1.41).
    const bool circle = draw(folder + "/circle.png", [](double u, double v) {
        return softStep(std::hypot(u, v), 0.42, 0.74);
    });
    // At 180 % the square's rounded corner ends just before the picture's corner.
    const bool square = draw(folder + "/square.png", [](double u, double v) {
        return softStep(roundedSquare(u, v, 0.56, 0.25), -0.16, 0.03);
    });
    return circle && square ? 0 : 1;
}
