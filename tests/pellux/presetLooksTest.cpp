// What a photographer sees first: every preset of the shipped catalogue rendered on photographs
// (portrait, interiors, a bright sky), on larger scenes (a landscape, foliage, a flower on black),
// on night versions of two scenes and on flat greys, and held to a table of rules. Presets that
// preset catalogues build in series are judged by an even sample that always holds the filter's
// default. Each filter is one test case (so that the cases can run in shards), rendering only its
// own presets. Where a filter or a preset's name asks for what a rule forbids, the exception
// stands in the table below with its reason; a preset added later is held to the same rules by
// being in the catalogue.
//
// VORLIX_LOOK_TABLE=FILE writes every judged preset's measures, one line each, to FILE (appended,
// tab-separated with a header), for reading the numbers behind a failure.

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effectkit/plugin.h"
#include "effects/registrations.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/valueText.h"
#include "tests/pellux/shippedModel.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/effectHarness.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/modelHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/qtApp.h"
#include "tests/support/testPaths.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Sizes and thresholds. Levels are 8-bit levels (0..255); a "change" is the mean over pixels of
// the mean absolute change of red, green and blue.

// The photographs (portrait, cat, cup, rocket in a blue sky): small enough for the whole catalogue
// to render in seconds, large enough for a face, a sky or a vignette to show.
constexpr int kPhotoWidth = 128;
// The face, larger: skin is smoothed at the scale of pores and wrinkles.
constexpr int kPortraitWidth = 256;
// The scenes (landscape under a storm sky, a ladybird in grass, a flower on black) and their night
// versions, a little larger: their subjects are smaller in the frame.
constexpr int kSceneWidth = 160;
// Filters whose look depends on how many pixels a picture has are judged at the size a camera
// gives as well: the landscape at its full 1920 pixels, by day and by night, and the face enlarged
// to 1536 (its highlights as many pixels as a camera's portrait gives them).
constexpr int kCameraWidth = 1920;
constexpr int kCameraPortraitWidth = 1536;
// A filter's catalogue-built series is rendered whole up to this many presets (a film stock
// list, a range of amounts); a longer one (a swatch book) by an even sample of as many.
constexpr int kSeriesSample = 24;

// "Changes the picture": the mean change on the pictures a preset is meant for reaches this.
// Half a level is invisible; a level is a light gel on a whole picture, or a blur that every
// edge shows.
constexpr double kVisibleChange = 1.0;
// A small part of a picture changed a lot shows as plainly: the stars of a few lights at night, a
// glint. A preset also changes the picture when at least kLocalShare of its pixels change by
// kLocalChange levels or more.
constexpr double kLocalChange = 16.0;
constexpr double kLocalShare = 0.005;
// "Presets differ": two presets of a filter differ on some picture by a mean of at least this
// many levels, and by at least this share of the smaller of their two changes. A written preset
// is held to it against every other judged preset; two presets of one catalogue-built series
// (neighbouring swatches may be close) only need to differ at all, but the series as a whole must
// spread over at least kSeriesSpread levels on some picture.
constexpr double kMinDifference = 1.0;
constexpr double kRelativeDifference = 0.15;
constexpr double kSeriesSpread = 4.0;
// "Pure white" and "pure black": no preset turns more than this share of a picture pure white or
// pure black (all three channels at the end of the scale, where the picture was at least
// kNearClip levels from it).
constexpr double kPureShare = 0.10;
// "Channel clipping": on the bright sky of a photograph (the upper part of a picture with a
// sky, where it is lighter than kSkyLuma), no channel may newly reach full scale on more than
// this share of the sky's pixels: a sky whose blue clips loses its gradation even when red and
// green still show.
constexpr double kSkyClipShare = 0.30;
constexpr double kSkyLuma = 110;
constexpr double kNearClip = 16;
// Tones: shadows are pixels of luma below kShadowLuma, highlights above kHighlightLuma. A
// preset named for a tone (or a region) acts there at least kDominance times as much as in the
// opposite tone (region).
constexpr double kShadowLuma = 80, kHighlightLuma = 170;
constexpr double kDominance = 1.5;
// A name that says "only" ("Sky Tint Only") leaves the opposite region all but untouched: it acts
// there at most a sixth as much.
constexpr double kOnlyDominance = 6;
// "Warm or cool": red minus blue moves at least a level, or 1 % of the mean light, that way.
constexpr double kWarmLevels = 1.0;
// "Named direction": a preset named for light (brighter, open, lift) raises the mean luma of the
// pictures it is meant for by at least this; one named for a glow or a bloom darkens none of
// them by more than kGlowDarkening; one named dark, dusk or night brightens none by more than a
// level.
constexpr double kBrightening = 1.5;
constexpr double kGlowDarkening = 2.0;
// Crushed blacks pull the dark greys (levels 8 to 33) down, faded and lifted blacks raise the
// darkest ones (levels 0 to 16), by at least this many levels on average.
constexpr double kBlackMove = 4.0;
// Fog, mist and haze veil the picture: they lower its detail (the mean difference of luma between
// neighbouring pixels) by at least kFogVeil. A preset named for contrast or drama does not lower
// the contrast (the spread of luma) of a daylight picture by more than kContrastDrop.
constexpr double kFogVeil = 0.03;
constexpr double kContrastDrop = 0.05;
// "Exposure kept": a filter's default, the first look a user sees, lifts the mean luma of no
// daylight picture by more than this many levels, unless its name speaks of light.
constexpr double kExposureLift = 20;
// "Ordered series": each step of a numbered series (1, 2, 3; 1/8, 1/4, 1/2) changes the pictures
// more than the one before; presets named subtle or gentle change them less than the default,
// and those named strong or heavy more, and visibly (by kOrderMargin of the larger change).
constexpr double kOrderMargin = 0.1;

// ---------------------------------------------------------------------------------------------
// The pictures

enum Kind : unsigned {
    Day = 1,         // a daylight photograph
    Night = 2,       // a night scene
    Portrait = 4,    // a face
    Landscape = 8,   // a landscape or foliage outdoors
    BrightSky = 16,  // a bright sky in its upper part
    Lights = 32,     // a night scene with lamps in it
};

// A picture's red, green and blue, 8-bit, row after row.
struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> r, g, b;
    size_t size() const { return r.size(); }
    double luma(size_t i) const { return 0.299 * r[i] + 0.587 * g[i] + 0.114 * b[i]; }
};

Rgb rgbOf(const fx::PixelBuffer& p) {
    Rgb out;
    out.width = p.width;
    out.height = p.height;
    const size_t n = size_t(p.width) * size_t(p.height);
    out.r.resize(n);
    out.g.resize(n);
    out.b.resize(n);
    size_t i = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x, ++i) {
            out.b[i] = uint8_t(vtest::sample(p, x, y, 0));
            out.g[i] = uint8_t(vtest::sample(p, x, y, 1));
            out.r[i] = uint8_t(vtest::sample(p, x, y, 2));
        }
    return out;
}

// Where a pixel lies, for the rules of regions: thirds from the top, the bottom, the left and the
// right, the centre (inside an ellipse of 40 % of the half sizes) and the edges (outside one of
// 90 %, which takes the corners).
enum Region { Top, Bottom, Left, Right, Centre, Edges, kRegions };
enum Tone { Shadows, Midtones, Highlights, kTones };

struct Picture {
    std::string name;
    unsigned kinds = 0;
    fx::PixelBufferPtr pixels;
    Rgb rgb;
    std::vector<uint8_t> tone;     // Tone of each pixel, by its luma
    std::vector<uint8_t> regions;  // bit set of the Regions each pixel lies in
    std::vector<uint8_t> sky;      // 1 where the pixel is bright sky
    size_t skyPixels = 0;
    double meanLuma = 0, lumaSpread = 0, detail = 0;
};

// The mean absolute difference of luma between each pixel and its right and lower neighbours.
double detailOf(const Rgb& p) {
    double sum = 0;
    size_t count = 0;
    for (int y = 0; y + 1 < p.height; ++y)
        for (int x = 0; x + 1 < p.width; ++x) {
            const size_t i = size_t(y) * size_t(p.width) + size_t(x);
            const double l = p.luma(i);
            sum += std::abs(p.luma(i + 1) - l) + std::abs(p.luma(i + size_t(p.width)) - l);
            count += 2;
        }
    return count ? sum / double(count) : 0;
}

fx::PixelBufferPtr fromImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return vtest::makePicture(rgb.width(), rgb.height(), 1, [&](int x, int y, int c) {
        const QRgb p = rgb.pixel(x, y);
        switch (c) {
            case 0:
                return qBlue(p);
            case 1:
                return qGreen(p);
            case 2:
                return qRed(p);
            default:
                return 255;
        }
    });
}

// A night version of a scene: the mid-tones darkened, the lights kept (v -> 255 (v / 255)^2.6).
QImage nightOf(const QImage& image) {
    std::array<uint8_t, 256> curve{};
    for (int v = 0; v < 256; ++v)
        curve[size_t(v)] = uint8_t(std::lround(255.0 * std::pow(v / 255.0, 2.6)));
    QImage night = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < night.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(night.scanLine(y));
        for (int x = 0; x < night.width(); ++x)
            row[x] = qRgb(curve[size_t(qRed(row[x]))], curve[size_t(qGreen(row[x]))],
                          curve[size_t(qBlue(row[x]))]);
    }
    return night;
}

Picture makePicture(std::string name, unsigned kinds, const QImage& image) {
    Picture p;
    p.name = std::move(name);
    p.kinds = kinds;
    p.pixels = fromImage(image);
    p.rgb = rgbOf(*p.pixels);
    const int w = p.rgb.width, h = p.rgb.height;
    const size_t n = p.rgb.size();
    p.tone.resize(n);
    p.regions.resize(n);
    p.sky.resize(n);
    double sum = 0, sum2 = 0;
    size_t i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++i) {
            const double l = p.rgb.luma(i);
            sum += l;
            sum2 += l * l;
            p.tone[i] = l < kShadowLuma ? Shadows : l > kHighlightLuma ? Highlights : Midtones;
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            unsigned bits = 0;
            if (y < h / 3) bits |= 1u << Top;
            if (y >= h - h / 3) bits |= 1u << Bottom;
            if (x < w / 3) bits |= 1u << Left;
            if (x >= w - w / 3) bits |= 1u << Right;
            if (r < 0.4) bits |= 1u << Centre;
            if (r > 0.9) bits |= 1u << Edges;
            p.regions[i] = uint8_t(bits);
            p.sky[i] = (kinds & BrightSky) && y < h * 6 / 10 && l > kSkyLuma;
            p.skyPixels += p.sky[i];
        }
    p.meanLuma = sum / double(n);
    p.detail = detailOf(p.rgb);
    p.lumaSpread = std::sqrt(std::max(0.0, sum2 / double(n) - p.meanLuma * p.meanLuma));
    return p;
}

QImage loadImage(const char* relative, int width) {
    const QImage image(QString(SHARED_DATA_DIR) + "/" + QLatin1String(relative));
    if (image.isNull() || width <= 0 || image.width() <= width) return image;
    return image.scaledToWidth(width, Qt::SmoothTransformation);
}

// The pictures every filter is judged on.
std::vector<Picture> smallPictures() {
    std::vector<Picture> pictures;
    const auto add = [&](const char* name, const char* file, unsigned kinds, int width) {
        const QImage image = loadImage(file, width);
        if (!image.isNull()) pictures.push_back(makePicture(name, kinds, image));
    };
    add("astronaut", "photos/astronaut.png", Day | Portrait, kPortraitWidth);
    add("chelsea", "photos/chelsea.png", Day, kPhotoWidth);
    add("coffee", "photos/coffee.png", Day, kPhotoWidth);
    add("rocket", "photos/rocket.jpg", Day | BrightSky, kPhotoWidth);
    add("storm", "scenes/storm.jpg", Day | Landscape | BrightSky, kSceneWidth);
    add("ladybird", "scenes/ladybird.jpg", Day | Landscape, kSceneWidth);
    add("yellowflower", "scenes/yellowflower.jpg", Day, kSceneWidth);
    for (const auto& [name, file] : {std::pair{"storm at night", "scenes/storm.jpg"},
                                     std::pair{"ladybird at night", "scenes/ladybird.jpg"}}) {
        const QImage image = loadImage(file, kSceneWidth);
        if (!image.isNull()) pictures.push_back(makePicture(name, Night, nightOf(image)));
    }
    return pictures;
}

// A night landscape has its lights: a town's lamps strung along the far edge of the field and
// the lights of two cars on the road, small bright spots (two to eight pixels across at a
// camera's size, each in a faint halo) of sodium orange, warm and cool white and red, drawn into
// the night scene with soft edges. A look made for night lights (stars, glows, haze) is judged on
// them; the rest of the scene is the night version of the landscape.
QImage withNightLights(QImage night) {
    struct Lamp {
        double x, y, radius;  // shares of the width and height; radius in shares of the height
        QRgb colour;
    };
    std::vector<Lamp> lamps;
    static const QRgb kTownColours[] = {qRgb(255, 196, 120), qRgb(255, 226, 180),
                                        qRgb(250, 246, 236), qRgb(232, 240, 255)};
    uint32_t seed = 2024;  // a fixed town: the same lamps on every run
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 36; ++i)
        lamps.push_back({0.02 + 0.96 * next(), 0.607 + 0.018 * next(), 0.0012 + 0.0016 * next(),
                         kTownColours[i % 4]});
    // Headlights coming, tail lights going: nearer, larger.
    lamps.push_back({0.22, 0.860, 0.0060, qRgb(255, 250, 235)});
    lamps.push_back({0.26, 0.858, 0.0060, qRgb(255, 250, 235)});
    lamps.push_back({0.74, 0.805, 0.0040, qRgb(255, 70, 50)});
    lamps.push_back({0.77, 0.804, 0.0040, qRgb(255, 70, 50)});
    night = night.convertToFormat(QImage::Format_RGB32);
    const int w = night.width(), h = night.height();
    constexpr double kHalo = 12;  // the halo's reach, in radii
    for (const Lamp& lamp : lamps) {
        const double cx = lamp.x * w, cy = lamp.y * h, r = std::max(1.0, lamp.radius * h);
        const int reach = int(std::ceil(kHalo * r));
        for (int y = std::max(0, int(cy) - reach); y <= std::min(h - 1, int(cy) + reach); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(night.scanLine(y));
            for (int x = std::max(0, int(cx) - reach); x <= std::min(w - 1, int(cx) + reach); ++x) {
                // Full light inside the radius, fading to the night over as much again beyond,
                // in a faint halo of the lamp's light in the air around it.
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const double halo = 0.35 * std::pow(std::max(0.0, 1 - d / (kHalo * r)), 2);
                const double a = std::max(halo, std::clamp((2 * r - d) / r, 0.0, 1.0));
                if (a <= 0) continue;
                const auto mix = [a](int under, int light) {
                    return std::max(under, int(std::lround(under + a * (light - under))));
                };
                row[x] = qRgb(mix(qRed(row[x]), qRed(lamp.colour)),
                              mix(qGreen(row[x]), qGreen(lamp.colour)),
                              mix(qBlue(row[x]), qBlue(lamp.colour)));
            }
        }
    }
    return night;
}

// The pictures at a camera's size: the landscape by day and by night with its lights, and the
// face when asked for.
std::vector<Picture> cameraPictures(bool withFace) {
    std::vector<Picture> pictures;
    const QImage image = loadImage("scenes/storm.jpg", kCameraWidth);
    if (!image.isNull()) {
        pictures.push_back(makePicture("storm (camera size)", Day | Landscape | BrightSky, image));
        pictures.push_back(makePicture("storm at night with lights (camera size)", Night | Lights,
                                       withNightLights(nightOf(image))));
    }
    const QImage face(withFace ? QString(SHARED_DATA_DIR) + "/photos/astronaut.png"
                               : QString());
    if (!face.isNull())
        pictures.push_back(
            makePicture("astronaut (camera size)", Day | Portrait,
                        face.scaledToWidth(kCameraPortraitWidth, Qt::SmoothTransformation)));
    return pictures;
}

// Filters whose look depends on the picture's size in pixels, judged at a camera's size: what a
// small picture shows of them is not what a photograph shows. Fog's sizes are pixels of the full
// picture, so a small picture shows another fog altogether: it is judged on the landscape at a
// camera's size only. The others' sizes are shares of the picture's height, but they act on its
// highlights, which a small picture blurs away and a camera's shows pixel for pixel: a star
// filter makes a star of every bright pixel, a glow spreads every one. They are judged on the
// small pictures, and at a camera's size on the landscape and the face.
struct CameraSize {
    const char* filter;
    bool alsoSmall;  // and the face at a camera's size
};
const CameraSize kCameraSizeFilters[] = {
    {"Fog", false}, {"Star", true}, {"Vari-Star", true}, {"Glow", true}, {"Edge Glow", true},
};

const CameraSize* cameraSize(const QString& filter) {
    for (const CameraSize& c : kCameraSizeFilters)
        if (filter == QLatin1String(c.filter)) return &c;
    return nullptr;
}

// Thirty-two flat greys from black to white, one picture each: what the effect does to each tone,
// whatever it does to edges and places (a blur, a vignette or a grad weighs every grey alike).
constexpr int kLevels = 32, kFlatSize = 16;
constexpr int greyOf(int level) {
    return level * 255 / (kLevels - 1);
}
std::vector<fx::PixelBufferPtr> makeGreys() {
    std::vector<fx::PixelBufferPtr> greys;
    for (int level = 0; level < kLevels; ++level)
        greys.push_back(vtest::makePicture(kFlatSize, kFlatSize, 1, [=](int, int, int c) {
            return c == 3 ? 255 : greyOf(level);
        }));
    return greys;
}

// ---------------------------------------------------------------------------------------------
// One preset's renders and what they show

struct Measures {
    double change = 0;      // mean absolute change of a channel, in levels
    double localShare = 0;  // the share of pixels changed by kLocalChange levels or more
    double lumaShift = 0;   // mean change of luma
    double spread = 1;      // the spread (deviation) of luma after, over the spread before
    double detail = 1;      // the detail (neighbours' luma difference) after, over before
    double redMinusBlue = 0;
    double warmShift = 0;  // change of red minus blue over the mean luma
    std::array<double, kTones> toneChange{}, toneRedMinusBlue{}, toneShare{};
    std::array<double, kRegions> regionChange{};
    double pureWhite = 0, pureBlack = 0;  // shares of the picture newly turned pure
    std::array<double, 3> skyClip{};      // shares of the sky newly clipped, red, green, blue
};

struct Look {
    QString filter;
    QString preset;
    bool written = false;     // in filters.xml, rather than built by a preset catalogue
    bool rangeBuilt = false;  // built from a range of one control ("Filter (Label=value)")
    bool isDefault = false;
    std::vector<Rgb> renders;            // one per picture
    std::vector<Measures> measures;      // one per picture
    std::array<double, kLevels> ramp{};  // the mean luma of each flat grey rendered
};

Measures measure(const Picture& picture, const Rgb& out) {
    Measures m;
    const Rgb& in = picture.rgb;
    const size_t n = in.size();
    std::array<double, kTones> toneCount{};
    std::array<double, kRegions> regionCount{};
    std::array<double, 3> skyClipped{};
    double sumLuma = 0, sumLuma2 = 0, lightIn = 0, lightOut = 0, rbIn = 0, rbOut = 0;
    size_t white = 0, black = 0;
    for (size_t i = 0; i < n; ++i) {
        const int dr = out.r[i] - in.r[i], dg = out.g[i] - in.g[i], db = out.b[i] - in.b[i];
        const double change = (std::abs(dr) + std::abs(dg) + std::abs(db)) / 3.0;
        const double before = in.luma(i), after = out.luma(i);
        m.change += change;
        m.localShare += change >= kLocalChange;
        sumLuma += after;
        sumLuma2 += after * after;
        lightIn += before;
        lightOut += after;
        rbIn += in.r[i] - in.b[i];
        rbOut += out.r[i] - out.b[i];
        const int t = picture.tone[i];
        m.toneChange[size_t(t)] += change;
        m.toneRedMinusBlue[size_t(t)] += dr - db;
        toneCount[size_t(t)] += 1;
        for (int r = 0; r < kRegions; ++r)
            if (picture.regions[i] & (1u << r)) {
                m.regionChange[size_t(r)] += change;
                regionCount[size_t(r)] += 1;
            }
        white += out.r[i] == 255 && out.g[i] == 255 && out.b[i] == 255 && before < 255 - kNearClip;
        black += out.r[i] == 0 && out.g[i] == 0 && out.b[i] == 0 && before > kNearClip;
        if (picture.sky[i]) {
            skyClipped[0] += out.r[i] == 255 && in.r[i] < 255 - kNearClip;
            skyClipped[1] += out.g[i] == 255 && in.g[i] < 255 - kNearClip;
            skyClipped[2] += out.b[i] == 255 && in.b[i] < 255 - kNearClip;
        }
    }
    const double pixels = double(n);
    m.change /= pixels;
    m.localShare /= pixels;
    m.lumaShift = (lightOut - lightIn) / pixels;
    const double meanOut = sumLuma / pixels;
    const double spreadOut = std::sqrt(std::max(0.0, sumLuma2 / pixels - meanOut * meanOut));
    m.spread = spreadOut / std::max(picture.lumaSpread, 1.0);
    m.detail = detailOf(out) / std::max(picture.detail, 0.1);
    m.redMinusBlue = (rbOut - rbIn) / pixels;
    m.warmShift = rbOut / std::max(lightOut, 1.0) - rbIn / std::max(lightIn, 1.0);
    for (size_t t = 0; t < kTones; ++t) {
        m.toneShare[t] = toneCount[t] / pixels;
        m.toneChange[t] /= std::max(toneCount[t], 1.0);
        m.toneRedMinusBlue[t] /= std::max(toneCount[t], 1.0);
    }
    for (size_t r = 0; r < kRegions; ++r) m.regionChange[r] /= std::max(regionCount[r], 1.0);
    m.pureWhite = double(white) / pixels;
    m.pureBlack = double(black) / pixels;
    for (size_t c = 0; c < 3; ++c)
        m.skyClip[c] = picture.skyPixels ? skyClipped[c] / double(picture.skyPixels) : 0;
    return m;
}

// The mean absolute difference of a channel between two renders of one picture.
double meanDifference(const Rgb& a, const Rgb& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a.r[i] - b.r[i]) + std::abs(a.g[i] - b.g[i]) + std::abs(a.b[i] - b.b[i]);
    return sum / (3.0 * std::max<double>(1, double(a.size())));
}

// ---------------------------------------------------------------------------------------------
// What a preset's name says

// Whole words of a preset's name, without regard to case.
bool says(const QString& name, const char* pattern) {
    return name.contains(
        QRegularExpression(QStringLiteral("\\b(%1)\\b").arg(QLatin1String(pattern)),
                           QRegularExpression::CaseInsensitiveOption));
}
bool nameSays(const Look& look, const char* pattern) {
    return says(look.preset, pattern);
}

const char* const kWarmWords = "warm|warmer|warmth|golden|amber|candle|candlelit|candlelight";
const char* const kCoolWords = "cool|cooler|cold|icy";
// Starlight and candlelight are the light of a dark scene, as a night is.
const char* const kNightWords =
    "night|nights|dusk|moonlit|moonlight|neon|evening|starlight|candlelight";
const char* const kPortraitWords = "portrait|face|skin|glamour|beauty|complexion";
const char* const kLandscapeWords = "landscape|meadow|foliage|greens|leaves|autumn";

// Filters made for one kind of picture, whatever their presets are called.
unsigned filterKinds(const QString& filter) {
    if (filter == QLatin1String("Night Vision")) return Night;
    if (filter == QLatin1String("Skin Smoother")) return Portrait;
    return 0;
}

// The pictures a preset is meant for: a night look on the night scenes, a portrait look on the
// face, a landscape look on the landscapes, anything else on the daylight pictures.
unsigned meantFor(const Look& look) {
    if (const unsigned kinds = filterKinds(look.filter)) return kinds;
    if (nameSays(look, kNightWords)) return Night;
    if (nameSays(look, kPortraitWords)) return Portrait;
    if (nameSays(look, kLandscapeWords)) return Landscape;
    return Day;
}

// The tone a name says the preset acts in (Midtones for none), and whether it says the preset
// keeps that tone ("Hold the Highlights") rather than acting in it.
Tone namedTone(const Look& look) {
    const bool shadows = nameSays(look, "shadows|shadow|blacks");
    const bool highlights = nameSays(look, "highlights|highlight");
    if (shadows == highlights) return Midtones;
    return shadows ? Shadows : Highlights;
}

// The region a name says the preset acts in, and its opposite; kRegions for none.
std::pair<Region, Region> namedRegion(const Look& look) {
    const bool top = nameSays(look, "top|sky|skies|upper");
    const bool bottom = nameSays(look, "bottom|ground|foreground|below|lower");
    const bool edges = nameSays(look, "edges|edge|corners|corner|surround|border");
    const bool centre = nameSays(look, "centre|center");
    const bool left = nameSays(look, "left"), right = nameSays(look, "right");
    if (top + bottom + edges + centre + left + right != 1) return {kRegions, kRegions};
    if (top) return {Top, Bottom};
    if (bottom) return {Bottom, Top};
    if (edges) return {Edges, Centre};
    if (centre) return {Centre, Edges};
    if (left) return {Left, Right};
    return {Right, Left};
}

// ---------------------------------------------------------------------------------------------
// Exceptions: a filter (and one preset of it, or all when empty) that a rule does not hold for,
// and why.

struct Exception {
    const char* rule;
    const char* filter;
    const char* preset;  // "" for every preset of the filter
    const char* reason;
};

const Exception kExceptions[] = {
    {"pure white", "X-Ray", "", "a negative: the dark parts of a photograph turn white"},
    {"pure black", "X-Ray", "", "a negative: the bright parts of a photograph turn black"},
    {"channel clipping", "X-Ray", "", "a negative: a dark sky turns white"},
    {"grey ramp order", "X-Ray", "", "a negative reverses the tones by design"},
    {"exposure kept", "X-Ray", "", "a negative turns the light of a photograph over"},
    {"pure white", "Pencil", "", "a drawing on white paper: the flat areas turn white"},
    {"channel clipping", "Pencil", "", "a drawing on paper: the flat areas turn to the paper"},
    {"grey ramp order", "Pencil", "", "edges drawn dark on paper: tone is not kept"},
    {"exposure kept", "Pencil", "", "a drawing on white paper, whatever the photograph's light"},
    {"presets differ", "Pencil", "",
     "drawings on the same paper: the presets differ in their lines, a small share of the "
     "picture"},
    {"pure white", "Overexpose", "Camera Start",
     "the flare of a film camera starting burns the first frames"},
    {"channel clipping", "Overexpose", "Camera Start",
     "the flare of a film camera starting burns the first frames"},
    {"pure white", "Overexpose", "Burnt Frame", "the name says the frame burns out"},
    {"channel clipping", "Overexpose", "Burnt Frame", "the name says the frame burns out"},
    {"pure black", "Day for Night", "", "a night scene: the shadows go to black"},
    {"pure white", "F-Stop", "Open Up One Stop",
     "a stop more light: a bright portrait's light tones clip as they would on film"},
    {"channel clipping", "F-Stop", "Open Up One Stop",
     "a stop more light: a bright sky clips as it would on film"},
    {"pure white", "Printer Points", "Print One Stop Lighter",
     "a stop more light: a bright portrait's light tones clip as they would on film"},
    {"channel clipping", "Printer Points", "Print One Stop Lighter",
     "a stop more light: a bright sky clips as it would on film"},
    {"presets differ", "GamColor CineFilters", "1549 1/2 CTO",
     "the swatch book lists one transmission as 1549 and as 1570 MT2"},
    {"presets differ", "Rosco Cinegel", "R3411 Sun 3/4 CTO",
     "the swatch book lists one transmission as R3411 and as R3401 Sun 85"},
    {"ordered series", "GamColor CineFilters", "1526 3/4 Blue CTB",
     "the swatch book fixes its 3/4 CTB lighter than its 1/2"},
    {"warm or cool", "GamColor", "190 Cold Pink", "a gel's name: a pink, warm as pinks are"},
    {"warm or cool", "Light", "190 Cold Pink", "a gel's name: a pink, warm as pinks are"},
    {"warm or cool", "ReLight", "190 Cold Pink", "a gel's name: a pink, warm as pinks are"},
    {"changes the picture", "Blur", "Gaussian 4",
     "4 thousandths of the height: below a pixel on the small photographs"},
    {"changes the picture", "Chromatic Aberration", "",
     "a fringe a pixel or two wide along the edges: its mean change is small by nature"},
    {"changes the picture", "Defringe", "",
     "it takes away fringes a pixel or two wide along the edges, and little else"},
    {"acts in its region", "Chromatic Aberration", "Off-Center",
     "off-centre names where the lens's axis lies, not a region"},
    {"acts in its region", "Defringe", "Red and Cyan Edges",
     "the edges of things in the picture, not of the frame"},
    {"acts in its region", "Edge Glow", "Glowing Edges",
     "the edges of things in the picture, not of the frame"},
    {"acts in its region", "Black and White", "Red Filter Skies",
     "a red filter darkens blue skies by their colour, wherever they are: the conversion "
     "changes the whole picture"},
    {"acts in its region", "Color Infrared", "Cool Skies",
     "a colour of the false-colour film, named for the skies it gives"},
    {"acts in its region", "Kelvin", "Overcast Sky",
     "the colour of the light under an overcast sky"},
    {"exposure kept", "Infrared", "Classic Infrared",
     "infrared film renders what reflects infrared (wood, skin, leaves) light, as a red filter "
     "does: a brown picture turns light"},
    {"presets differ", "Chromatic Aberration", "",
     "fringes a pixel or two wide along the edges: on the small photographs two amounts differ "
     "by less than a level in the mean, though every preset's fringe is its own width"},
    {"ordered series", "Diffusion", "Wood Bark 3 Glow",
     "the number names one of the wood-bark textures, not a strength"},
    {"named direction", "Selective Saturation", "Faded",
     "faded colours: a saturation filter fades colour, not the blacks"},
};

bool listed(const Exception* begin, const Exception* end, const std::string& rule,
            const QString& filter, const QString& preset) {
    for (const Exception* e = begin; e != end; ++e)
        if (*e->rule && rule == e->rule && filter == QLatin1String(e->filter) &&
            (!*e->preset || preset == QLatin1String(e->preset)))
            return true;
    return false;
}
bool excused(const std::string& rule, const QString& filter, const QString& preset) {
    return listed(std::begin(kExceptions), std::end(kExceptions), rule, filter, preset);
}

// ---------------------------------------------------------------------------------------------
// The main controls of a filter, which its presets must between them move away from their
// defaults: the first slider it shows (its strength, size or amount), unless this table names
// them: a swatch book's swatch, a star's spokes, the tone a reflector lights, a grad's direction,
// a process or a mode.

struct MainControls {
    const char* filter;
    std::vector<const char*> ids;
};

const MainControls kMainControls[] = {
    {"Vari-Star", {"VariStar.brightness", "VariStar.spokes", "VariStar.radius1"}},
    {"Gold Reflector", {"GoldReflector.brightness", "GoldReflector.position"}},
    {"Silver Reflector", {"SilverReflector.brightness", "SilverReflector.position"}},
    {"ND Grad", {"NDGrad.preset", "NDGrad.dir"}},
    {"Old Photo", {"OldPhoto.preset"}},
    {"Cross Processing", {"CrossProcessing.mode", "CrossProcessing.amount"}},
    {"Color Grad", {"ColorGrad.presets"}},
    {"Strip Grad", {"StripGrad.presets"}},
    {"Dual Grad", {"DualGrad.color1presets"}},
    {"Color Compensating", {"ColorCompensating.presets"}},
    {"Color Conversion", {"ColorConversion.presets"}},
    {"GamColor", {"GamColor.presets"}},
    {"GamColor CineFilters", {"GamCineFilters.presets"}},
    {"GamColor Naked Cosmetics", {"GamNakedCosmetics.presets"}},
    {"Gels", {"LGels.presets"}},
    {"Light Balancing", {"LightBalancing.presets"}},
    {"Photographic Filters", {"PhotoFilters.presets"}},
    {"Rosco Calcolor", {"RoscoCalcolor.presets"}},
    {"Rosco Cinegel", {"RoscoCinegel.presets"}},
    {"Rosco Cinelux", {"RoscoCinelux.presets"}},
    {"Rosco Velaquin Selection", {"RoscoVelaquin.presets"}},
    {"Mono Tint", {"MonoTint.gelColor", "MonoTint.gelOpacity"}},
    {"Night Vision", {"NightVision.GrainAmount", "NightVision.glowBrightness"}},
    {"Nimbra", {"Nimbra.use"}},
    {"Telecine", {"Telecine.masterMasterSat"}},
    {"X-Ray", {"XRay.filter", "XRay.contrast", "XRay.opacity"}},
};

// ---------------------------------------------------------------------------------------------
// The rules. Each looks at one filter's judged presets and names what fails.

struct FilterLooks {
    FilterPtr filter;
    EffectPtr prototype;
    const std::vector<Picture>* pictures = nullptr;
    std::vector<Look> looks;
};

struct Failure {
    std::string rule;
    QString preset;  // empty for the filter as a whole
    std::string message;
};
using Failures = std::vector<Failure>;

std::string quoted(const QString& s) {
    return "\"" + s.toStdString() + "\"";
}
std::string levels(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}
std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100 * share);
    return text;
}

// Applies `f` to the index of every picture of one of `kinds`.
template <class F>
void forPictures(const FilterLooks& f, unsigned kinds, F&& fn) {
    for (size_t i = 0; i < f.pictures->size(); ++i)
        if ((*f.pictures)[i].kinds & kinds) fn(i);
}

// The largest of a measure over the pictures of `kinds`, and which picture it was.
template <class Get>
std::pair<double, size_t> largest(const FilterLooks& f, const Look& look, unsigned kinds, Get get) {
    std::pair<double, size_t> best{-1e300, 0};
    forPictures(f, kinds, [&](size_t i) {
        const double v = get(look.measures[i]);
        if (v > best.first) best = {v, i};
    });
    return best;
}

// A measure pooled over the pictures of `kinds`, weighting each by the share of its pixels that
// `weight` gives (a tone's share), so that a picture without shadows says nothing of them.
template <class Get, class Weight>
double pooled(const FilterLooks& f, const Look& look, unsigned kinds, Get get, Weight weight) {
    double sum = 0, total = 0;
    forPictures(f, kinds, [&](size_t i) {
        const double w = weight(i);
        sum += w * get(look.measures[i]);
        total += w;
    });
    return total > 0 ? sum / total : 0;
}

double meanChange(const FilterLooks& f, const Look& look, unsigned kinds) {
    return pooled(
        f, look, kinds, [](const Measures& m) { return m.change; }, [](size_t) { return 1.0; });
}

const std::string& pictureName(const FilterLooks& f, size_t i) {
    return (*f.pictures)[i].name;
}

unsigned dayOrNight(const Look& look) {
    return meantFor(look) == Night ? Night : Day;
}

using RuleCheck = std::function<void(const FilterLooks&, Failures&)>;
struct Rule {
    const char* name;
    RuleCheck check;
};

void changesThePicture(const FilterLooks& f, Failures& out) {
    for (const Look& look : f.looks) {
        const unsigned kinds = meantFor(look);
        const auto [change, where] =
            largest(f, look, kinds, [](const Measures& m) { return m.change; });
        const auto [local, localWhere] =
            largest(f, look, kinds, [](const Measures& m) { return m.localShare; });
        if (change < kVisibleChange && local < kLocalShare)
            out.push_back({"changes the picture", look.preset,
                           "changes " + pictureName(f, where) + " by " + levels(change) +
                               " levels at most, and " + percent(local) + " of " +
                               pictureName(f, localWhere) + " by " + levels(kLocalChange) +
                               " or more"});
        // A night look shows on a night landscape's lights, not only on some night picture.
        if (kinds != Night) continue;
        forPictures(f, Lights, [&](size_t i) {
            const Measures& m = look.measures[i];
            if (m.change < kVisibleChange && m.localShare < kLocalShare)
                out.push_back({"changes the picture", look.preset,
                               "changes " + pictureName(f, i) + " by " + levels(m.change) +
                                   " levels, and " + percent(m.localShare) + " of it by " +
                                   levels(kLocalChange) + " or more: nothing shows at its lights"});
        });
    }
}

// The largest difference between two presets' renders over the pictures, and whether it is
// visible against the changes they make.
struct Difference {
    double levels = 0;
    bool visible = false;
    bool identical = true;
};
Difference differenceOf(const FilterLooks& f, const Look& a, const Look& b) {
    Difference d;
    for (size_t i = 0; i < f.pictures->size(); ++i) {
        const double diff = meanDifference(a.renders[i], b.renders[i]);
        d.levels = std::max(d.levels, diff);
        d.identical &= diff == 0;
        const double smaller = std::min(a.measures[i].change, b.measures[i].change);
        d.visible |= diff >= kMinDifference && diff >= kRelativeDifference * smaller;
    }
    return d;
}

void presetsDiffer(const FilterLooks& f, Failures& out) {
    double spread = 0;
    bool hasSeries = false;
    for (size_t a = 0; a < f.looks.size(); ++a)
        for (size_t b = a + 1; b < f.looks.size(); ++b) {
            const Look& la = f.looks[a];
            const Look& lb = f.looks[b];
            const Difference d = differenceOf(f, la, lb);
            const Look& named = la.written ? la : lb;
            if (la.written || lb.written) {
                if (!d.visible)
                    out.push_back({"presets differ", named.preset,
                                   "renders within " + levels(d.levels) + " levels of " +
                                       quoted((&named == &la ? lb : la).preset)});
            } else {
                hasSeries = true;
                spread = std::max(spread, d.levels);
                if (d.identical)
                    out.push_back({"presets differ", la.preset, "renders as " + quoted(lb.preset)});
            }
        }
    if (hasSeries && spread < kSeriesSpread)
        out.push_back({"presets differ", QString(),
                       "the catalogue-built presets all render within " + levels(spread) +
                           " levels of each other"});
}

void warmOrCool(const FilterLooks& f, Failures& out) {
    // Names that also name a colour of the other side (blue and amber) are judged by neither. A
    // temperature word before a tone ("Warm Highlights") is judged in that tone, on every
    // daylight picture with enough of it, and must move it more than the opposite tone.
    static const QRegularExpression toned(
        QStringLiteral("\\b(warm|warmer|golden|amber|cool|cooler|cold|blue|teal)\\s+(shadows|"
                       "highlights|midtones|blacks)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    for (const Look& look : f.looks) {
        const unsigned kinds = dayOrNight(look);
        bool judgedByTone = false;
        for (auto it = toned.globalMatch(look.preset); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            judgedByTone = true;
            const bool warm = says(m.captured(1), kWarmWords);
            const QString tone = m.captured(2).toLower();
            const Tone t = tone.startsWith('s') || tone.startsWith('b') ? Shadows
                           : tone.startsWith('h')                       ? Highlights
                                                                        : Midtones;
            const Tone opposite = t == Shadows ? Highlights : t == Highlights ? Shadows : t;
            const double sign = warm ? 1 : -1;
            double named = 0, other = 0, weight = 0, otherWeight = 0;
            forPictures(f, kinds, [&](size_t i) {
                const Measures& ms = look.measures[i];
                if (ms.toneShare[t] < 0.03) return;
                const double shift = sign * ms.toneRedMinusBlue[t];
                if (shift < -kWarmLevels)
                    out.push_back({"warm or cool", look.preset,
                                   std::string(warm ? "cools" : "warms") + " the " +
                                       tone.toStdString() + " of " + pictureName(f, i) + " by " +
                                       levels(std::abs(shift)) + " levels"});
                named += ms.toneShare[t] * shift;
                weight += ms.toneShare[t];
                other += ms.toneShare[opposite] * sign * ms.toneRedMinusBlue[opposite];
                otherWeight += ms.toneShare[opposite];
            });
            named /= std::max(weight, 1e-9);
            other /= std::max(otherWeight, 1e-9);
            if (named < kWarmLevels)
                out.push_back({"warm or cool", look.preset,
                               "moves red minus blue in the " + tone.toStdString() + " by " +
                                   levels(sign * named) + " levels: not " +
                                   (warm ? "warmer" : "cooler")});
            else if (opposite != t && other > named / kDominance)
                out.push_back({"warm or cool", look.preset,
                               "moves the opposite tones as much (" + levels(sign * other) +
                                   " against " + levels(sign * named) + " levels)"});
        }
        if (judgedByTone) continue;
        const bool warm = nameSays(look, kWarmWords);
        const bool cool = nameSays(look, kCoolWords);
        const bool warmColour = warm || nameSays(look, "orange|red|straw|tobacco");
        const bool coolColour = cool || nameSays(look, "blue|teal|cyan");
        const double rb = pooled(
            f, look, kinds, [](const Measures& m) { return m.redMinusBlue; },
            [](size_t) { return 1.0; });
        const double ws = pooled(
            f, look, kinds, [](const Measures& m) { return m.warmShift; },
            [](size_t) { return 1.0; });
        const std::string shift = levels(rb) + " levels, " + levels(100 * ws) + " % of the light";
        if (warm && !coolColour && rb < kWarmLevels && ws < 0.01)
            out.push_back(
                {"warm or cool", look.preset, "moves red minus blue by " + shift + ": not warmer"});
        if (cool && !warmColour && rb > -kWarmLevels && ws > -0.01)
            out.push_back(
                {"warm or cool", look.preset, "moves red minus blue by " + shift + ": not cooler"});
    }
}

void pureWhiteOrBlack(const FilterLooks& f, Failures& out, bool white) {
    const char* rule = white ? "pure white" : "pure black";
    for (const Look& look : f.looks) {
        const auto [share, where] = largest(
            f, look, Day, [&](const Measures& m) { return white ? m.pureWhite : m.pureBlack; });
        if (share > kPureShare)
            out.push_back(
                {rule, look.preset,
                 "turns " + percent(share) + " of " + pictureName(f, where) + " " + rule});
    }
}

void channelClipping(const FilterLooks& f, Failures& out) {
    static const char* const channels[] = {"red", "green", "blue"};
    for (const Look& look : f.looks)
        forPictures(f, BrightSky, [&](size_t i) {
            const Measures& m = look.measures[i];
            for (size_t c = 0; c < 3; ++c)
                if (m.skyClip[c] > kSkyClipShare) {
                    out.push_back({"channel clipping", look.preset,
                                   "clips the " + std::string(channels[c]) + " of " +
                                       percent(m.skyClip[c]) + " of the sky of " +
                                       pictureName(f, i)});
                    return;
                }
        });
}

void actsInItsTone(const FilterLooks& f, Failures& out) {
    for (const Look& look : f.looks) {
        const Tone tone = namedTone(look);
        if (tone == Midtones) continue;
        const Tone opposite = tone == Shadows ? Highlights : Shadows;
        const unsigned kinds = dayOrNight(look);
        const auto inTone = [&](Tone t) {
            return pooled(
                f, look, kinds, [t](const Measures& m) { return m.toneChange[size_t(t)]; },
                [&](size_t i) { return look.measures[i].toneShare[size_t(t)]; });
        };
        const double named = inTone(tone), other = inTone(opposite);
        const char* toneName = tone == Shadows ? "shadows" : "highlights";
        const char* otherName = tone == Shadows ? "highlights" : "shadows";
        if (named < kDominance * other || named < kVisibleChange) {
            out.push_back({"acts in its tone", look.preset,
                           "changes the " + std::string(toneName) + " by " + levels(named) +
                               " levels, the " + otherName + " by " + levels(other)});
        }
    }
}

void actsInItsRegion(const FilterLooks& f, Failures& out) {
    static const char* const names[] = {"top", "bottom", "left", "right", "centre", "edges"};
    for (const Look& look : f.looks) {
        const auto [region, opposite] = namedRegion(look);
        if (region == kRegions) continue;
        const unsigned kinds = dayOrNight(look);
        const auto in = [&](Region r) {
            return pooled(
                f, look, kinds, [r](const Measures& m) { return m.regionChange[size_t(r)]; },
                [](size_t) { return 1.0; });
        };
        const double named = in(region), other = in(opposite);
        const double dominance = nameSays(look, "only") ? kOnlyDominance : kDominance;
        if (named < dominance * other || named < kVisibleChange)
            out.push_back({"acts in its region", look.preset,
                           "changes the " + std::string(names[region]) + " by " + levels(named) +
                               " levels, the " + names[opposite] + " by " + levels(other)});
    }
}

// The numbers of a name outside a leading catalogue number ("1526 3/4 Blue CTB" -> 0.75), as
// values ("1/4" a quarter), and the name with each replaced by "#": presets whose names differ
// only in their numbers are steps of one series.
std::pair<QString, std::vector<double>> numberedSeries(const QString& name) {
    static const QRegularExpression catalogueNumber(QStringLiteral("^[A-Z]?\\d+\\s"));
    static const QRegularExpression number(QStringLiteral("\\d+/\\d+|\\d*\\.\\d+|\\d+"));
    QString rest = name;
    rest.remove(catalogueNumber);
    std::vector<double> values;
    QString key;
    qsizetype last = 0;
    for (auto it = number.globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString text = m.captured();
        const qsizetype slash = text.indexOf('/');
        values.push_back(slash < 0 ? text.toDouble()
                                   : text.left(slash).toDouble() /
                                         std::max(1.0, text.mid(slash + 1).toDouble()));
        key += rest.mid(last, m.capturedStart() - last) + QLatin1Char('#');
        last = m.capturedEnd();
    }
    key += rest.mid(last);
    return {key, values};
}

void orderedSeries(const FilterLooks& f, Failures& out) {
    std::map<QString, std::vector<std::pair<std::vector<double>, const Look*>>> series;
    for (const Look& look : f.looks) {
        if (look.rangeBuilt) continue;  // a hue or a balance is no order of strength
        auto [key, values] = numberedSeries(look.preset);
        // Film speeds order sensitivity, not grain: stocks of one speed differ.
        if (!values.empty() && !key.contains(QStringLiteral("#ASA")) &&
            !key.contains(QStringLiteral("#ISO")))
            series[key].push_back({values, &look});
    }
    for (auto& [key, steps] : series) {
        if (steps.size() < 2) continue;
        std::sort(steps.begin(), steps.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 1; i < steps.size(); ++i) {
            const Look& weaker = *steps[i - 1].second;
            const Look& stronger = *steps[i].second;
            const double a = meanChange(f, weaker, meantFor(weaker));
            const double b = meanChange(f, stronger, meantFor(weaker));
            if (b <= a)
                out.push_back({"ordered series", stronger.preset,
                               "changes the pictures by " + levels(b) + " levels, no more than " +
                                   quoted(weaker.preset) + " (" + levels(a) + ")"});
        }
    }
    // Subtle and gentle presets below the default, strong and heavy ones above it.
    const Look* fallback = nullptr;
    for (const Look& look : f.looks)
        if (look.isDefault) fallback = &look;
    if (!fallback) return;
    const Look& def = *fallback;
    const char* const weak = "subtle|gentle|slight|faint|mild|hint|touch";
    const char* const strong = "strong|stronger|heavy|intense|extreme|full|maximum";
    if (says(def.preset, weak) || says(def.preset, strong)) {
        // A default named for its strength is measured against the presets of the other side.
        const bool defWeak = says(def.preset, weak);
        for (const Look& look : f.looks) {
            if (&look == &def || !says(look.preset, defWeak ? strong : weak)) continue;
            const double d = meanChange(f, def, meantFor(look));
            const double c = meanChange(f, look, meantFor(look));
            const bool inOrder =
                defWeak ? c >= d * (1 + kOrderMargin) : c * (1 + kOrderMargin) <= d;
            if (!inOrder)
                out.push_back({"ordered series", look.preset,
                               "changes the pictures by " + levels(c) + " levels, the " +
                                   (defWeak ? "gentle" : "strong") + " default " +
                                   quoted(def.preset) + " by " + levels(d)});
        }
        return;
    }
    for (const Look& look : f.looks) {
        if (&look == &def) continue;
        const bool isWeak = says(look.preset, weak), isStrong = says(look.preset, strong);
        if (isWeak == isStrong) continue;
        const double d = meanChange(f, def, meantFor(look));
        const double c = meanChange(f, look, meantFor(look));
        if (isWeak ? c * (1 + kOrderMargin) > d : c < d * (1 + kOrderMargin))
            out.push_back({"ordered series", look.preset,
                           "changes the pictures by " + levels(c) + " levels, the default " +
                               quoted(def.preset) + " by " + levels(d)});
    }
}

// Filters whose every preset is meant to brighten the pictures it is meant for.
bool filterBrightens(const QString& filter) {
    return filter == QLatin1String("Night Vision");
}

// The mean luma a flat grey renders at, less the grey, over the levels [from, to].
double rampLift(const Look& look, int from, int to) {
    double sum = 0;
    for (int i = from; i <= to; ++i) sum += look.ramp[size_t(i)] - greyOf(i);
    return sum / (to - from + 1);
}

void namedDirection(const FilterLooks& f, Failures& out) {
    for (const Look& look : f.looks) {
        const unsigned kinds = meantFor(look);
        const double shift = pooled(
            f, look, kinds, [](const Measures& m) { return m.lumaShift; },
            [](size_t) { return 1.0; });
        const auto [darkest, where] =
            largest(f, look, kinds, [](const Measures& m) { return -m.lumaShift; });
        const auto [brightest, brightWhere] =
            largest(f, look, kinds, [](const Measures& m) { return m.lumaShift; });
        // "Bright" and "night" name what a preset is for (a bright sky, a night scene) as often
        // as what it does, so they are not read as a direction.
        const bool brighter =
            filterBrightens(look.filter) ||
            nameSays(look, "brighter|brighten|lift|lifted|lighter|open|intensifier|bounce");
        const bool glow = nameSays(look, "glow|glowing|bloom|flash|flashed|sheen|halo") &&
                          !nameSays(look, "sunset glow");
        const bool darker = !filterBrightens(look.filter) &&
                            nameSays(look, "dark|darker|darken|dusk|crush|crushed");
        if (brighter && !darker && shift < kBrightening)
            out.push_back({"named direction", look.preset,
                           "moves the mean luma by " + levels(shift) + " levels: not brighter"});
        if (glow && !darker && darkest > kGlowDarkening)
            out.push_back({"named direction", look.preset,
                           "darkens " + pictureName(f, where) + " by " + levels(darkest) +
                               " levels: a glow does not darken"});
        if (darker && !brighter && brightest > 1.0)
            out.push_back({"named direction", look.preset,
                           "brightens " + pictureName(f, brightWhere) + " by " + levels(brightest) +
                               " levels: not darker"});
        // The blacks, on the flat greys: crushed blacks pull the dark greys (8 to 33) down,
        // faded ones lift the darkest (0 to 16), opened shadows lift the dark greys.
        const double darkGreys = rampLift(look, 1, 4), darkestGreys = rampLift(look, 0, 2);
        if (nameSays(look, "crush|crushed") && darkGreys > -kBlackMove)
            out.push_back(
                {"named direction", look.preset,
                 "moves the dark greys by " + levels(darkGreys) + " levels: not crushed"});
        if (nameSays(look, "faded|fade") && darkestGreys < kBlackMove)
            out.push_back({"named direction", look.preset,
                           "moves the darkest greys by " + levels(darkestGreys) +
                               " levels: blacks not faded"});
        if (nameSays(look, "open|lift|lifted") && namedTone(look) == Shadows &&
            darkGreys < kBlackMove)
            out.push_back(
                {"named direction", look.preset,
                 "moves the dark greys by " + levels(darkGreys) + " levels: shadows not opened"});
        // Fog veils the detail. A preset named for contrast does not take the contrast away.
        const double detail = pooled(
            f, look, dayOrNight(look), [](const Measures& m) { return m.detail; },
            [](size_t) { return 1.0; });
        if (nameSays(look, "fog|foggy|mist|misty|haze|hazy|cloud|veil") &&
            look.filter != QLatin1String("Defog") && detail > 1 - kFogVeil)
            out.push_back({"named direction", look.preset,
                           "keeps " + percent(detail) + " of the detail: no fog or haze"});
        const double spread = pooled(
            f, look, Day, [](const Measures& m) { return m.spread; }, [](size_t) { return 1.0; });
        if (nameSays(look, "contrast|dramatic|drama|punch|punchy") &&
            !nameSays(look, "low|soft|less|lower") && spread < 1 - kContrastDrop)
            out.push_back({"named direction", look.preset,
                           "keeps " + percent(spread) + " of the contrast: none added"});
    }
}

void exposureKept(const FilterLooks& f, Failures& out) {
    for (const Look& look : f.looks) {
        if (!look.isDefault || filterBrightens(look.filter) ||
            nameSays(look,
                     "bright|brighter|brighten|lighter|light|stop|stops|leak|burn|burnt|"
                     "flash|overexposed|exposure|fog|mist|haze|glow|glowing|bloom|lift|lifted|open|"
                     "fill|key|bounce|print|printed|sun|sunlight"))
            continue;
        const auto [lift, where] =
            largest(f, look, Day, [](const Measures& m) { return m.lumaShift; });
        if (lift > kExposureLift)
            out.push_back({"exposure kept", look.preset,
                           "lifts the mean luma of " + pictureName(f, where) + " by " +
                               levels(lift) + " levels"});
    }
}

void greyRampOrder(const FilterLooks& f, Failures& out) {
    // Each grey no darker than any darker grey: a tone above another stays above it, within a
    // level of rounding and grain.
    for (const Look& look : f.looks) {
        double highest = look.ramp[0];
        for (int i = 1; i < kLevels; ++i) {
            if (look.ramp[size_t(i)] < highest - 1.0) {
                out.push_back({"grey ramp order", look.preset,
                               "renders grey " + std::to_string(greyOf(i)) + " at " +
                                   levels(look.ramp[size_t(i)]) +
                                   ", darker than a darker grey at " + levels(highest)});
                break;
            }
            highest = std::max(highest, look.ramp[size_t(i)]);
        }
    }
}

// The first slider a filter shows: its strength, size or amount.
const Parameter* firstRange(const Effect& effect) {
    for (int i = 1; i < effect.parameterCount(); ++i)
        if (const Parameter* p = effect.parameter(i);
            p && p->type() == fx::ParamRange && !p->isHidden())
            return p;
    return nullptr;
}

void mainControls(const FilterLooks& f, Failures& out) {
    QStringList ids;
    for (const MainControls& m : kMainControls)
        if (f.filter->name() == QLatin1String(m.filter))
            for (const char* id : m.ids) ids.append(QLatin1String(id));
    if (ids.isEmpty())
        if (const Parameter* first = firstRange(*f.prototype)) ids.append(first->id());
    for (const QString& id : ids) {
        const Parameter* p = f.prototype->parameter(id);
        if (!p) {
            out.push_back({"main controls", QString(), "has no control " + id.toStdString()});
            continue;
        }
        bool moved = false;
        for (const PresetPtr& preset : f.filter->presets()) {
            const auto it = preset->values().constFind(id);
            moved |= it != preset->values().cend() &&
                     !valueText::same(p->normalized(it.value()), p->defaultValue());
        }
        if (!moved)
            out.push_back({"main controls", QString(),
                           "no preset moves " + id.toStdString() + " away from its default"});
    }
}

const Rule kRules[] = {
    {"changes the picture", changesThePicture},
    {"presets differ", presetsDiffer},
    {"warm or cool", warmOrCool},
    {"pure white", [](const FilterLooks& f, Failures& out) { pureWhiteOrBlack(f, out, true); }},
    {"pure black", [](const FilterLooks& f, Failures& out) { pureWhiteOrBlack(f, out, false); }},
    {"channel clipping", channelClipping},
    {"acts in its tone", actsInItsTone},
    {"acts in its region", actsInItsRegion},
    {"ordered series", orderedSeries},
    {"named direction", namedDirection},
    {"exposure kept", exposureKept},
    {"grey ramp order", greyRampOrder},
    {"main controls", mainControls},
};

// ---------------------------------------------------------------------------------------------
// Rendering one filter's presets

// The names of the presets that filters.xml writes out, by filter, in the catalogue's order.
std::vector<std::pair<QString, QSet<QString>>> writtenPresets() {
    std::vector<std::pair<QString, QSet<QString>>> names;
    QFile file(QString(VORLIX_BUILT_DATA_DIR) + "/filters.xml");
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) return names;
    for (QDomElement f = doc.documentElement().firstChildElement("filter"); !f.isNull();
         f = f.nextSiblingElement("filter")) {
        QSet<QString> presets;
        for (QDomElement p = f.firstChildElement("preset"); !p.isNull();
             p = p.nextSiblingElement("preset"))
            presets.insert(p.attribute("name"));
        names.emplace_back(f.attribute("name"), presets);
    }
    return names;
}

// Every written preset, the default, and an even sample of the series that preset catalogues
// build.
QList<PresetPtr> judgedPresets(const FilterPtr& filter, const QSet<QString>& written) {
    QList<PresetPtr> judged, series;
    const PresetPtr def = filter->defaultPreset();
    for (const PresetPtr& p : filter->presets())
        (written.contains(p->name()) ? judged : series).append(p);
    if (series.size() <= kSeriesSample) return judged + series;
    for (int i = 0; i < kSeriesSample; ++i) {
        const PresetPtr& p = series[i * (series.size() - 1) / (kSeriesSample - 1)];
        if (!judged.contains(p)) judged.append(p);
    }
    if (def && !judged.contains(def)) judged.append(def);
    return judged;
}

bool isRangeBuilt(const FilterPtr& filter, const QString& preset) {
    return preset.startsWith(filter->name() + QStringLiteral(" (")) && preset.endsWith(')') &&
           preset.contains('=');
}

void writeTable(const FilterLooks& f) {
    const char* path = std::getenv("VORLIX_LOOK_TABLE");
    if (!path || !*path) return;
    FILE* file = std::fopen(path, "a");
    if (!file) return;
    if (std::ftell(file) == 0)
        std::fprintf(
            file,
            "filter\tpreset\tpicture\tchange\tlumaShift\tcontrast\tredMinusBlue\t"
            "shadowChange\thighlightChange\tshadowRB\thighlightRB\ttop\tbottom\tleft\t"
            "right\tcentre\tedges\tdetail\tpureWhite%%\tpureBlack%%\tskyClipR%%\tskyClipG%%\t"
            "skyClipB%%\tlocal%%\n");
    for (const Look& look : f.looks)
        for (size_t i = 0; i < f.pictures->size(); ++i) {
            const Measures& m = look.measures[i];
            std::fprintf(file,
                         "%s\t%s\t%s\t%.2f\t%.2f\t%.3f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t"
                         "%.2f\t%.2f\t%.2f\t%.2f\t%.3f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.2f\n",
                         look.filter.toUtf8().constData(), look.preset.toUtf8().constData(),
                         (*f.pictures)[i].name.c_str(), m.change, m.lumaShift, m.spread,
                         m.redMinusBlue, m.toneChange[Shadows], m.toneChange[Highlights],
                         m.toneRedMinusBlue[Shadows], m.toneRedMinusBlue[Highlights],
                         m.regionChange[Top], m.regionChange[Bottom], m.regionChange[Left],
                         m.regionChange[Right], m.regionChange[Centre], m.regionChange[Edges],
                         m.detail, 100 * m.pureWhite, 100 * m.pureBlack, 100 * m.skyClip[0],
                         100 * m.skyClip[1], 100 * m.skyClip[2], 100 * m.localShare);
        }
    std::fclose(file);
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> filterNames() {
    std::vector<std::string> names;
    for (const auto& [name, presets] : writtenPresets()) names.push_back(name.toStdString());
    return names;
}

class PresetLooks : public testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        vtest::useTestFolders();
        static int argc = 1;
        static char name[] = "preset_looks_tests";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
        model = new ShippedModel;
        small = new std::vector<Picture>(smallPictures());
        camera = new std::vector<Picture>;
        smallAndCamera = new std::vector<Picture>;
        greys = new std::vector<fx::PixelBufferPtr>(makeGreys());
        for (const auto& [filter, presets] : writtenPresets()) written.insert(filter, presets);
    }
    static void TearDownTestSuite() {
        delete greys;
        delete smallAndCamera;
        delete camera;
        delete small;
        delete model;
        delete app;
    }

    // The filter's judged presets rendered on its pictures and measured.
    static FilterLooks render(const FilterPtr& filter) {
        const std::vector<Picture>* pictures = small;
        if (const CameraSize* size = cameraSize(filter->name())) {
            std::vector<Picture>& set = size->alsoSmall ? *smallAndCamera : *camera;
            if (set.empty()) {
                if (size->alsoSmall) set = *small;
                for (Picture& p : cameraPictures(size->alsoSmall)) set.push_back(std::move(p));
            }
            pictures = &set;
        }
        FilterLooks f{filter, model->effects->effect(filter->effectId()), pictures, {}};
        const PresetPtr def = filter->defaultPreset();
        for (const PresetPtr& preset : judgedPresets(filter, written.value(filter->name()))) {
            const EffectRef chosen = model->effects->createEffect(preset);
            if (!chosen.effect) continue;
            vtest::EffectRenderer renderer(chosen.effect);
            Look look;
            look.filter = filter->name();
            look.preset = preset->name();
            look.written = written.value(filter->name()).contains(preset->name());
            look.rangeBuilt = !look.written && isRangeBuilt(filter, preset->name());
            look.isDefault = preset == def;
            for (const Picture& picture : *f.pictures) {
                look.renders.push_back(rgbOf(*vtest::renderWhole(renderer, *picture.pixels)));
                look.measures.push_back(measure(picture, look.renders.back()));
            }
            for (int i = 0; i < kLevels; ++i) {
                const Rgb grey = rgbOf(*vtest::renderWhole(renderer, *(*greys)[size_t(i)]));
                double sum = 0;
                for (size_t k = 0; k < grey.size(); ++k) sum += grey.luma(k);
                look.ramp[size_t(i)] = sum / double(std::max<size_t>(1, grey.size()));
            }
            f.looks.push_back(std::move(look));
        }
        return f;
    }

    static QGuiApplication* app;
    static ShippedModel* model;
    static std::vector<Picture>* small;
    static std::vector<Picture>* camera;
    static std::vector<Picture>* smallAndCamera;
    static std::vector<fx::PixelBufferPtr>* greys;
    static QMap<QString, QSet<QString>> written;
};

QGuiApplication* PresetLooks::app = nullptr;
ShippedModel* PresetLooks::model = nullptr;
std::vector<Picture>* PresetLooks::small = nullptr;
std::vector<Picture>* PresetLooks::camera = nullptr;
std::vector<Picture>* PresetLooks::smallAndCamera = nullptr;
std::vector<fx::PixelBufferPtr>* PresetLooks::greys = nullptr;
QMap<QString, QSet<QString>> PresetLooks::written;

TEST_P(PresetLooks, HoldTheRules) {
    ASSERT_GE(small->size(), 9u) << "the photographs and scenes of " << SHARED_DATA_DIR;
    const FilterPtr filter = model->filters->filter(QString::fromStdString(GetParam()));
    ASSERT_TRUE(filter);
    const FilterLooks f = render(filter);
    ASSERT_FALSE(f.looks.empty());
    if (const CameraSize* size = cameraSize(filter->name())) {
        // The landscape by day and by night, and the face with the small pictures.
        ASSERT_EQ(f.pictures->size(), size->alsoSmall ? small->size() + 3 : 2u)
            << "the scenes and photographs at camera size";
    }
    writeTable(f);

    Failures failures;
    for (const Rule& rule : kRules) rule.check(f, failures);
    std::string report;
    for (const Failure& e : failures) {
        if (excused(e.rule, filter->name(), e.preset)) continue;
        report += "\n  " + e.rule + ": " + filter->name().toStdString() +
                  (e.preset.isEmpty() ? "" : " / " + e.preset.toStdString()) + " " + e.message;
    }
    EXPECT_TRUE(report.empty()) << report;
}

std::string filterCaseName(const testing::TestParamInfo<std::string>& info) {
    std::string s = info.param;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Filters, PresetLooks, testing::ValuesIn(filterNames()), filterCaseName);

// The exceptions name filters and presets that exist, so that none outlives what it excuses.
TEST(PresetLooksTable, ExceptionsAndMainControlsNameWhatShips) {
    vtest::useTestFolders();
    int argc = 1;
    char name[] = "preset_looks_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const ShippedModel model;
    EXPECT_GE(filterNames().size(), 85u);
    QSet<QString> rules;
    for (const Rule& r : kRules) rules.insert(QLatin1String(r.name));
    for (const Exception& e : kExceptions) {
        SCOPED_TRACE(std::string(e.rule) + " / " + e.filter + " / " + e.preset);
        EXPECT_TRUE(rules.contains(QLatin1String(e.rule)));
        EXPECT_TRUE(*e.reason);
        const FilterPtr f = model.filters->filter(QLatin1String(e.filter));
        ASSERT_TRUE(f);
        if (!*e.preset) continue;
        bool found = false;
        for (const PresetPtr& p : f->presets()) found |= p->name() == QLatin1String(e.preset);
        EXPECT_TRUE(found);
    }
    for (const MainControls& m : kMainControls)
        EXPECT_TRUE(model.filters->filter(QLatin1String(m.filter))) << m.filter;
    for (const CameraSize& c : kCameraSizeFilters)
        EXPECT_TRUE(model.filters->filter(QLatin1String(c.filter))) << c.filter;
}

// The pieces of the rules that a wrong reading would blind.
TEST(PresetLooksTable, NamesReadAsPhotographersMeanThem) {
    const auto [key, values] = numberedSeries(QStringLiteral("1526 3/4 Blue CTB"));
    EXPECT_EQ(key, QStringLiteral("# Blue CTB"));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(values[0], 0.75);
    EXPECT_EQ(numberedSeries(QStringLiteral("CC05Y")).first, QStringLiteral("CC#Y"));
    EXPECT_EQ(numberedSeries(QStringLiteral("Warm Soft Focus 2")).first,
              QStringLiteral("Warm Soft Focus #"));
    Look look;
    look.preset = QStringLiteral("Sky Tint Only");
    EXPECT_EQ(namedRegion(look).first, Top);
    look.preset = QStringLiteral("Soft Foreground");
    EXPECT_EQ(namedRegion(look).first, Bottom);
    look.preset = QStringLiteral("Dark Corners");
    EXPECT_EQ(namedRegion(look).first, Edges);
    look.preset = QStringLiteral("Crushed Blacks");
    EXPECT_EQ(namedTone(look), Shadows);
    look.preset = QStringLiteral("Warm Shadows Cool Highlights");
    EXPECT_EQ(namedTone(look), Midtones);
    look.preset = QStringLiteral("Neon Night");
    EXPECT_EQ(meantFor(look), unsigned(Night));
    look.preset = QStringLiteral("Glamour Glow");
    EXPECT_EQ(meantFor(look), unsigned(Portrait));
}

}  // namespace
