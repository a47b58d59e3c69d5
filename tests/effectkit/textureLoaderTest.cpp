#include <gtest/gtest.h>
#include <jpeglib.h>
#include <nettle/aes.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "effectkit/aesCipher.h"
#include "effectkit/textureLoader.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const uint8_t kKey[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

// ---- Files made in code ----

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void noFlush(png_structp) {}

// A PNG of the given colour type and depth; samples are row-major, one value per channel.
// A palette picture takes its colours from `palette`, its samples being indexes.
Bytes makePng(int width, int height, int colourType, int depth, const std::vector<int>& samples,
              bool interlaced = false, const std::vector<png_color>& palette = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "PNG writer failed";
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, width, height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    if (depth == 16) png_set_swap(png);  // rows below are in host order
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colourType == PNG_COLOR_TYPE_RGB     ? 3
                         : colourType == PNG_COLOR_TYPE_GA      ? 2
                                                                : 1;
    std::vector<Bytes> rows(height, Bytes(size_t(width) * channels * 2 + 8, 0));
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * channels; ++i) {
            const int v = samples[size_t(y) * width * channels + i];
            if (depth == 16) {
                reinterpret_cast<uint16_t*>(rows[y].data())[i] = uint16_t(v);
            } else if (depth == 8) {
                rows[y][i] = uint8_t(v);
            } else {
                const int perByte = 8 / depth;
                const int shift = 8 - depth * (i % perByte + 1);
                rows[y][i / perByte] |= uint8_t(v << shift);
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes makeJpeg(int width, int height, int components, J_COLOR_SPACE space,
               const std::vector<int>& samples, bool arithmetic = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.arith_code = arithmetic;
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(width) * components);
    while (info.next_scanline < info.image_height) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(samples[info.next_scanline * row.size() + i]);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The same file decoded by libjpeg alone, as RGB or grey bytes.
Bytes decodeJpegDirectly(const Bytes& file, int& components) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    components = info.output_components;
    Bytes out(size_t(info.output_width) * info.output_height * components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = out.data() + size_t(info.output_scanline) * info.output_width * components;
        jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// AES-128 ECB encipherment of the file padded with zeros to whole blocks, with its trailer.
Bytes encipheredTrailer(const Bytes& plain) {
    Bytes block = plain;
    block.resize((block.size() + 15) / 16 * 16, 0);
    aes128_ctx ctx;
    aes128_set_encrypt_key(&ctx, kKey);
    Bytes out(block.size());
    aes128_encrypt(&ctx, block.size(), out.data(), block.data());
    const uint32_t n = uint32_t(out.size());
    const uint8_t trailer[8] = {
        uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 'Z', 'Q', 'V', 'X'};
    out.insert(out.end(), trailer, trailer + 8);
    return out;
}

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TextureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vorlix-texture-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file of its own for each call: a file that failed is remembered by its name and stamp,
    // and a rewrite within the file system's clock tick would keep the stamp.
    std::string write(const Bytes& bytes, const std::string& name = "") {
        const fs::path path = dir_ / (name.empty() ? "picture-" + std::to_string(++files_) : name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    fx::PixelBufferPtr load(const Bytes& bytes, bool sixteenBit = false,
                            const uint8_t* key = nullptr, const int32_t* size = nullptr) {
        return fx::loadImageFile(write(bytes).c_str(), sixteenBit, key, size);
    }

    fs::path dir_;
    int files_ = 0;
};

std::vector<int> allSamples(const fx::PixelBuffer& b) {
    std::vector<int> out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) out.push_back(vtest::sample(b, x, y, 0));
    return out;
}

// ---- AES ----

TEST(AesCipher, Fips197KnownAnswer) {
    // FIPS-197 appendix C.1: AES-128.
    const uint8_t cipher[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    uint8_t out[16] = {};
    AesCipher aes(kKey, 16, true);
    EXPECT_EQ(aes.decrypt(cipher, out, 16), 1);
    EXPECT_EQ(std::memcmp(out, plain, 16), 0);

    // ECB: two equal blocks decipher alike, without chaining.
    uint8_t twice[32], outTwice[32];
    std::memcpy(twice, cipher, 16);
    std::memcpy(twice + 16, cipher, 16);
    EXPECT_EQ(aes.decrypt(twice, outTwice, 32), 1);
    EXPECT_EQ(std::memcmp(outTwice + 16, plain, 16), 0);
    EXPECT_EQ(aes.decrypt(twice, outTwice, 0), 0);
}

TEST(AesCipher, Fips197Aes256AndScheduleDirection) {
    // FIPS-197 appendix C.3.
    uint8_t key[32];
    for (int i = 0; i < 32; ++i) key[i] = uint8_t(i);
    const uint8_t cipher[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    uint8_t out[16];
    EXPECT_EQ(AesCipher(key, 40, true).decrypt(cipher, out, 16), 1);  // clamped to 32 bytes
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[15], 0xff);
    // An encryption schedule cannot decipher: nothing is written.
    uint8_t untouched[16] = {};
    EXPECT_EQ(AesCipher(kKey, 16, false).decrypt(cipher, untouched, 16), 0);
    EXPECT_EQ(untouched[0], 0);
    // Keys of no AES size are refused.
    EXPECT_EQ(AesCipher(key, 20, true).decrypt(cipher, untouched, 16), 0);
}

TEST(AesCipher, ShortLastBlockWritesOnlyItsBytes) {
    const Bytes cipher(21, 0x5a);
    Bytes out(21);  // exactly n bytes: AddressSanitizer sees any write beyond them
    AesCipher aes(kKey, 16, true);
    EXPECT_EQ(aes.decrypt(cipher.data(), out.data(), out.size()), 1);
    uint8_t first[16];
    aes.decrypt(cipher.data(), first, 16);
    EXPECT_EQ(std::memcmp(first, out.data(), 16), 0);
}

// ---- PNG ----

TEST_F(TextureLoaderTest, GreyPngEightAndSixteenBit) {
    const Bytes png = makePng(3, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 1, 128, 255, 64, 7});
    auto grey = load(png);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 3);
    EXPECT_EQ(grey->height, 2);
    EXPECT_EQ(grey->channels, 1);
    EXPECT_EQ(grey->bytesPerChannel, 1);
    EXPECT_EQ(allSamples(*grey), (std::vector<int>{0, 1, 128, 255, 64, 7}));
    auto wide = load(png, true);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->bytesPerChannel, 2);
    EXPECT_EQ(allSamples(*wide), (std::vector<int>{0, 129, 16448, 32768, 8224, 900}));
}

TEST_F(TextureLoaderTest, SixteenBitPngIsReducedToEightBits) {
    const Bytes png = makePng(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0xff00, 0x80ff});
    auto grey = load(png);
    ASSERT_TRUE(grey);
    EXPECT_EQ(allSamples(*grey), (std::vector<int>{255, 128}));
    EXPECT_EQ(allSamples(*load(png, true)), (std::vector<int>{32768, 16448}));
}

TEST_F(TextureLoaderTest, LowBitDepthsAndInterlacingGiveFullScaleBytes) {
    struct Case {
        int depth;
        std::vector<int> samples, expected;
    };
    const Case cases[] = {
        {1, {0, 1, 1, 0, 1, 0, 0, 1, 1}, {0, 255, 255, 0, 255, 0, 0, 255, 255}},
        {2, {0, 1, 2, 3, 3, 2, 1, 0, 1}, {0, 85, 170, 255, 255, 170, 85, 0, 85}},
        {4, {0, 1, 15, 8, 2, 4, 6, 9, 14}, {0, 17, 255, 136, 34, 68, 102, 153, 238}},
    };
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            auto grey = load(makePng(3, 3, PNG_COLOR_TYPE_GRAY, c.depth, c.samples, interlaced));
            ASSERT_TRUE(grey) << c.depth;
            EXPECT_EQ(allSamples(*grey), c.expected) << "depth " << c.depth << " " << interlaced;
        }
    }
}

// Colour PNGs go to grey as colour JPEGs do: the truncated mean of red, green and blue, alpha
// passed over, a palette's colours looked up, 16-bit samples reduced first; interlaced alike.
TEST_F(TextureLoaderTest, ColourPngIsTheMeanOfItsChannels) {
    const std::vector<png_color> palette = {{10, 20, 31}, {255, 255, 255}, {0, 0, 2}, {200, 0, 0}};
    struct Case {
        const char* name;
        int colourType, depth;
        std::vector<int> samples;  // two pixels
        std::vector<png_color> palette;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"RGB", PNG_COLOR_TYPE_RGB, 8, {10, 20, 31, 255, 254, 255}, {}, {20, 254}},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, {2570, 5140, 7967, 65535, 0, 257}, {}, {20, 85}},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 31, 0, 90, 90, 93, 255}, {}, {20, 91}},
        {"grey and alpha", PNG_COLOR_TYPE_GA, 8, {77, 0, 200, 128}, {}, {77, 200}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {0, 3}, palette, {20, 66}},
        {"palette of 2 bits", PNG_COLOR_TYPE_PALETTE, 2, {1, 2}, palette, {255, 0}},
    };
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
            const Bytes png =
                makePng(2, 1, c.colourType, c.depth, c.samples, interlaced, c.palette);
            auto grey = load(png);
            auto wide = load(png, true);
            ASSERT_TRUE(grey && wide);
            EXPECT_EQ(grey->channels, 1);
            EXPECT_EQ(grey->width, 2);
            EXPECT_EQ(allSamples(*grey), c.expected);
            EXPECT_EQ(allSamples(*wide), (std::vector<int>{int(c.expected[0] * 128.5 + 0.5),
                                                           int(c.expected[1] * 128.5 + 0.5)}));
        }
    }
}

// ---- JPEG ----

TEST_F(TextureLoaderTest, ColourJpegIsTheMeanOfItsChannels) {
    std::vector<int> samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) samples.insert(samples.end(), {10 * x, 15 * y, 31});
    const Bytes jpeg = makeJpeg(24, 16, 3, JCS_RGB, samples);
    int components = 0;
    const Bytes rgb = decodeJpegDirectly(jpeg, components);
    ASSERT_EQ(components, 3);
    auto grey = load(jpeg);
    auto wide = load(jpeg, true);
    ASSERT_TRUE(grey);
    ASSERT_TRUE(wide);
    EXPECT_EQ(grey->width, 24);
    EXPECT_EQ(grey->height, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint8_t* p = &rgb[size_t(y * 24 + x) * 3];
            const int mean = (p[0] + p[1] + p[2]) / 3;
            ASSERT_EQ(vtest::sample(*grey, x, y, 0), mean);
            ASSERT_EQ(vtest::sample(*wide, x, y, 0), int(mean * 128.5 + 0.5));
        }
}

TEST_F(TextureLoaderTest, GreyJpegReadsStraightThrough) {
    std::vector<int> samples;
    for (int i = 0; i < 32 * 8; ++i) samples.push_back(i % 32 * 8);
    const Bytes jpeg = makeJpeg(32, 8, 1, JCS_GRAYSCALE, samples);
    int components = 0;
    const Bytes direct = decodeJpegDirectly(jpeg, components);
    auto grey = load(jpeg);
    ASSERT_TRUE(grey);
    EXPECT_EQ(allSamples(*grey), std::vector<int>(direct.begin(), direct.end()));
}

TEST_F(TextureLoaderTest, CmykJpegIsRefused) {
    const Bytes jpeg = makeJpeg(8, 8, 4, JCS_CMYK, std::vector<int>(8 * 8 * 4, 100));
    EXPECT_FALSE(load(jpeg));
}

// ---- Enciphered blocks ----

struct TrailerFixture : TextureLoaderTest {
    Bytes outer = makePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4});
    const int32_t big[2] = {121, 121};
};

TEST_F(TrailerFixture, EncipheredPngAndJpegLoadBack) {
    const Bytes innerPng = makePng(4, 1, PNG_COLOR_TYPE_GRAY, 8, {200, 150, 100, 50});
    Bytes file = outer;
    const Bytes block = encipheredTrailer(innerPng);
    file.insert(file.end(), block.begin(), block.end());
    auto inner = load(file, false, kKey, big);
    ASSERT_TRUE(inner);
    EXPECT_EQ(allSamples(*inner), (std::vector<int>{200, 150, 100, 50}));

    std::vector<int> samples(16 * 16, 90);
    const Bytes innerJpeg = makeJpeg(16, 16, 1, JCS_GRAYSCALE, samples);
    Bytes jpegFile = outer;
    const Bytes jpegBlock = encipheredTrailer(innerJpeg);
    jpegFile.insert(jpegFile.end(), jpegBlock.begin(), jpegBlock.end());
    auto fromJpeg = load(jpegFile, true, kKey, big);
    ASSERT_TRUE(fromJpeg);
    EXPECT_EQ(fromJpeg->width, 16);
    EXPECT_NEAR(vtest::sample(*fromJpeg, 5, 5, 0), int(90 * 128.5 + 0.5), 129);
}

TEST_F(TrailerFixture, BlockIsUsedOnlyWithKeyAndALargeEnoughPicture) {
    Bytes file = outer;
    const Bytes block = encipheredTrailer(makePng(4, 1, PNG_COLOR_TYPE_GRAY, 8, {9, 9, 9, 9}));
    file.insert(file.end(), block.begin(), block.end());
    const int32_t narrow[2] = {120, 500}, low[2] = {500, 120};
    // The whole file goes to the decoder: the leading picture.
    for (auto picture :
         {load(file), load(file, false, kKey, nullptr), load(file, false, nullptr, big),
          load(file, false, kKey, narrow), load(file, false, kKey, low)}) {
        ASSERT_TRUE(picture);
        EXPECT_EQ(allSamples(*picture), (std::vector<int>{1, 2, 3, 4}));
    }
    // Key and size but no trailer: the file as read.
    auto plain = load(outer, false, kKey, big);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 2);
}

TEST_F(TrailerFixture, MalformedTrailersAreRefused) {
    auto withTrailer = [&](uint32_t length, size_t payload) {
        Bytes file(payload + 8, 0x33);
        const uint8_t trailer[8] = {uint8_t(length >> 24),
                                    uint8_t(length >> 16),
                                    uint8_t(length >> 8),
                                    uint8_t(length),
                                    'Z',
                                    'Q',
                                    'V',
                                    'X'};
        for (int i = 0; i < 8; ++i) file[payload + i] = trailer[i];
        return file;
    };
    EXPECT_FALSE(load(withTrailer(20, 64), false, kKey, big));           // not whole blocks
    EXPECT_FALSE(load(withTrailer(80, 64), false, kKey, big));           // beyond the file
    EXPECT_FALSE(load(withTrailer(0xfffffff0u, 64), false, kKey, big));  // far beyond
    EXPECT_FALSE(load(withTrailer(0, 64), false, kKey, big));            // an empty block
    const Bytes justTheMark = {'Z', 'Q', 'V', 'X'};
    EXPECT_FALSE(load(justTheMark, false, kKey, big));
}

// ---- Hostile and broken input ----

TEST_F(TextureLoaderTest, MissingEmptyAndTinyFilesAreRefused) {
    EXPECT_FALSE(fx::loadImageFile((dir_ / "absent.png").c_str(), false, nullptr, nullptr));
    EXPECT_FALSE(fx::loadImageFile(dir_.c_str(), false, nullptr, nullptr));  // a folder
    const std::string pipe = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(fx::loadImageFile(pipe.c_str(), false, nullptr, nullptr));  // no writer: no wait
    EXPECT_FALSE(fx::loadImageFile(nullptr, false, nullptr, nullptr));
    EXPECT_FALSE(load({}));
    EXPECT_FALSE(load({0x89, 'P', 'N', 'G'}));
    EXPECT_FALSE(load({0xff, 0xd8, 0xff}));
}

// A file larger than any picture within the pixel limit needs is refused before it is read: a
// valid picture at its start followed by a sparse gigabyte and more loads nothing.
TEST_F(TextureLoaderTest, FileLargerThanAnyAllowedPictureIsRefusedUnread) {
    const Bytes png = makePng(3, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 1, 128, 255, 64, 7});
    const std::string path = write(png, "huge.png");
    ASSERT_TRUE(fx::loadImageFile(path.c_str(), false, nullptr, nullptr));
    fs::resize_file(path, (uintmax_t(1) << 30) + (uintmax_t(2) << 20));  // sparse: no disk used
    EXPECT_FALSE(fx::loadImageFile(path.c_str(), false, nullptr, nullptr));
}

TEST_F(TextureLoaderTest, EveryTruncationIsRefused) {
    const Bytes png = makePng(9, 7, PNG_COLOR_TYPE_GRAY, 8, std::vector<int>(63, 77), true);
    std::vector<int> samples(40 * 24 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int(i * 37 % 251);
    const Bytes jpeg = makeJpeg(40, 24, 3, JCS_RGB, samples);
    for (const Bytes* file : {&png, &jpeg}) {
        ASSERT_TRUE(load(*file));
        for (size_t n = 0; n < file->size(); ++n)
            ASSERT_FALSE(load(Bytes(file->begin(), file->begin() + n))) << n << " bytes";
    }
}

// Sets the IHDR size of a PNG and fixes the chunk's CRC.
Bytes withPngSize(Bytes png, uint32_t width, uint32_t height) {
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    const uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

void appendBigEndian(Bytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

void appendPngChunk(Bytes& out, const char* type, const Bytes& data) {
    appendBigEndian(out, uint32_t(data.size()), 4);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))), 4);
}

// The zlib stream of n zero bytes, deflated a block at a time: hundreds of megabytes of rows
// come out as a few tens of kilobytes.
Bytes deflatedZeros(uint64_t n, int level = Z_BEST_COMPRESSION) {
    static const Bytes zeros(1 << 16, 0);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    Bytes out;
    uint8_t buffer[1 << 14];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && n > 0) {
            const uint64_t chunk = std::min<uint64_t>(n, zeros.size());
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = uInt(chunk);
            n -= chunk;
        }
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        status = deflate(&z, n == 0 ? Z_FINISH : Z_NO_FLUSH);
        EXPECT_NE(status, Z_STREAM_ERROR);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    }
    deflateEnd(&z);
    return out;
}

// A complete, well-formed black 1-bit grey PNG of any size: the loader expands it to one byte
// per pixel, so the file stays small while the decoded picture would not.
Bytes blackPng(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    appendBigEndian(header, width, 4);
    appendBigEndian(header, height, 4);
    header.insert(header.end(), {1, PNG_COLOR_TYPE_GRAY, 0, 0, 0});  // depth 1, not interlaced
    appendPngChunk(out, "IHDR", header);
    const uint64_t rowBytes = 1 + (uint64_t(width) + 7) / 8;  // filter byte, then the samples
    appendPngChunk(out, "IDAT", deflatedZeros(rowBytes * height));
    appendPngChunk(out, "IEND", {});
    return out;
}

TEST_F(TextureLoaderTest, OversizedPicturesAreRefusedBeforeDecoding) {
    const Bytes png = makePng(4, 4, PNG_COLOR_TYPE_GRAY, 8, std::vector<int>(16, 5));
    ASSERT_TRUE(load(withPngSize(png, 4, 4)));
    EXPECT_FALSE(load(withPngSize(png, 20000, 20000)));  // 4 x 10^8 pixels
    EXPECT_FALSE(load(withPngSize(png, 0x7fffffff, 1)));
    EXPECT_FALSE(load(withPngSize(png, 4, 400)));  // fewer pixels in the data than declared
    const fs::path maxSize = fs::path(SHARED_DATA_DIR) / "jpeg" / "max_size.jpg";
    EXPECT_FALSE(fx::loadImageFile(maxSize.c_str(), false, nullptr, nullptr));

    // Whole files that the decoders would read to the end, only too large: the size alone
    // refuses them. The same files at a small size load, so nothing else is wrong with them.
    auto smallPng = load(blackPng(17, 5));
    ASSERT_TRUE(smallPng);
    EXPECT_EQ(allSamples(*smallPng), std::vector<int>(17 * 5, 0));
    EXPECT_FALSE(load(blackPng(16385, 16385)));  // 2^28 + 2^15 + 1 pixels
    auto smallJpeg = load(vtest::flatGreyJpeg(20, 12));
    ASSERT_TRUE(smallJpeg);
    EXPECT_EQ(allSamples(*smallJpeg), std::vector<int>(20 * 12, 128));
    EXPECT_FALSE(
        load(vtest::flatGreyJpeg(65000, 5000)));  // 3.25 x 10^8 pixels, within libjpeg's limits
}

// A host allocator that counts live and peak bytes and refuses beyond a limit, as a run's host
// does.
class ByteCountingHandler : public fx::MemoryHandler {
public:
    explicit ByteCountingHandler(size_t limit = SIZE_MAX) : limit_(limit) {}
    void* allocate(size_t size) override {
        ++allocations;
        if (size > limit_ - live) throw std::bad_alloc();
        void* block = std::malloc(size ? size : 1);
        if (!block) throw std::bad_alloc();
        sizes_[block] = size;
        live += size;
        peak = std::max(peak, live);
        return block;
    }
    void free(void* block) override {
        const auto it = sizes_.find(block);
        if (it == sizes_.end()) return;
        live -= it->second;
        sizes_.erase(it);
        std::free(block);
    }
    size_t live = 0;
    size_t peak = 0;
    int allocations = 0;

private:
    size_t limit_;
    std::map<void*, size_t> sizes_;
};

// A file that claims far more than it holds costs what it holds: refused from its header where
// the data cannot hold the claim, or stopped where the data stop, with the rows decoded so far
// the only memory taken (none of it beyond a few megabytes, every byte given back).
TEST_F(TextureLoaderTest, ClaimsBeyondTheDataCostOnlyWhatTheDataHold) {
    const Bytes colour = makePng(2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<int>(12, 90));
    const Bytes flat = makeJpeg(16, 16, 3, JCS_RGB, std::vector<int>(16 * 16 * 3, 128), true);
    // An 8-bit grey interlaced PNG claiming 16000 x 16000 (256 MB of rows), its data stored
    // without compression and breaking off after 300 KB: enough for the claim by the header's
    // bound, so only the end of the data can stop it.
    Bytes cutInterlaced = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    appendBigEndian(header, 16000, 4);
    appendBigEndian(header, 16000, 4);
    header.insert(header.end(), {8, PNG_COLOR_TYPE_GRAY, 0, 0, 1});  // Adam7
    appendPngChunk(cutInterlaced, "IHDR", header);
    appendPngChunk(cutInterlaced, "IDAT", deflatedZeros(300000, Z_NO_COMPRESSION));
    Bytes arithmeticCut = vtest::withClaimedJpegSize(flat, 16384, 16384);
    arithmeticCut.erase(arithmeticCut.end() - 2, arithmeticCut.end());  // no end marker
    // The arithmetic decoder reads zeros after a marker to the end of the scan, without a word:
    // whose data end in a restart marker, or meet one where the picture has no restarts, would
    // decode every row of the claim before the end of the file shows. A black grey picture of
    // a hundred-odd bytes, and a colour one.
    const Bytes black = makeJpeg(16, 16, 1, JCS_GRAYSCALE, std::vector<int>(16 * 16, 0), true);
    Bytes strayRestart = vtest::withClaimedJpegSize(black, 16384, 16384);
    strayRestart.insert(strayRestart.end() - 2, {0xff, 0xd3});
    const struct {
        const char* what;
        Bytes file;
        const char* says;  // in the line that reports the file
    } cases[] = {
        {"colour PNG of a few bytes claiming 16000 x 16000", withPngSize(colour, 16000, 16000),
         "too little data for 16000 x 16000 pixels"},
        {"interlaced PNG cut short", cutInterlaced, "the PNG data do not read"},
        {"arithmetic-coded JPEG without its end", arithmeticCut, "the file is truncated"},
        {"baseline JPEG claiming 16000 x 16000",
         vtest::withClaimedJpegSize(vtest::flatGreyJpeg(16, 16), 16000, 16000),
         "too little data for 16000 x 16000 pixels"},
        {"arithmetic-coded grey JPEG whose data end in a restart marker",
         vtest::endingInRestart(vtest::withClaimedJpegSize(black, 16384, 16384)),
         "the file is truncated"},
        {"arithmetic-coded colour JPEG whose data end in a restart marker",
         vtest::endingInRestart(vtest::withClaimedJpegSize(flat, 16384, 16384)),
         "the file is truncated"},
        {"arithmetic-coded JPEG with a restart marker but no restarts", strayRestart,
         "the file is truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteCountingHandler memory;
        vtest::ScopedMemoryHandler scope(&memory);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(load(c.file, true));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_LT(memory.peak, size_t(4) << 20);
        EXPECT_EQ(memory.live, 0u);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// A file that holds a large picture in a few bytes (an arithmetic-coded flat one) is bounded by
// the run's memory: the host refuses the rows, and nothing is left allocated.
TEST_F(TextureLoaderTest, RowsCountAgainstTheRunsMemory) {
    const Bytes flat = makeJpeg(16, 16, 3, JCS_RGB, std::vector<int>(16 * 16 * 3, 128), true);
    const Bytes claim =
        vtest::withClaimedJpegSize(flat, 4096, 4096);  // 16 MB of rows, in a few hundred bytes
    {
        ByteCountingHandler memory(size_t(8) << 20);
        vtest::ScopedMemoryHandler scope(&memory);
        EXPECT_FALSE(load(claim));
        EXPECT_LE(memory.peak, size_t(8) << 20);
        EXPECT_EQ(memory.live, 0u);
    }
    ByteCountingHandler memory(size_t(64) << 20);
    vtest::ScopedMemoryHandler scope(&memory);
    const fx::PixelBufferPtr loaded = load(claim);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 4096);
    EXPECT_EQ(memory.live, 0u);
}

// Effects ask for their texture at every render: a file that failed is not read again until it
// changes (seen here by the rows it would decode through the host's memory).
TEST_F(TextureLoaderTest, AFailedFileIsNotReadAgainUntilItChanges) {
    std::vector<int> samples(512 * 512);
    uint32_t noise = 1;  // incompressible, so that the cut falls among the rows
    for (int& v : samples) v = int((noise = noise * 1664525u + 1013904223u) >> 24);
    const Bytes png = makePng(512, 512, PNG_COLOR_TYPE_GRAY, 8, samples);
    // Cut in the middle of its rows: the rows before the cut are decoded, then it fails.
    const std::string path =
        write(Bytes(png.begin(), png.begin() + ptrdiff_t(png.size() / 2)), "damaged.png");
    ByteCountingHandler memory;
    vtest::ScopedMemoryHandler scope(&memory);
    EXPECT_FALSE(fx::loadImageFile(path.c_str(), false, nullptr, nullptr));
    const int firstRead = memory.allocations;
    ASSERT_GT(firstRead, 0);
    for (int render = 0; render < 3; ++render)
        EXPECT_FALSE(fx::loadImageFile(path.c_str(), true, nullptr, nullptr));
    EXPECT_EQ(memory.allocations, firstRead);

    // Mended, it loads at once.
    write(png, "damaged.png");
    const fx::PixelBufferPtr mended = fx::loadImageFile(path.c_str(), false, nullptr, nullptr);
    ASSERT_TRUE(mended);
    EXPECT_EQ(allSamples(*mended), samples);
}

// A file that fails says so once, on the error stream, with its name and what failed (never
// libjpeg's bare line); a failure remembered is not reported again.
TEST_F(TextureLoaderTest, AFailureNamesTheFileAndWhatFailedOnce) {
    std::vector<int> samples(40 * 24 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int(i * 37 % 251);
    const Bytes jpeg = makeJpeg(40, 24, 3, JCS_RGB, samples);
    const Bytes png = makePng(9, 7, PNG_COLOR_TYPE_GRAY, 8, std::vector<int>(63, 77));
    const Bytes black = makeJpeg(16, 16, 1, JCS_GRAYSCALE, std::vector<int>(16 * 16, 0), true);
    // Huffman-coded data that break off in a restart marker, the end marker after it: libjpeg
    // warns once and would decode the rest as zeros.
    Bytes huffmanBreak = vtest::flatGreyJpeg(256, 256);
    huffmanBreak.resize(huffmanBreak.size() * 4 / 5);
    huffmanBreak.insert(huffmanBreak.end(), {0xff, 0xd0, 0xff, 0xd9});
    const struct {
        const char* what;
        std::string path;
        const char* says;
    } cases[] = {
        {"JPEG cut short", write(Bytes(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() / 2))),
         "the file is truncated"},
        {"JPEG whose data end in a restart marker",
         write(vtest::endingInRestart(vtest::withClaimedJpegSize(black, 4096, 4096))),
         "the file is truncated"},
        {"baseline JPEG whose data break off in a restart marker", write(huffmanBreak),
         "the file is truncated"},
        {"PNG cut short", write(Bytes(png.begin(), png.end() - 20)), "the file is truncated"},
        {"CMYK JPEG", write(makeJpeg(8, 8, 4, JCS_CMYK, std::vector<int>(8 * 8 * 4, 100))),
         "CMYK pictures are not read"},
        {"text", write({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}),
         "it is neither a PNG nor a JPEG picture"},
        {"missing", (dir_ / "absent.jpg").string(), "it cannot be found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(fx::loadImageFile(c.path.c_str(), false, nullptr, nullptr));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind("Could not read image file '" + c.path + "': ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.find("Premature end"), std::string::npos) << said;

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(fx::loadImageFile(c.path.c_str(), false, nullptr, nullptr));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

// Running out of memory is no fault of the file: it is not remembered, and once the memory is
// there the same file reads.
TEST_F(TextureLoaderTest, AFailureForWantOfMemoryIsNotRemembered) {
    const Bytes flat = makeJpeg(16, 16, 3, JCS_RGB, std::vector<int>(16 * 16 * 3, 128), true);
    const std::string path = write(vtest::withClaimedJpegSize(flat, 2048, 2048));  // 4 MB of rows
    {
        ByteCountingHandler memory(size_t(1) << 20);
        vtest::ScopedMemoryHandler scope(&memory);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(fx::loadImageFile(path.c_str(), false, nullptr, nullptr));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("'" + path + "': there is not enough memory"), std::string::npos)
            << said;
    }
    ByteCountingHandler memory;
    vtest::ScopedMemoryHandler scope(&memory);
    const fx::PixelBufferPtr loaded = fx::loadImageFile(path.c_str(), false, nullptr, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 2048);
    EXPECT_EQ(loaded->height, 2048);
}

// The arithmetic coder drops the zero bytes that end a scan, so that a picture whose bottom is
// flat runs into its end-of-picture marker long before its last row: such a file is whole, and
// reads as its Huffman-coded twin does.
TEST_F(TextureLoaderTest, AnArithmeticCodedFileWhoseFlatEndMeetsItsMarkerEarlyReads) {
    std::vector<int> samples(64 * 256, 0);
    uint32_t noise = 7;
    for (int i = 0; i < 64 * 8; ++i)
        samples[size_t(i)] = int((noise = noise * 1664525u + 1013904223u) >> 24);
    const fx::PixelBufferPtr arithmetic = load(makeJpeg(64, 256, 1, JCS_GRAYSCALE, samples, true));
    const fx::PixelBufferPtr huffman = load(makeJpeg(64, 256, 1, JCS_GRAYSCALE, samples));
    ASSERT_TRUE(arithmetic && huffman);
    EXPECT_EQ(allSamples(*arithmetic), allSamples(*huffman));
}

// ---- Corpora ----

// Colour type from the IHDR of a PNG with a valid signature, else -1.
int pngColourType(const Bytes& file) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 29 || std::memcmp(file.data(), signature, 8) != 0) return -1;
    return file[25];
}

TEST(TextureLoaderCorpus, PngSuite) {
    const fs::path dir = fs::path(SHARED_DATA_DIR) / "pngsuite";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int loaded = 0, loadedColour = 0, refusedCorrupt = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".png") continue;
        const std::string name = entry.path().filename().string();
        const Bytes file = readBytes(entry.path());
        for (bool sixteenBit : {false, true}) {
            auto picture = fx::loadImageFile(entry.path().c_str(), sixteenBit, nullptr, nullptr);
            if (name[0] == 'x') {
                EXPECT_FALSE(picture) << name << " is corrupt";
                refusedCorrupt += !picture && !sixteenBit;
            } else {
                ASSERT_TRUE(picture) << name;
                const uint32_t w =
                    uint32_t(file[16]) << 24 | file[17] << 16 | file[18] << 8 | file[19];
                const uint32_t h =
                    uint32_t(file[20]) << 24 | file[21] << 16 | file[22] << 8 | file[23];
                EXPECT_EQ(uint32_t(picture->width), w) << name;
                EXPECT_EQ(uint32_t(picture->height), h) << name;
                EXPECT_EQ(picture->bytesPerChannel, sixteenBit ? 2 : 1);
                loaded += !sixteenBit;
                loadedColour += !sixteenBit && pngColourType(file) != PNG_COLOR_TYPE_GRAY;
            }
        }
    }
    EXPECT_EQ(refusedCorrupt, 14);
    EXPECT_GT(loaded, 130);
    EXPECT_GT(loadedColour, 100);
}

// Interlaced and plain files of one picture decode alike; low depths expand to the full scale.
TEST(TextureLoaderCorpus, PngSuiteInterlacedEqualsPlain) {
    const fs::path dir = fs::path(SHARED_DATA_DIR) / "pngsuite";
    for (const char* depth : {"01", "02", "04", "08", "16"}) {
        const std::string plain = (dir / ("basn0g" + std::string(depth) + ".png")).string();
        const std::string interlaced = (dir / ("basi0g" + std::string(depth) + ".png")).string();
        auto a = fx::loadImageFile(plain.c_str(), false, nullptr, nullptr);
        auto b = fx::loadImageFile(interlaced.c_str(), false, nullptr, nullptr);
        ASSERT_TRUE(a && b) << depth;
        EXPECT_EQ(vtest::maxDifference(*a, *b), 0) << depth;
        // Samples of 1, 2 and 4 bits become whole steps of the 8-bit scale.
        const int bits = std::stoi(depth);
        if (bits < 8) {
            const int step = 255 / ((1 << bits) - 1);
            for (int v : allSamples(*a)) ASSERT_EQ(v % step, 0) << depth;
        }
    }
}

TEST(TextureLoaderCorpus, JpegFiles) {
    const fs::path dir = fs::path(SHARED_DATA_DIR) / "jpeg";
    for (const char* good : {"testorig.jpg", "testimgint.jpg", "testimgari.jpg"}) {
        for (bool sixteenBit : {false, true}) {
            auto picture = fx::loadImageFile((dir / good).c_str(), sixteenBit, nullptr, nullptr);
            ASSERT_TRUE(picture) << good;
            EXPECT_EQ(picture->width, 227);
            EXPECT_EQ(picture->height, 149);
        }
    }
    for (const char* bad : {"empty.jpg", "missing-frame-image-1410.jpg", "missing-sof.jpg",
                            "missing-sos.jpg", "null_height.jpg", "max_size.jpg",
                            "invalid-dimensions.jpg", "derive-huffman-codes-overflow.jpg"})
        EXPECT_FALSE(fx::loadImageFile((dir / bad).c_str(), false, nullptr, nullptr)) << bad;
    // A fuzzed file that libjpeg may decode with warnings: any answer, but safely.
    fx::loadImageFile((dir / "dc-predictor-overflow.jpg").c_str(), true, nullptr, nullptr);
}

}  // namespace
