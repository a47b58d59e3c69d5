// The light effects: the reflector boards, Star, Streaks, Light and ReLight.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "effectkit/host.h"
#include "effectkit/module.h"
#include "effects/modules.h"
#include "fx/blurKernels.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

void expectColour(const fx::ParamRecord& record, double r, double g, double b) {
    EXPECT_DOUBLE_EQ(record.v.color.value[0], r);
    EXPECT_DOUBLE_EQ(record.v.color.value[1], g);
    EXPECT_DOUBLE_EQ(record.v.color.value[2], b);
}

// Each board starts from its own colour, fresh, cloned (from an instance whose colour was
// changed) and reset; brightness 0 leaves the picture as it is in every view.
TEST(Reflectors, EachBoardHasItsOwnColourAndBrightnessZeroIsInactive) {
    struct Board {
        const fx::PluginDescriptor* descriptor;
        double r, g, b;
    };
    for (const Board& board : {Board{&goldReflectorDescriptor, 1, 0.5, 0.25},
                               Board{&silverReflectorDescriptor, 1, 1, 1}}) {
        SCOPED_TRACE(board.descriptor->name());
        EffectInstance e(*board.descriptor);
        expectColour(e.record("color"), board.r, board.g, board.b);
        fx::ParamRecord& colour = e.record("color");
        expectColour(colour, colour.v.color.defaultValue[0], colour.v.color.defaultValue[1],
                     colour.v.color.defaultValue[2]);
        colour.v.color.value[1] = 0.1;
        fx::Plugin* copy = board.descriptor->clone(e.get());
        ASSERT_TRUE(copy);
        const fx::ParamRecord* copied = nullptr;
        for (int i = 0; i < copy->paramCount; ++i)
            if (std::string(copy->params[i].key) == "color") copied = &copy->params[i];
        ASSERT_TRUE(copied);
        expectColour(*copied, board.r, board.g, board.b);
        board.descriptor->destroy(copy);

        const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1);
        e.set("brightness", 0);
        for (int view : {0, 1, 2}) {
            e.set("view", view);
            EXPECT_FALSE(e.isActive());
        }
        e.set("brightness", 150);
        e.set("view", 0);
        EXPECT_TRUE(e.isActive());
        EXPECT_GT(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    }
}

// Points of light on black, some right at the edges of bands of 7 and 13 rows (a band starts
// on odd rows too), in the same places at 8 and 16 bits.
// With a spread, each point is the square of that many pixels around it.
fx::PixelBufferPtr pointsOfLight(int bytes, int background = 10, int spread = 0) {
    const int full = bytes == 1 ? 255 : 32768;
    return vtest::makePicture(61, 53, bytes, [=](int px, int py, int c) {
        if (c == 3) return bytes == 1 ? 200 : 25000;
        auto near = [&](int x, int y) {
            return std::abs(px - x) <= spread && std::abs(py - y) <= spread;
        };
        const bool lit = near(30, 26) || near(9, 13) || near(9, 14) || near(50, 7) ||
                         near(44, 39) || near(3, 52);
        return lit ? full : full * background / 100;
    });
}

// The rays of a point: the horizontal, the vertical and both diagonals, of equal length each
// way, and nothing between them.
TEST(Star, RaysRunAlongTheFourAxesAlike) {
    EffectInstance e(starDescriptor);
    e.set("view", 2);  // Stars
    e.set("StarSize", 200);
    const fx::PixelBufferPtr picture = vtest::makePicture(41, 41, 1, [](int x, int y, int c) {
        return c == 3 ? 255 : (x == 20 && y == 20 ? 255 : 0);
    });
    const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    const int straight = sample(*out, 24, 20, 0);
    EXPECT_GT(straight, 0);
    EXPECT_EQ(sample(*out, 16, 20, 0), straight);
    EXPECT_EQ(sample(*out, 20, 24, 0), straight);
    EXPECT_EQ(sample(*out, 20, 16, 0), straight);
    const int diagonal = sample(*out, 23, 23, 0);
    EXPECT_GT(diagonal, 0);
    for (auto [x, y] : {std::pair{17, 17}, std::pair{23, 17}, std::pair{17, 23}})
        EXPECT_EQ(sample(*out, x, y, 0), diagonal) << x << "," << y;
    EXPECT_EQ(sample(*out, 24, 22, 0), 0);
    EXPECT_EQ(sample(*out, 22, 25, 0), 0);
}

// The rays of a star are alike: at the same distance from a small white block, the rays along
// the four axes and the four diagonals are equally bright (a diagonal pixel lies between two axis
// distances: the axis rays' brightness is interpolated there).
TEST(Star, RaysAreEquallyBrightAtEqualDistancesInEveryDirection) {
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bytes << " bits");
        const int full = bytes == 1 ? 255 : 32768;
        constexpr int kSize = 241, kCentre = 120;
        const fx::PixelBufferPtr picture =
            vtest::makePicture(kSize, kSize, bytes, [&](int x, int y, int c) {
                return c == 3 || (std::abs(x - kCentre) <= 1 && std::abs(y - kCentre) <= 1) ? full
                                                                                            : 0;
            });
        EffectInstance e(starDescriptor);
        e.set("view", 2);  // Stars
        e.set("StarSize", 150);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        auto level = [&](int dx, int dy) {
            return double(sample(*out, kCentre + dx, kCentre + dy, 0));
        };

        // The four axis rays alike, then their mean at a distance between whole pixels.
        auto axis = [&](double d) {
            auto at = [&](int i) {
                return (level(i, 0) + level(-i, 0) + level(0, i) + level(0, -i)) / 4.0;
            };
            const int i = int(d);
            return at(i) + (d - i) * (at(i + 1) - at(i));
        };
        for (int i = 2; i <= 20; i += 6) {
            EXPECT_EQ(level(i, 0), level(-i, 0)) << i;
            EXPECT_EQ(level(i, 0), level(0, i)) << i;
            EXPECT_EQ(level(i, 0), level(0, -i)) << i;
        }
        int measured = 0;
        for (int k = 4; k <= 25; k += 3) {
            const double straight = axis(k * std::sqrt(2.0));
            if (straight < full / 50.0) continue;  // too faint to compare
            ++measured;
            for (auto [sx, sy] :
                 {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}})
                EXPECT_NEAR(level(sx * k, sy * k), straight, straight * 0.08 + 1.0)
                    << "diagonal step " << k << " towards (" << sx << ", " << sy << ")";
        }
        EXPECT_GE(measured, 3) << "the rays are too short to compare";
    }
}

// Highlights at band edges, odd band starts and a filter rectangle: bands give the whole
// render, in every view that draws rays, at 8 and 16 bits.
TEST(Star, BandsWithHighlightsAtTheirEdgesEqualTheWholeRender) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = pointsOfLight(bytes);
        for (int view : {0, 2}) {
            EffectInstance e(starDescriptor);
            e.set("view", view);
            e.set("StarSize", 250);
            e.set("matteBlur", 8);
            const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
            for (int band : {7, 13}) {
                const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
                EXPECT_EQ(vtest::maxDifference(*whole, *banded), 0)
                    << bytes << " " << view << " " << band << ": "
                    << vtest::firstDifference(*whole, *banded);
            }
            const fx::Rect filter{5, 3, 48, 58};
            const fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 11, filter);
            EXPECT_EQ(vtest::maxDifference(*whole, *part, filter), 0) << bytes << " " << view;
        }
    }
}

TEST(Star, SizeZeroScreensTheMatteAndBrightnessZeroChangesNothing) {
    const fx::PixelBufferPtr picture = pointsOfLight(1);
    EffectInstance e(starDescriptor);
    e.set("StarSize", 0);
    e.set("view", 1);
    const fx::PixelBufferPtr selection = vtest::renderWhole(e.get(), *picture);
    e.set("view", 2);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *selection), 0);
    e.set("view", 0);
    e.set("StarBrightness", 0);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

// Vari-Star: highlights at band edges, odd band starts and a filter rectangle give the whole
// render, in the Output and Stars views, with and without the star blur, at 8 and 16 bits.
TEST(VariStar, BandsWithHighlightsAtTheirEdgesEqualTheWholeRender) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = pointsOfLight(bytes, 40, 1);
        for (int view : {0, 2}) {
            for (double blur : {0.0, 12.0}) {
                EffectInstance e(variStarDescriptor);
                e.set("view", view);
                e.set("radius1", 25);
                e.set("angle", 45);
                e.set("starBlur", blur);
                e.set("matteBlur", 6);
                e.set("noise", 40);
                e.set("brightness", 800);
                e.set("matteRange", 40);
                const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
                EXPECT_GT(vtest::maxDifference(*whole, *picture), 0)
                    << bytes << " " << view << " " << blur;
                for (int band : {7, 13}) {
                    const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
                    EXPECT_EQ(vtest::maxDifference(*whole, *banded), 0)
                        << bytes << " " << view << " " << blur << " " << band << ": "
                        << vtest::firstDifference(*whole, *banded);
                }
                const fx::Rect filter{5, 3, 48, 58};
                const fx::PixelBufferPtr part = vtest::renderBanded(e.get(), *picture, 11, filter);
                EXPECT_EQ(vtest::maxDifference(*whole, *part, filter), 0)
                    << bytes << " " << view << " " << blur;
            }
        }
    }
}

// The spokes are hairlines (their inner radius is a two-thousandth of the picture height): at
// 45 degrees four spokes make an X and light the diagonals, not the axes; two spokes light one
// diagonal only.
TEST(VariStar, SpokesFollowTheAngleAndCount) {
    const fx::PixelBufferPtr picture = vtest::makePicture(81, 81, 1, [](int x, int y, int c) {
        return c == 3 ? 255 : (std::abs(x - 40) <= 2 && std::abs(y - 40) <= 2 ? 255 : 0);
    });
    EffectInstance e(variStarDescriptor);
    e.set("view", 2);
    e.set("density", 0);
    e.set("radius1", 40);
    e.set("angle", 45);
    e.set("matteRange", 40);
    const fx::PixelBufferPtr four = vtest::renderWhole(e.get(), *picture);
    auto at = [](const fx::PixelBufferPtr& p, int dx, int dy) { return sample(*p, 40 + dx, 40 + dy, 0); };
    for (auto [dx, dy] : {std::pair{16, 16}, std::pair{-16, 16}, std::pair{16, -16},
                          std::pair{-16, -16}}) {
        EXPECT_GT(at(four, dx, dy), 0) << dx << "," << dy;
        EXPECT_EQ(at(four, dx, 0), 0);
        EXPECT_EQ(at(four, 0, dy), 0);
    }
    e.set("spokes", 2);
    const fx::PixelBufferPtr two = vtest::renderWhole(e.get(), *picture);
    const int one = at(two, 16, -16) + at(two, -16, 16), other = at(two, 16, 16) + at(two, -16, -16);
    EXPECT_GT(std::max(one, other), 0);
    EXPECT_EQ(std::min(one, other), 0);

}

// The stamping's inner loops run in a baseline build or an AVX2 build, as the processor allows:
// a star large enough for full runs and soft taps, from highlights spread over the picture,
// must come out the same from both, at 8 and 16 bits.
TEST(VariStar, BothBuildsOfTheStampingGiveTheSameStars) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = pointsOfLight(bytes, 40, 1);
        fx::PixelBufferPtr renders[2];
        for (const bool portable : {false, true}) {
            fx::blurkernels::forcePortable(portable);
            EffectInstance e(variStarDescriptor);
            e.set("view", 2);
            e.set("radius1", 50);
            e.set("density", 0);
            e.set("matteRange", 100);
            e.set("mattePosition", 60);
            e.set("angle", 17);
            renders[portable] = vtest::renderWhole(e.get(), *picture);
            fx::blurkernels::forcePortable(false);
        }
        EXPECT_GT(vtest::maxDifference(*renders[0], *picture), 0) << bytes;
        EXPECT_EQ(vtest::maxDifference(*renders[0], *renders[1]), 0)
            << bytes << ": " << vtest::firstDifference(*renders[0], *renders[1]);
    }
}

TEST(VariStar, BrightnessZeroIsInactiveAndChangesNothing) {
    EffectInstance e(variStarDescriptor);
    e.set("brightness", 0);
    EXPECT_FALSE(e.isActive());
    const fx::PixelBufferPtr picture = pointsOfLight(2);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
    e.set("view", 1);
    EXPECT_TRUE(e.isActive());
}

// The defaults streak vertically only: a point lights the pixels above and below it, not those
// beside it.
TEST(Streaks, DefaultsStreakVerticallyOnly) {
    EffectInstance e(streaksDescriptor);
    const fx::PixelBufferPtr picture = pointsOfLight(1, 0);
    const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
    EXPECT_GT(sample(*out, 30, 30, 1), sample(*picture, 30, 30, 1));
    EXPECT_GT(sample(*out, 30, 22, 1), sample(*picture, 30, 22, 1));
    EXPECT_EQ(sample(*out, 34, 26, 1), sample(*picture, 34, 26, 1));
    e.set("glowBrightness", 0);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

// ---- Light and ReLight ----

// Finds the shipped images in a folder: <dir>/<folder>/<file>; user paths come back unchanged.
class FolderHost final : public fx::Host {
public:
    explicit FolderHost(std::string dir) : dir_(std::move(dir)) {}
    void imagePath(const char*, const char* folder, const char* file, char* out) override {
        const std::string path =
            folder ? dir_ + "/" + folder + "/" + (file ? file : "") : (file ? file : "");
        std::snprintf(out, kPathCapacity, "%s", path.c_str());
    }

private:
    std::string dir_;
};

enum LightView { kOutput = 0, kSelection = 1, kShape = 2, kOriginal = 3 };

// A grey PNG whose every sample is `level`.
void writeFlatPng(const std::string& path, int width, int height, int level) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(level);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// A picture with a layer mask that is not full everywhere, so that a view that wrote opaque
// alpha shows.
fx::PixelBufferPtr maskedScene(int width, int height, int bytes) {
    const fx::PixelBufferPtr p = vtest::makeScene(width, height, bytes, 5);
    const int full = bytes == 1 ? 255 : 32768;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) vtest::setSample(*p, x, y, 3, (x * 7 + y * 3) % full);
    return p;
}

class LightFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string file(const char* name) const { return dir.path().toStdString() + "/" + name; }
    QTemporaryDir dir;
};

#ifdef VORLIX_BUILT_DATA_DIR
// A pattern placed, rotated and corner-pinned, blurred, with a colour preset and a shadow:
// bands (with odd starts and a filter rectangle) give the whole render at 8 and 16 bits, in
// the Output, Selection and Shape views, with the layer mask kept.
TEST_F(LightFixture, PlacedPatternWithColourAndShadowBandsEqualTheWholeRender) {
    FolderHost host(std::string(VORLIX_BUILT_DATA_DIR) + "/images");
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = maskedScene(70, 52, bytes);
        for (int view : {kOutput, kSelection, kShape}) {
            for (bool blurred : {false, true}) {
                if (blurred && view != kOutput) continue;  // the light blur is Output's alone
                EffectInstance e(lightDescriptor);
                e.set("pattern", 4);  // "203 Double Hung Window"
                e.set("compositeFunc", 6);  // Darken
                e.set("lColorPresets", 12);
                e.set("sBrightness", 60);
                e.set("lBrightness", 150);
                e.set("sBlurX", 20);
                e.set("dveRotate", 30);
                e.set("dveScaleX", 140);
                e.record("dveCornerPinUL").v.point.value[0] = -0.6;
                e.set("matteBlur", 10);
                e.set("lBlurX", blurred ? 25 : 0);
                e.set("view", view);
                SCOPED_TRACE(std::to_string(bytes) + " bytes, view " + std::to_string(view) +
                             (blurred ? ", blurred" : ""));
                const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
                EXPECT_GT(vtest::maxDifference(*whole, *picture), 0);
                EXPECT_EQ(vtest::faultOf(*picture, *whole, picture->bounds, vtest::Alpha::Kept),
                          "");
                for (int band : {9}) {
                    const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
                    EXPECT_EQ(vtest::maxDifference(*whole, *banded), 0)
                        << band << ": " << vtest::firstDifference(*whole, *banded);
                }
                const fx::Rect filter{7, 5, 45, 61};
                const fx::PixelBufferPtr part =
                    vtest::renderBanded(e.get(), *picture, 11, filter);
                EXPECT_EQ(vtest::maxDifference(*whole, *part, filter), 0);
            }
        }
    }
}
#endif

// A swatch preset lights in the swatch's colour whatever "lColor" holds.
TEST_F(LightFixture, ColourPresetWinsOverTheColourRecord) {
    const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1);
    EffectInstance a(lightDescriptor), b(lightDescriptor);
    for (const EffectInstance* e : {&a, &b}) e->set("lColorPresets", 3);
    fx::ParamRecord& colour = b.record("lColor");
    colour.v.color.value[0] = 0.1, colour.v.color.value[1] = 0.9, colour.v.color.value[2] = 0.2;
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(a.get(), *picture),
                                   *vtest::renderWhole(b.get(), *picture)),
              0);
    b.set("lColorPresets", 0);
    EXPECT_GT(vtest::maxDifference(*vtest::renderWhole(a.get(), *picture),
                                   *vtest::renderWhole(b.get(), *picture)),
              0);
}

// No shape in the Shape view is black inside the rectangle only, with the layer mask kept.
TEST_F(LightFixture, ShapeViewWithoutAShapeWritesOnlyTheRectangle) {
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = maskedScene(40, 30, bytes);
        EffectInstance e(lightDescriptor);
        e.set("view", kShape);
        const fx::Rect rect{4, 6, 20, 31};
        const fx::PixelBufferPtr out = vtest::renderPart(e.get(), *picture, rect);
        EXPECT_EQ(vtest::faultOf(*picture, *out, rect, vtest::Alpha::Kept), "");
        for (int c = 0; c < 3; ++c) EXPECT_EQ(sample(*out, 10, 10, c), 0);
        e.set("view", kSelection);
        const fx::PixelBufferPtr selection = vtest::renderPart(e.get(), *picture, rect);
        EXPECT_EQ(vtest::faultOf(*picture, *selection, rect, vtest::Alpha::Kept), "");
    }
}

// The shape displaced by the picture's own luminance lines up across bands too.
TEST_F(LightFixture, DisplacedShapeBandsEqualTheWholeRender) {
    const std::string ramp = file("ramp.png");
    QImage image(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.scanLine(y)[x] = uint8_t((x * 4 + y * 3) % 256);
    ASSERT_TRUE(image.save(QString::fromStdString(ramp), "PNG"));
    for (int bytes : {1, 2}) {
        const fx::PixelBufferPtr picture = maskedScene(60, 45, bytes);
        EffectInstance e(lightDescriptor);
        e.set("pattern", 1);
        e.record("shapeFile").setText(ramp.c_str());
        e.set("lDisplacement", -35);
        e.set("view", kShape);
        const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
        const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, 7);
        EXPECT_EQ(vtest::maxDifference(*whole, *banded), 0)
            << bytes << ": " << vtest::firstDifference(*whole, *banded);
    }
}

// The shape is placed and blurred once and kept for the bands that follow; every change it
// depends on (its blur, its placement, its file, the depth, the picture size) makes it anew,
// so one instance renders what a fresh one with the same settings does.
TEST_F(LightFixture, KeptShapeFollowsEverySettingItDependsOn) {
    const std::string ramp = file("ramp.png"), other = file("other.png");
    QImage image(64, 48, QImage::Format_Grayscale8);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.scanLine(y)[x] = uint8_t((x * 4 + y * 5) % 256);
    ASSERT_TRUE(image.save(QString::fromStdString(ramp), "PNG"));
    ASSERT_TRUE(image.mirrored(true, false).save(QString::fromStdString(other), "PNG"));
    struct Step {
        const char* what;
        std::function<void(EffectInstance&)> change;
        int width, bytes;
    };
    const std::vector<Step> steps = {
        {"first render", [](EffectInstance&) {}, 60, 1},
        {"shape blur", [](EffectInstance& e) { e.set("sBlurX", 12); }, 60, 1},
        {"placement", [](EffectInstance& e) { e.set("dveRotate", 30); }, 60, 1},
        {"scale", [](EffectInstance& e) { e.set("dveScaleX", 60); }, 60, 1},
        {"file", [&](EffectInstance& e) { e.record("shapeFile").setText(other.c_str()); }, 60, 1},
        {"depth", [](EffectInstance&) {}, 60, 2},
        {"picture size", [](EffectInstance&) {}, 52, 2},
    };
    EffectInstance kept(lightDescriptor);
    std::vector<std::function<void(EffectInstance&)>> applied;
    auto setUp = [&](EffectInstance& e) {
        e.set("pattern", 1);
        e.record("shapeFile").setText(ramp.c_str());
        e.set("view", kShape);
    };
    setUp(kept);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(kept);
        applied.push_back(step.change);
        EffectInstance fresh(lightDescriptor);
        setUp(fresh);
        for (const auto& change : applied) change(fresh);
        const fx::PixelBufferPtr picture = maskedScene(step.width, 45, step.bytes);
        const fx::PixelBufferPtr expected = vtest::renderWhole(fresh.get(), *picture);
        const fx::PixelBufferPtr banded = vtest::renderBanded(kept.get(), *picture, 9);
        EXPECT_EQ(vtest::maxDifference(*expected, *banded), 0)
            << vtest::firstDifference(*expected, *banded);
        EXPECT_EQ(vtest::maxDifference(*expected, *vtest::renderWhole(kept.get(), *picture)), 0);
    }
}

// Difference of a full matte and a full shape is black, at 16 bits as at 8.
TEST_F(LightFixture, DifferenceOfFullMatteAndFullShapeIsBlack) {
    const std::string white = file("white.png");
    writeFlatPng(white, 8, 8, 255);
    for (int bytes : {1, 2}) {
        const int full = bytes == 1 ? 255 : 32768;
        const fx::PixelBufferPtr picture = vtest::makePicture(
            16, 12, bytes, [=](int, int, int c) { return c == 3 ? full : full; });
        EffectInstance e(lightDescriptor);
        e.set("pattern", 1);
        e.record("shapeFile").setText(white.c_str());
        e.set("compositeFunc", 5);
        e.set("mattePosition", 100);
        e.set("view", kSelection);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(sample(*out, 8, 6, 0), 0) << bytes;
        e.set("compositeFunc", 1);  // Add: full
        EXPECT_EQ(sample(*vtest::renderWhole(e.get(), *picture), 8, 6, 0), full) << bytes;
    }
}

// A colour picture as the user's own shape lights by its grey, the truncated mean of its red,
// green and blue, as a colour JPEG does: a colour PNG (plain, with alpha, or with a palette)
// gives the shape of the grey PNG of those means.
TEST_F(LightFixture, ColourUserFilesShapeByTheirGrey) {
    const auto colour = [](int x, int y) {
        return qRgb((x * 16) % 256, 255 - (y * 16) % 256, (x * y * 8) % 256);
    };
    QImage grey(16, 16, QImage::Format_Grayscale8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb c = colour(x, y);
            grey.scanLine(y)[x] = uint8_t((qRed(c) + qGreen(c) + qBlue(c)) / 3);
        }
    const std::string greyPath = file("grey.png");
    ASSERT_TRUE(grey.save(QString::fromStdString(greyPath), "PNG"));
    const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1);
    const auto shapeOf = [&](const std::string& path) {
        EffectInstance e(lightDescriptor);
        e.set("pattern", 1);
        e.record("shapeFile").setText(path.c_str());
        e.set("view", kShape);
        return vtest::renderWhole(e.get(), *picture);
    };
    const fx::PixelBufferPtr expected = shapeOf(greyPath);
    EXPECT_GT(sample(*expected, 20, 15, 0), 0);
    struct Case {
        const char* name;
        QImage::Format format;
    };
    for (const Case& c :
         {Case{"rgb.png", QImage::Format_RGB888}, Case{"rgba.png", QImage::Format_ARGB32},
          Case{"palette.png", QImage::Format_Indexed8}}) {
        SCOPED_TRACE(c.name);
        QImage image(16, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) image.setPixel(x, y, colour(x, y));
        image = image.convertToFormat(c.format, Qt::ThresholdDither | Qt::AvoidDither);
        ASSERT_TRUE(!image.isGrayscale());
        const std::string path = file(c.name);
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        const fx::PixelBufferPtr shape = shapeOf(path);
        EXPECT_EQ(vtest::maxDifference(*expected, *shape), 0)
            << vtest::firstDifference(*expected, *shape);
    }
}

// A user file that is missing, huge, truncated or not a picture is an empty shape: with Shape
// Only nothing is lit, and a shadow darkens the whole picture; no crash.
TEST_F(LightFixture, UnreadableUserFilesAreAnEmptyShape) {
    const std::string truncated = file("truncated.png"), text = file("notes.png"),
                      huge = file("huge.png");
    writeFlatPng(truncated, 64, 64, 200);
    std::filesystem::resize_file(truncated, 40);
    std::ofstream(text) << "not a picture";
    writeFlatPng(huge, 4, 4, 255);
    std::filesystem::resize_file(huge, (uintmax_t(1) << 30) + (uintmax_t(2) << 20));
    const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 1);
    for (const std::string& path : {file("missing.png"), truncated, text, huge}) {
        SCOPED_TRACE(path);
        EffectInstance e(lightDescriptor);
        e.set("pattern", 1);
        e.record("shapeFile").setText(path.c_str());
        e.set("view", kShape);
        const fx::PixelBufferPtr shape = vtest::renderWhole(e.get(), *picture);
        EXPECT_EQ(sample(*shape, 20, 15, 0), 0);
        e.set("view", kOutput);
        e.set("sBrightness", 100);
        e.set("lBlurX", 0);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(sample(*out, 20, 15, c), 0);
    }
}

// The shape settings are offered only when a shape can exist: a pattern, or "Input" with a
// file; "shapeFile" only for "Input"; the second blur only while its gang is off. A hosted
// instance shows a chosen swatch's colour in "lColor".
TEST(Light, SettingsAreOfferedWhenTheyCanAct) {
    EffectInstance e(lightDescriptor);
    auto changed = [&](const char* key, double value) {
        e.set(key, value);
        for (int i = 0; i < e->paramCount; ++i)
            if (std::string(e->params[i].key ? e->params[i].key : "") == key)
                lightDescriptor.parameterChanged(e.get(), i);
    };
    EXPECT_FALSE(e.record("compositeFunc").isEnabled());
    EXPECT_FALSE(e.record("shapeFile").isEnabled());
    changed("pattern", 1);
    EXPECT_TRUE(e.record("shapeFile").isEnabled());
    EXPECT_FALSE(e.record("sOpacity").isEnabled());
    e.record("shapeFile").setText("/somewhere/gobo.png");
    changed("pattern", 1);
    EXPECT_TRUE(e.record("sOpacity").isEnabled());
    EXPECT_TRUE(e.record("dveRotate").isEnabled());
    EXPECT_FALSE(e.record("sBlurY").isEnabled());
    changed("sBlurGang", 0);
    EXPECT_TRUE(e.record("sBlurY").isEnabled());
    changed("pattern", 40);
    EXPECT_FALSE(e.record("shapeFile").isEnabled());
    EXPECT_TRUE(e.record("compositeFunc").isEnabled());

    e->flags |= fx::PluginHosted;
    changed("lColorPresets", 1);  // "101 Lavender Blue"
    EXPECT_FALSE(e.record("lColor").isEnabled());
    expectColour(e.record("lColor"), 0.78, 0.46, 0.65);
    changed("lColorPresets", 0);
    EXPECT_TRUE(e.record("lColor").isEnabled());
    expectColour(e.record("lColor"), 1, 1, 1);
}

// The spot follows the picture's aspect: one instance rendering a landscape and then a portrait
// picture gives what a fresh instance gives for the portrait.
TEST(ReLight, SpotFollowsThePicturesAspect) {
    const fx::PixelBufferPtr wide = vtest::makeScene(60, 30, 1), tall = vtest::makeScene(30, 60, 1);
    EffectInstance used(reLightDescriptor), fresh(reLightDescriptor);
    for (const EffectInstance* e : {&used, &fresh}) e->set("view", kShape);  // "Light"
    vtest::renderWhole(used.get(), *wide);
    const fx::PixelBufferPtr a = vtest::renderWhole(used.get(), *tall);
    const fx::PixelBufferPtr b = vtest::renderWhole(fresh.get(), *tall);
    EXPECT_EQ(vtest::maxDifference(*a, *b), 0);
    // Round on the picture: as far lit across as down.
    EXPECT_EQ(sample(*b, 15 + 7, 30, 0) > 0, sample(*b, 15, 30 + 7, 0) > 0);
}

TEST(ReLight, ZeroRadiiGiveNoLightAndAHardDiscWithoutFalloff) {
    const fx::PixelBufferPtr picture = vtest::makeScene(40, 40, 2);
    EffectInstance e(reLightDescriptor);
    e.set("view", kShape);
    e.set("sRadius", 0);
    e.set("sFalloffRadius", 0);
    const fx::PixelBufferPtr none = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*none, 20, 20, 0), 0);
    e.set("sRadius", 50);
    const fx::PixelBufferPtr disc = vtest::renderWhole(e.get(), *picture);
    EXPECT_EQ(sample(*disc, 20, 20, 0), 32768);
    EXPECT_EQ(sample(*disc, 20, 2, 0), 0);
    e.set("view", kOutput);
    e.set("lBrightness", 0);
    EXPECT_EQ(vtest::maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
}

}  // namespace
