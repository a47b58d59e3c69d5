// The sample material of the main job, made deterministically so that nothing binary is kept in
// the repository:
//   vorlix_sample scene OUTPUT.png [--depth 8|16] [--size WxH]
//       a scene with a sky gradient, skin tones, specular highlights, fine detail and a grey ramp
//   vorlix_sample preset CATALOGUE FILTER PRESET OUTPUT
//       the preset XML (two layers, "Original" and "Current") that applies one preset of the
//       filter catalogue, as the plug-in records it

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "tools/twoLayerPreset.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "vorlix_sample: %s\n", message.c_str());
    return 2;
}

double clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}

struct Colour {
    double r, g, b;
};

Colour mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene at (x, y) of a width x height picture, channels 0..1.
Colour scene(int x, int y, int width, int height) {
    const double u = (x + 0.5) / width;
    const double v = (y + 0.5) / height;
    // Sky: deep blue at the top to a pale horizon.
    Colour c = mix({0.16, 0.38, 0.78}, {0.70, 0.83, 0.95}, clamp01(v / 0.55));
    // Ground below the horizon: a warm field with fine furrows (one-pixel detail).
    if (v > 0.55) {
        c = mix({0.45, 0.38, 0.22}, {0.30, 0.26, 0.15}, (v - 0.55) / 0.30);
        if ((x + y) % 3 == 0) c = mix(c, {0.1, 0.08, 0.05}, 0.5);
    }
    // A face: skin tones with shading.
    const double fx = (u - 0.35) / 0.13, fy = (v - 0.45) / 0.20;
    const double face = fx * fx + fy * fy;
    if (face < 1.0) c = mix({0.96, 0.78, 0.66}, {0.72, 0.50, 0.38}, clamp01(face * 0.8 + fx * 0.2));
    // A fine test pattern: alternating one-pixel lines and a checkerboard.
    if (u > 0.62 && u < 0.92 && v > 0.12 && v < 0.32) {
        const bool on = u < 0.77 ? (x % 2 == 0) : ((x / 2 + y / 2) % 2 == 0);
        c = on ? Colour{0.95, 0.95, 0.95} : Colour{0.05, 0.05, 0.05};
    }
    // Specular highlights: small clipped spots.
    const double spots[][2] = {{0.70, 0.45}, {0.78, 0.50}, {0.86, 0.42}, {0.31, 0.38}};
    for (const auto& s : spots) {
        const double dx = (u - s[0]) * width, dy = (v - s[1]) * height;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 6.0)
            c = Colour{1.0, 1.0, 1.0};
        else if (d < 14.0)
            c = mix({1.0, 0.97, 0.9}, c, (d - 6.0) / 8.0);
    }
    // A grey ramp along the bottom, black to white.
    if (v > 0.88) {
        const double g = u;
        c = {g, g, g};
    }
    return c;
}

int makeScene(int argc, char** argv) {
    if (argc < 3) return fail("scene needs an OUTPUT.png");
    std::string output = argv[2];
    int depth = 8, width = 1600, height = 1100;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--depth" && i + 1 < argc) {
            depth = std::atoi(argv[++i]);
        } else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return fail("bad --size");
        } else {
            return fail("unknown option " + a);
        }
    }
    if (depth != 8 && depth != 16) return fail("--depth takes 8 or 16");
    if (width < 16 || height < 16 || width > 20000 || height > 20000)
        return fail("--size must lie between 16x16 and 20000x20000");
    filterhost::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = 3;
    picture.bits = depth;
    picture.samples.resize(size_t(picture.sampleCount()));
    const double full = depth == 16 ? 65535.0 : 255.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = scene(x, y, width, height);
            picture.at(x, y, 0) = uint16_t(std::lround(clamp01(c.r) * full));
            picture.at(x, y, 1) = uint16_t(std::lround(clamp01(c.g) * full));
            picture.at(x, y, 2) = uint16_t(std::lround(clamp01(c.b) * full));
        }
    try {
        filterhost::writePng(output, picture);
    } catch (const filterhost::HostError& e) {
        return fail(e.what());
    }
    return 0;
}

int makePreset(int argc, char** argv) {
    if (argc != 6) return fail("preset needs CATALOGUE FILTER PRESET OUTPUT");
    const QString catalogue = QString::fromLocal8Bit(argv[2]);
    const QString filterName = QString::fromLocal8Bit(argv[3]);
    const QString presetName = QString::fromLocal8Bit(argv[4]);
    QFile file(catalogue);
    if (!file.open(QIODevice::ReadOnly)) return fail("cannot read " + catalogue.toStdString());
    QDomDocument filters;
    if (!filters.setContent(&file)) return fail(catalogue.toStdString() + " is not XML");

    QDomElement preset;
    for (QDomElement f = filters.documentElement().firstChildElement("filter"); !f.isNull();
         f = f.nextSiblingElement("filter")) {
        if (f.attribute("name") != filterName) continue;
        for (QDomElement p = f.firstChildElement("preset"); !p.isNull();
             p = p.nextSiblingElement("preset"))
            if (p.attribute("name") == presetName) preset = p;
    }
    if (preset.isNull())
        return fail("no preset \"" + presetName.toStdString() + "\" of the filter \"" +
                    filterName.toStdString() + "\" in " + catalogue.toStdString());

    QDomElement effect;
    QDomDocument document = twoLayerPreset(filterName, effect);
    for (QDomElement p = preset.firstChildElement("parameter"); !p.isNull();
         p = p.nextSiblingElement("parameter"))
        effect.appendChild(document.importNode(p, true));

    QSaveFile out(QString::fromLocal8Bit(argv[5]));
    if (!out.open(QIODevice::WriteOnly) || out.write(document.toByteArray(1)) < 0 || !out.commit())
        return fail("cannot write " + std::string(argv[5]));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "scene") return makeScene(argc, argv);
    if (what == "preset") return makePreset(argc, argv);
    std::fprintf(stderr,
                 "usage: vorlix_sample scene OUTPUT.png [--depth 8|16] [--size WxH]\n"
                 "       vorlix_sample preset CATALOGUE FILTER PRESET OUTPUT\n");
    return 2;
}
