/*
 * Tests the diffusion effect: its parameter records and texture catalogue, how its controls enable
 * and gang one another, the modes that combine a texture with the selection matte, the margin it
 * asks for, its views, and how texture files are found, placed, cached and turned black when
 * unreadable. FolderHost sends image lookups into a temporary folder, and DiffusionTest creates
 * its Textures subfolder before each test, so write() can put files there that the effect then
 * loads by catalogue row. Most renders compare a whole render with a banded one at both 8 and 16
 * bits. A last test, built only when the data folder is defined, regenerates every catalogue
 * texture and compares it with the built copy.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "effectkit/host.h"
#include "effectkit/textureLoader.h"
#include "effects/diffusion.h"
#include "effects/modules.h"
#include "effects/textureCatalogue.h"
#include "fx/blurFilter.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

using vtest::EffectInstance;
using vtest::firstDifference;
using vtest::maxDifference;
using vtest::sample;

namespace {

// Values for the view parameter as the tests pass them through set("view", ...).
enum View { kOutput = 0, kSelection = 1, kTexture = 2, kOriginal = 3 };

// Finds the shipped images in a folder of the test's own: <dir>/<folder>/<file>.
class FolderHost final : public fx::Host {
public:
    explicit FolderHost(std::string dir) : dir_(std::move(dir)) {}
    // A null folder or file counts as empty; snprintf writes at most kPathCapacity bytes into out,
    // the terminating zero included.
    void imagePath(const char*, const char* folder, const char* file, char* out) override {
        const std::string path = dir_ + "/" + (folder ? folder : "") + "/" + (file ? file : "");
        std::snprintf(out, kPathCapacity, "%s", path.c_str());
    }

private:
    std::string dir_;
};

// A greyscale PNG of the given size whose sample at (x, y) is value(x, y).
QByteArray greyPng(int width, int height, const std::function<int(int, int)>& value) {
    // Format_Grayscale8 stores one byte per pixel, so scanLine(y)[x] is pixel x, and the uint8_t
    // cast keeps only the low byte of each value.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.scanLine(y)[x] = uint8_t(value(x, y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saved to memory as PNG; the tests store these bytes under .jpg names and still expect them
    // to load, so the effect must read a texture by its content rather than its extension.
    image.save(&buffer, "PNG");
    return bytes;
}

class DiffusionTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp stops the test before its body runs, so no test writes into a
        // folder that failed to be created.
        ASSERT_TRUE(dir.isValid());
        std::filesystem::create_directories(textures());
    }
    // write() puts files here, and the effect reads them through host, whose root is the same
    // folder.
    std::string textures() const { return dir.path().toStdString() + "/Textures"; }
    void write(const char* file, const QByteArray& bytes) const {
        std::ofstream out(textures() + "/" + file, std::ios::binary);
        out.write(bytes.constData(), bytes.size());
    }
    // The catalogue row of a label.
    static int row(const char* label) {
        // Linear search by label; an unknown label records a failure and falls back to 0, the row
        // the file-name checks skip.
        for (int i = 0; i < diffusion::kTextureRows; ++i)
            if (std::strcmp(diffusion::kTextures[i].label, label) == 0) return i;
        ADD_FAILURE() << "no texture " << label;
        return 0;
    }

    QTemporaryDir dir;
    // Declared after dir because members are built in declaration order and host's initialiser
    // reads dir.path().
    FolderHost host{dir.path().toStdString()};
};

TEST(Diffusion, RecordsAndCatalogueAsDefined) {
    EffectInstance e(diffusionDescriptor);
    EXPECT_EQ(e->paramCount, 43);
    EXPECT_EQ(e->inputCount, 1);
    // Both bits 0 and 3 must be set.
    EXPECT_EQ(e->flags & 9u, 9u);
    // keys[i] pairs with record at[i]; the two nullptr entries expect records 10 and 15 to have a
    // null key, which EXPECT_STREQ accepts only when both sides are null. Record 4 is left out of
    // the table and checked on its own.
    const char* keys[] = {
        "background", "view",         "glow",      "diffusion", "glowBrightness", "glowBlurH",
        "glowBlurV",  "glowBlurGang", "glowColor", nullptr,     "matte",          "mattePosition",
        "matteRange", "matteBlur",    nullptr,     "texture",   "diffTexture",    "diffTexBlend"};
    const int at[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (size_t i = 0; i < std::size(at); ++i) EXPECT_STREQ(e->param(at[i])->key, keys[i]) << at[i];
    EXPECT_STREQ(e->param(4)->key, "glowBlend");
    EXPECT_EQ(e->param(42)->type, fx::ParamGroupEnd);
    EXPECT_EQ(e.record("diffusion").v.list.value, 1);  // "Spread"
    EXPECT_EQ(e.record("glowBrightness").v.range.defaultValue, 75);
    EXPECT_TRUE(e.record("glowBrightness").hasFlag(0x4000));
    EXPECT_EQ(e.record("glowBlurH").v.range.defaultValue, 20);
    EXPECT_EQ(e.record("matteRange").v.range.defaultValue, 80);
    EXPECT_TRUE(e.record("diffTexture").hasFlag(fx::ParamNotify | 0x200));
    EXPECT_FALSE(e.record("diffTexBlend").isEnabled());

    const fx::ParamRecord& list = e.record("diffTexture");
    // Items 0 and 50 pin both ends of the 51-entry list.
    ASSERT_EQ(list.v.list.count, 51);
    EXPECT_STREQ(list.v.list.items[0], "None");
    EXPECT_STREQ(list.v.list.items[50], "Wood Fragmented");
    EXPECT_STREQ(e.record("diffTexBlend").v.list.items[5], "Difference");
    // File names: the label in lower case, spaces to underscores, none before a closing number;
    // "Water Bubbly 1" is the one exception.
    for (int i = 1; i < diffusion::kTextureRows; ++i) {
        std::string name;
        const std::string label = diffusion::kTextures[i].label;
        for (size_t k = 0; k < label.size(); ++k) {
            const char c = label[k];
            if (c == ' ') {
                // label[k + 1] after a trailing space reads the string's terminating zero, which
                // is not a digit. Traced: "Wood Broom" gives wood_broom, "Metal Rust 1" gives
                // metal_rust1.
                if (!std::isdigit(static_cast<unsigned char>(label[k + 1]))) name += '_';
            } else {
                name += char(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        // Without this exception the rule would give water_bubbly1.
        if (label == "Water Bubbly 1") name = "water_bubbly";
        EXPECT_EQ(diffusion::kTextures[i].file, name + ".jpg");
    }
    EXPECT_STREQ(diffusionDescriptor.name(), "Vexo Diffusion");
    EXPECT_STREQ(diffusionDescriptor.category(), "Carrowin Vexo v1 Diffusion");
}

TEST(Diffusion, TheTextureEnablesItsBlendAndTheGlowBlurIsGanged) {
    EffectInstance e(diffusionDescriptor);
    // Any row other than 0 enables the blend list, and going back to row 0 disables it again.
    e.set("diffTexture", 3);
    EXPECT_TRUE(e.record("diffTexBlend").isEnabled());
    e.set("diffTexture", 0);
    EXPECT_FALSE(e.record("diffTexBlend").isEnabled());
    // With the gang on by default, the horizontal glow blur is copied to the vertical one; turning
    // the gang off enables the vertical control instead.
    e.set("glowBlurH", 42);
    EXPECT_EQ(e.record("glowBlurV").v.range.value, 42);
    e.set("glowBlurGang", 0);
    EXPECT_TRUE(e.record("glowBlurV").isEnabled());
}

// The combine table against its closed forms, full scale included, at both depths.
TEST(Diffusion, CombineModesMatchTheirClosedForms) {
    using F = std::function<int64_t(int64_t t, int64_t m, int64_t full)>;
    // forms[mode] is the expected result of texture t and matte m on the scale full, one per mode
    // index below BlendCount. Traced for Screen at 8 bits with t and m both 255: 255 + 255 - 255 =
    // 255, so white stays white.
    const F forms[] = {
        [](int64_t t, int64_t, int64_t) { return t; },
        [](int64_t t, int64_t m, int64_t full) { return std::min(t + m, full); },
        [](int64_t t, int64_t m, int64_t) { return std::max<int64_t>(t - m, 0); },
        [](int64_t t, int64_t m, int64_t full) { return t * m / full; },
        [](int64_t t, int64_t m, int64_t full) { return m + t - t * m / full; },
        [](int64_t t, int64_t m, int64_t full) { return m + t - 2 * t * m / full; },
        [](int64_t t, int64_t m, int64_t) { return std::min(t, m); },
        [](int64_t t, int64_t m, int64_t) { return std::max(t, m); },
    };
    for (int bytes : {1, 2}) {
        const int64_t full = bytes == 1 ? 255 : 32768;
        // The pairs reach both ends of the scale, an uneven pair each way round and a value near
        // each end; at 8 bits {191, 85} under the t x m / full form gives 16235 / 255 = 63,
        // truncated.
        const int64_t pairs[][2] = {{0, 0},
                                    {full, full},
                                    {full, 0},
                                    {0, full},
                                    {full * 3 / 4, full / 3},
                                    {full / 3, full * 3 / 4},
                                    {full / 2, full / 2},
                                    {17, full - 5}};
        const int n = int(std::size(pairs));
        for (int mode = 0; mode < diffusion::BlendCount; ++mode) {
            // Both buffers are single-channel rows of n pixels; combineTexture writes its result
            // into matte in place, so the results are read from matte.
            fx::PixelBuffer matte(n, 1, 1, bytes), texture(n, 1, 1, bytes);
            for (int i = 0; i < n; ++i) {
                vtest::setSample(texture, i, 0, 0, int(pairs[i][0]));
                vtest::setSample(matte, i, 0, 0, int(pairs[i][1]));
            }
            diffusion::combineTexture(matte, texture, matte.bounds, mode);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(sample(matte, i, 0, 0), forms[mode](pairs[i][0], pairs[i][1], full))
                    << "mode " << mode << ", " << 8 * bytes << " bits, t " << pairs[i][0] << ", m "
                    << pairs[i][1];
        }
    }
    // What the forms mean: the exclusion of full with full is 0 also at 16 bits (2 t m passes
    // 2^31 there), Screen of a white texture is white, Subtract takes the matte from the texture.
    fx::PixelBuffer m(1, 1, 1, 2), t(1, 1, 1, 2);
    vtest::setSample(m, 0, 0, 0, 32768);
    vtest::setSample(t, 0, 0, 0, 32768);
    diffusion::combineTexture(m, t, m.bounds, diffusion::BlendDifference);
    EXPECT_EQ(sample(m, 0, 0, 0), 0);
    fx::PixelBuffer m8(2, 1, 1, 1), t8(2, 1, 1, 1);
    vtest::setSample(t8, 0, 0, 0, 200), vtest::setSample(m8, 0, 0, 0, 50);
    vtest::setSample(t8, 1, 0, 0, 50), vtest::setSample(m8, 1, 0, 0, 200);
    // Subtract clamps at zero: 200 - 50 gives 150, while 50 - 200 gives 0 rather than a negative
    // value.
    diffusion::combineTexture(m8, t8, m8.bounds, diffusion::BlendSubtract);
    EXPECT_EQ(sample(m8, 0, 0, 0), 150);
    EXPECT_EQ(sample(m8, 1, 0, 0), 0);
}

TEST(Diffusion, TheMarginChainsTheMatteBlurAndTheGlowBlur) {
    fx::PixelBufferPtr picture = vtest::makeScene(60, 100, 1);
    EffectInstance e(diffusionDescriptor);
    e.set("matteBlur", 50);  // 5 pixels of a 100-pixel-high picture
    e.set("glowBlurH", 30);  // 3 pixels
    // Radii are fractions of the picture height: 50 on 100 rows is 5 pixels, 30 is 3.
    const int matte = fx::BlurFilter::margin(5.0f, false, 1);
    const int glow = fx::BlurFilter::margin(3.0f, false, 1);
    const vtest::Margins m = vtest::effectMargins(e.get(), *picture, fx::Rect{40, 20, 60, 40});
    // The two margins add up: the glow blur works on the blurred matte, so a band needs room for
    // both blurs, more than either alone.
    EXPECT_EQ(m.top, matte + glow);
    EXPECT_EQ(m.left, matte + glow);
    EXPECT_GT(m.top, std::max(matte, glow));
}

TEST(Diffusion, NeutralBrightnessOriginalAndTheSelectionView) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(48, 40, bytes);
        EffectInstance e(diffusionDescriptor);
        EXPECT_TRUE(e.isActive());
        EXPECT_GT(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("glowBrightness", 0);
        // Brightness 0 gives no glow, so the output equals the source exactly at both depths.
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);
        e.set("glowBrightness", 120);
        e.set("view", kOriginal);
        // The original view passes the source through unchanged, also when rendered in bands.
        EXPECT_EQ(maxDifference(*vtest::renderBanded(e.get(), *picture, 9), *picture), 0);

        // The selection is shown in the colour channels; the layer mask stays.
        e.set("view", kSelection);
        e.set("glowBrightness", 0);  // the selection view does not need the glow
        const fx::PixelBufferPtr view = vtest::renderWhole(e.get(), *picture);
        int lit = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                EXPECT_EQ(sample(*view, x, y, 3), sample(*picture, x, y, 3));
                // Channels 0 and 2 agree, so the selection is drawn as grey, and some pixel must
                // be lit for the view to show anything.
                EXPECT_EQ(sample(*view, x, y, 0), sample(*view, x, y, 2));
                lit += sample(*view, x, y, 0) > 0;
            }
        EXPECT_GT(lit, 0);
        // Without a texture the blend mode does not matter.
        e.set("diffTexBlend", diffusion::BlendMultiply);
        EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *view), 0);
    }
}

TEST(Diffusion, TextureViewWithoutATextureBlackensOnlyTheRectanglesColours) {
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(30, 20, bytes);
        EffectInstance e(diffusionDescriptor);
        e.set("view", kTexture);
        const fx::Rect part{4, 5, 15, 22};
        const fx::PixelBufferPtr out = vtest::renderPart(e.get(), *picture, part);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inside = part.contains(fx::Point{x, y});
                for (int c = 0; c < 4; ++c) {
                    // Inside the rendered part only channels 0 to 2 go black; the mask channel and
                    // every pixel outside the part keep the source's values.
                    const int expected = inside && c < 3 ? 0 : sample(*picture, x, y, c);
                    ASSERT_EQ(sample(*out, x, y, c), expected) << x << ", " << y << ", " << c;
                }
            }
    }
}

TEST_F(DiffusionTest, ATextureIsStretchedOverTheWholePicture) {
    // An 8 x 8 texture, 40 on its left half and 220 on its right; stretched over 64 columns,
    // column 2 falls in its left half and column 61 in its right.
    write("clouds.jpg", greyPng(8, 8, [](int x, int) { return x < 4 ? 40 : 220; }));
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(64, 30, bytes);
        EffectInstance e(diffusionDescriptor);
        e.set("diffTexture", row("Clouds"));
        e.set("view", kTexture);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        const int full = bytes == 1 ? 255 : 32768;
        // The left half of the texture covers the left half of the picture, in every row.
        for (int y : {0, 15, 29}) {
            // At 16 bits the byte is rescaled to 32768: 40 gives 40 x 32768 / 255 = 5140, within 4
            // either way; at 8 bits the tolerance is 2.
            EXPECT_NEAR(sample(*out, 2, y, 1), 40 * full / 255, 2 * bytes);
            EXPECT_NEAR(sample(*out, 61, y, 1), 220 * full / 255, 2 * bytes);
            EXPECT_EQ(sample(*out, 2, y, 3), sample(*picture, 2, y, 3));
        }
    }
}

// The texture placed, rotated and corner-pinned still lines up when the picture is rendered in
// bands, at both depths, in the texture view and in the glow.
TEST_F(DiffusionTest, APlacedTextureInBandsEqualsTheWholeRender) {
    write("stone_marble.jpg",
          greyPng(16, 12, [](int x, int y) { return (x * 37 + y * 91 + x * y * 5) % 256; }));
    for (int bytes : {1, 2}) {
        fx::PixelBufferPtr picture = vtest::makeScene(56, 44, bytes);
        EffectInstance e(diffusionDescriptor);
        e.set("diffTexture", row("Stone Marble"));
        // Rotation, x scale and a moved corner pin make each pixel's texture position depend on
        // where it lies, which every band must reproduce exactly.
        e.set("dveRotate", 30);
        e.set("dveScaleX", 80);
        fx::ParamRecord& corner = e.record("dveCornerPinUL");
        corner.v.point.value[0] = -0.4;
        corner.v.point.value[1] = -0.45;
        e.set("matteBlur", 20);
        e.set("glowBlurH", 25);
        for (int view : {kTexture, kOutput})
            for (int blend : {diffusion::BlendTextureOnly, diffusion::BlendMultiply}) {
                e.set("view", view);
                e.set("diffTexBlend", blend);
                const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
                // Each combination must change the picture, so a render that passes the source
                // through cannot satisfy the band check.
                EXPECT_GT(maxDifference(*whole, *picture), 0);
                // Two band sizes put the band edges at different rows of the picture.
                for (int band : {5, 16}) {
                    const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band);
                    EXPECT_EQ(maxDifference(*whole, *banded), 0)
                        << "view " << view << ", blend " << blend << ", bands of " << band << ", "
                        << 8 * bytes << " bits: " << firstDifference(*whole, *banded);
                }
            }
    }
}

// A texture that cannot be read is black: the texture view is black, "Texture Only" selects
// nothing (no glow), and "Add" leaves the matte as it is.
TEST_F(DiffusionTest, MissingTruncatedOrForeignFilesGiveABlackTexture) {
    const QByteArray png = greyPng(16, 16, [](int x, int y) { return x * 16 + y; });
    // The first half of a valid PNG stands for a truncated file and plain text for a foreign one;
    // no file is written for "Metal Rust 1", so it is missing.
    write("glass.jpg", png.left(png.size() / 2));
    write("plastic.jpg", QByteArray("this is no picture"));
    for (const char* label : {"Metal Rust 1", "Glass", "Plastic"})  // missing, truncated, foreign
        for (int bytes : {1, 2}) {
            SCOPED_TRACE(label);
            fx::PixelBufferPtr picture = vtest::makeScene(40, 32, bytes);
            EffectInstance e(diffusionDescriptor);
            e.set("diffTexture", row(label));
            e.set("view", kTexture);
            const fx::PixelBufferPtr texture = vtest::renderWhole(e.get(), *picture);
            for (int y = 0; y < 32; y += 7)
                for (int x = 0; x < 40; x += 5) {
                    EXPECT_EQ(sample(*texture, x, y, 0), 0);
                    EXPECT_EQ(sample(*texture, x, y, 3), sample(*picture, x, y, 3));
                }
            e.set("view", kOutput);
            // With a black texture the default blend selects nothing, so no glow is added and the
            // output equals the source.
            EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture), *picture), 0);

            // plain has no texture at all; Add with a black texture adds zero, so e's selection
            // must equal plain's.
            EffectInstance plain(diffusionDescriptor);
            plain.set("view", kSelection);
            e.set("view", kSelection);
            e.set("diffTexBlend", diffusion::BlendAdd);
            EXPECT_EQ(maxDifference(*vtest::renderWhole(e.get(), *picture),
                                    *vtest::renderWhole(plain.get(), *picture)),
                      0);
        }
}

TEST_F(DiffusionTest, TheTextureFileIsReadOncePerNameAndDepth) {
    write("wood_broom.jpg", greyPng(4, 4, [](int, int) { return 100; }));
    fx::PixelBufferPtr picture = vtest::makeScene(20, 10, 1);
    EffectInstance e(diffusionDescriptor);
    e.set("diffTexture", row("Wood Broom"));
    e.set("view", kTexture);
    // At 8 bits the loaded byte appears as it is: 100.
    EXPECT_EQ(sample(*vtest::renderWhole(e.get(), *picture), 3, 3, 0), 100);
    // A changed file is not read again while the name and depth stay.
    write("wood_broom.jpg", greyPng(4, 4, [](int, int) { return 10; }));
    EXPECT_EQ(sample(*vtest::renderWhole(e.get(), *picture), 3, 3, 0), 100);
    fx::PixelBufferPtr picture16 = vtest::makeScene(20, 10, 2);
    // A new depth loads the file again, so the changed value 10 now appears, scaled to 10 x 32768
    // / 255 = 1285, within 2.
    EXPECT_NEAR(sample(*vtest::renderWhole(e.get(), *picture16), 3, 3, 0), 10 * 32768 / 255, 2);
}

#ifdef VORLIX_BUILT_DATA_DIR
// The build draws every texture of the catalogue; each loads as a full-range greyscale picture,
// and drawing them again gives the same bytes.
TEST(DiffusionTextures, EveryCatalogueFileIsBuiltLoadsAndIsReproducible) {
    // The built textures are compared with a fresh set that the program named by
    // VORLIX_TEXTURE_ART writes into a temporary folder.
    const std::string built = std::string(VORLIX_BUILT_DATA_DIR) + "/images/Textures/";
    QTemporaryDir again;
    ASSERT_TRUE(again.isValid());
    const std::string command =
        std::string("\"") + VORLIX_TEXTURE_ART + "\" \"" + again.path().toStdString() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int i = 1; i < diffusion::kTextureRows; ++i) {
        const char* file = diffusion::kTextures[i].file;
        SCOPED_TRACE(file);
        const std::string path = built + file;
        ASSERT_TRUE(std::filesystem::exists(path));
        const fx::PixelBufferPtr image = fx::loadImageFile(path.c_str(), false, nullptr, nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->channels, 1);
        EXPECT_EQ(image->width, 512);
        EXPECT_EQ(image->height, 512);
        // low starts at the top of the byte range and high at the bottom, so the first sample sets
        // both.
        int low = 255, high = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                low = std::min(low, sample(*image, x, y, 0));
                high = std::max(high, sample(*image, x, y, 0));
            }
        // Each texture must span nearly the full byte range: its darkest sample at most 12, its
        // brightest at least 243.
        EXPECT_LE(low, 12);
        EXPECT_GE(high, 243);
        std::ifstream a(path, std::ios::binary),
            b(again.path().toStdString() + "/" + file, std::ios::binary);
        const std::string first{std::istreambuf_iterator<char>(a), {}};
        const std::string second{std::istreambuf_iterator<char>(b), {}};
        // Two empty files would compare equal, so an empty build file fails the test on its own.
        EXPECT_TRUE(!first.empty() && first == second);
    }
}
#endif

}  // namespace
