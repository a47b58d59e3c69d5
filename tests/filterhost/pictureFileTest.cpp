// Reading and writing pictures: the PNG and JPEG corpora, the exact 16-bit scale change, masks,
// and files that must be refused.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>

#include "filterhost/commandLine.h"
#include "filterhost/document.h"
#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "tests/filterhost/testSupport.h"
#include "tests/support/pictures.h"

namespace fh = filterhost;
using htest::dataFile;

// operator new here records the largest block asked for while a LargestAllocation is alive:
// it shows what a reader allocates for a file that claims more pixels than it holds.
namespace {
std::atomic<bool> watchingAllocations{false};
std::atomic<size_t> largestAllocation{0};
}  // namespace

void* operator new(std::size_t size) {
    if (watchingAllocations.load(std::memory_order_relaxed)) {
        size_t seen = largestAllocation.load();
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

class LargestAllocation {
public:
    LargestAllocation() {
        largestAllocation = 0;
        watchingAllocations = true;
    }
    ~LargestAllocation() { watchingAllocations = false; }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;
    size_t bytes() const { return largestAllocation; }
};

void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    for (int i = 0; i < 4; ++i) png.push_back(uint8_t(data.size() >> (24 - 8 * i)));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + start, uInt(png.size() - start));
    for (int i = 0; i < 4; ++i) png.push_back(uint8_t(crc >> (24 - 8 * i)));
}

// A PNG of the given header (8-bit, colour type `colorType`) whose one IDAT chunk holds `idat`.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height, uint8_t colorType,
                                 bool interlaced, const std::vector<uint8_t>& idat) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height})
        for (int i = 0; i < 4; ++i) header.push_back(uint8_t(v >> (24 - 8 * i)));
    header.insert(header.end(), {8, colorType, 0, 0, uint8_t(interlaced ? 1 : 0)});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// testorig.jpg (227 x 149) with its frame header claiming another size.
std::vector<uint8_t> jpegClaiming(uint16_t width, uint16_t height) {
    return vtest::withClaimedJpegSize(fh::readFileBytes(dataFile("jpeg/testorig.jpg")), width,
                                      height);
}

std::vector<std::string> pngSuiteFiles(bool corrupt) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dataFile("pngsuite"))) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name[0] == 'x') == corrupt)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

fh::Document roundTripThroughPng(const fh::Document& d) {
    return fh::documentFromPicture(
        fh::decodePng(fh::encodePng(fh::pictureFromDocument(d)), "memory"), d.depth);
}

}  // namespace

TEST(PngSuite, EveryValidFileDecodesToItsSize) {
    const auto names = pngSuiteFiles(false);
    ASSERT_GE(names.size(), 150u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fh::Picture p = fh::readPicture(dataFile("pngsuite/" + name));
        EXPECT_EQ(p.samples.size(), size_t(p.sampleCount()));
        EXPECT_TRUE(p.bits == 8 || p.bits == 16);
        // The size tests sNN are NN x NN pixels; the others of the suite are 32 x 32.
        if (name[0] == 's') {
            const int side = std::stoi(name.substr(1, 2));
            EXPECT_EQ(p.width, side);
            EXPECT_EQ(p.height, side);
        }
    }
}

TEST(PngSuite, LayoutsAreExpandedAsDocumented) {
    struct Case {
        const char* name;
        int channels;
        int bits;
    };
    const Case cases[] = {
        {"basn0g01.png", 1, 8},  {"basn0g16.png", 1, 16}, {"basn2c08.png", 3, 8},
        {"basn2c16.png", 3, 16}, {"basn3p04.png", 3, 8},  {"basn4a16.png", 2, 16},
        {"basn6a08.png", 4, 8},  {"tbbn3p08.png", 4, 8},  {"basi2c16.png", 3, 16},
        {"tbrn2c08.png", 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fh::Picture p = fh::readPicture(dataFile(std::string("pngsuite/") + c.name));
        EXPECT_EQ(p.channels, c.channels);
        EXPECT_EQ(p.bits, c.bits);
    }
    // 1-bit grey is stretched to the full 8-bit range.
    fh::Picture bw = fh::readPicture(dataFile("pngsuite/basn0g01.png"));
    std::set<uint16_t> values(bw.samples.begin(), bw.samples.end());
    EXPECT_EQ(values, (std::set<uint16_t>{0, 255}));
    // Interlaced and plain files of one picture decode alike.
    EXPECT_EQ(fh::readPicture(dataFile("pngsuite/basi2c16.png")).samples,
              fh::readPicture(dataFile("pngsuite/basn2c16.png")).samples);
}

TEST(PngSuite, EveryCorruptFileIsRefusedWithItsName) {
    const auto names = pngSuiteFiles(true);
    ASSERT_EQ(names.size(), 14u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            fh::readPicture(dataFile("pngsuite/" + name));
            ADD_FAILURE() << "accepted";
        } catch (const fh::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

TEST(JpegFiles, ValidFilesDecode) {
    for (const char* name : {"testorig.jpg", "testimgint.jpg", "testimgari.jpg"}) {
        SCOPED_TRACE(name);
        fh::Picture p = fh::readPicture(dataFile(std::string("jpeg/") + name));
        EXPECT_EQ(p.width, 227);
        EXPECT_EQ(p.height, 149);
        EXPECT_EQ(p.channels, 3);
        EXPECT_EQ(p.bits, 8);
    }
    // The arithmetic-coded file holds the same picture as its Huffman-coded counterpart.
    EXPECT_EQ(fh::readPicture(dataFile("jpeg/testimgari.jpg")).samples,
              fh::readPicture(dataFile("jpeg/testimgint.jpg")).samples);
}

TEST(JpegFiles, CorruptFilesAreRefused) {
    for (const char* name :
         {"empty.jpg", "missing-frame-image-1410.jpg", "missing-sof.jpg", "missing-sos.jpg",
          "null_height.jpg", "max_size.jpg", "invalid-dimensions.jpg",
          "derive-huffman-codes-overflow.jpg", "dc-predictor-overflow.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(fh::readPicture(dataFile(std::string("jpeg/") + name)), fh::HostError);
    }
}

TEST(JpegFiles, AFileCutShortIsRefusedNotFilledWithGrey) {
    std::vector<uint8_t> bytes = fh::readFileBytes(dataFile("jpeg/testorig.jpg"));
    bytes.resize(bytes.size() / 2);
    EXPECT_THROW(fh::decodeJpeg(bytes, "half.jpg"), fh::HostError);
}

// A photograph's worth of detail, for files whose scans carry real data.
fh::Picture detailedPicture(int width, int height, int channels) {
    return htest::makePicture(width, height, channels, 8, [](int x, int y, int c) {
        return (x * 7 + y * 13 + c * 50 + ((x * y) >> 3)) % 256;
    });
}

TEST(JpegFiles, EveryCodingDecodesToWhatItHolds) {
    const fh::Picture picture = htest::makePicture(
        37, 29, 3, 8, [](int x, int y, int c) { return 40 + 3 * x + 2 * y + 25 * c; });
    for (auto coding : {htest::JpegCoding::Baseline, htest::JpegCoding::Progressive,
                        htest::JpegCoding::Arithmetic, htest::JpegCoding::ArithmeticProgressive}) {
        SCOPED_TRACE(int(coding));
        const fh::Picture p = fh::decodeJpeg(htest::encodeJpeg(picture, coding), "p.jpg");
        ASSERT_EQ(p.samples.size(), picture.samples.size());
        int worst = 0;
        for (size_t i = 0; i < p.samples.size(); ++i)
            worst = std::max(worst, std::abs(int(p.samples[i]) - int(picture.samples[i])));
        EXPECT_LT(worst, 16);
    }
}

// The arithmetic coder drops the zero bytes that end a scan, so that a picture whose bottom is
// flat runs into its end-of-picture marker long before its last row. Such a file is whole: it
// reads as its Huffman-coded twin does.
TEST(JpegFiles, AnArithmeticCodedFlatEndThatMeetsItsMarkerEarlyReads) {
    const fh::Picture picture = htest::makePicture(64, 256, 1, 8, [](int x, int y, int) {
        return y < 8 ? (x * 37 + y * 91 + ((x * y) >> 2)) % 256 : 0;
    });
    const fh::Picture huffman =
        fh::decodeJpeg(htest::encodeJpeg(picture, htest::JpegCoding::Baseline), "huffman.jpg");
    const fh::Picture arithmetic =
        fh::decodeJpeg(htest::encodeJpeg(picture, htest::JpegCoding::Arithmetic), "arithmetic.jpg");
    EXPECT_EQ(arithmetic.samples, huffman.samples);
}

// An APP1 segment holding an EXIF block whose first directory gives `orientation`, in the byte
// order asked for; `entryType` other than 3 (SHORT) makes the entry one that does not read.
std::vector<uint8_t> exifSegment(int orientation, bool little, uint16_t entryType = 3) {
    std::vector<uint8_t> tiff = {uint8_t(little ? 'I' : 'M'), uint8_t(little ? 'I' : 'M')};
    auto put16 = [&](uint32_t v) {
        if (little)
            tiff.insert(tiff.end(), {uint8_t(v), uint8_t(v >> 8)});
        else
            tiff.insert(tiff.end(), {uint8_t(v >> 8), uint8_t(v)});
    };
    auto put32 = [&](uint32_t v) {
        put16(little ? v & 0xffff : v >> 16);
        put16(little ? v >> 16 : v & 0xffff);
    };
    put16(42);
    put32(8);  // the first directory follows the header
    put16(2);  // two entries: a resolution unit, then the orientation
    put16(0x0128), put16(3), put32(1), put16(2), put16(0);
    put16(0x0112), put16(entryType), put32(1), put16(uint32_t(orientation)), put16(0);
    put32(0);  // no further directory
    std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
    body.insert(body.end(), tiff.begin(), tiff.end());
    std::vector<uint8_t> segment = {0xff, 0xe1, uint8_t((body.size() + 2) >> 8),
                                    uint8_t(body.size() + 2)};
    for (uint8_t b : body) segment.push_back(b);
    return segment;
}

// A photograph taken with the camera turned is stored on its side with an EXIF orientation:
// it is read the way it is meant to be seen, every one of the eight.
TEST(JpegFiles, TheExifOrientationIsApplied) {
    const fh::Picture picture = detailedPicture(7, 4, 3);
    const std::vector<uint8_t> plain = htest::encodeJpeg(picture, htest::JpegCoding::Baseline);
    const fh::Picture stored = fh::decodeJpeg(plain, "plain.jpg");
    // Where the stored pixel (x, y) of a w x h picture is shown, for orientations 1 to 8.
    const auto shownAt = [](int orientation, int x, int y, int w, int h) -> std::pair<int, int> {
        switch (orientation) {
            case 2:
                return {w - 1 - x, y};
            case 3:
                return {w - 1 - x, h - 1 - y};
            case 4:
                return {x, h - 1 - y};
            case 5:
                return {y, x};
            case 6:
                return {h - 1 - y, x};
            case 7:
                return {h - 1 - y, w - 1 - x};
            case 8:
                return {y, w - 1 - x};
            default:
                return {x, y};
        }
    };
    for (bool little : {true, false})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(orientation) + (little ? " II" : " MM"));
            std::vector<uint8_t> file = plain;
            const std::vector<uint8_t> exif = exifSegment(orientation, little);
            file.insert(file.begin() + 2, exif.begin(), exif.end());
            const fh::Picture shown = fh::decodeJpeg(file, "turned.jpg");
            const bool swaps = orientation >= 5;
            ASSERT_EQ(shown.width, swaps ? stored.height : stored.width);
            ASSERT_EQ(shown.height, swaps ? stored.width : stored.height);
            for (int y = 0; y < stored.height; ++y)
                for (int x = 0; x < stored.width; ++x) {
                    const auto [X, Y] = shownAt(orientation, x, y, stored.width, stored.height);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(shown.at(X, Y, c), stored.at(x, y, c)) << x << "," << y;
                }
        }

    // An orientation out of range, or an entry that does not read, leaves the picture as stored.
    for (const std::vector<uint8_t>& exif :
         {exifSegment(0, true), exifSegment(9, false), exifSegment(6, true, 4)}) {
        std::vector<uint8_t> file = plain;
        file.insert(file.begin() + 2, exif.begin(), exif.end());
        EXPECT_EQ(fh::decodeJpeg(file, "odd.jpg").samples, stored.samples);
    }
    // A block cut short anywhere is passed over, never read beyond.
    const std::vector<uint8_t> whole = exifSegment(6, true);
    for (size_t cut = 6; cut < whole.size(); ++cut) {
        std::vector<uint8_t> exif(whole.begin(), whole.begin() + ptrdiff_t(cut));
        exif[2] = uint8_t((cut - 2) >> 8);
        exif[3] = uint8_t(cut - 2);
        std::vector<uint8_t> file = plain;
        file.insert(file.begin() + 2, exif.begin(), exif.end());
        const fh::Picture p = fh::decodeJpeg(file, "cut.jpg");
        EXPECT_TRUE(p.width == stored.width || p.width == stored.height) << cut;
    }
}

// The file of a few hundred bytes that claims 30947 x 32257 pixels, of every coding. A
// Huffman-coded file is refused for holding too little data for that size. An arithmetic-coded
// file may hold a flat picture of any size in a few bytes: a single scan whose data stop before
// its end-of-picture marker stops there, without any memory limit, but one that ends properly,
// and a progressive one (whose scans fill every coefficient of the picture before its first row
// comes out), are what the memory limit is for.
TEST(JpegFiles, AHugeClaimInAFewBytesCostsWhatTheFileHolds) {
    using htest::JpegCoding;
    struct Case {
        JpegCoding coding;
        bool end;
        const char* message;
    };
    const Case cases[] = {
        {JpegCoding::Baseline, false, "too little data for 30947 x 32257"},
        {JpegCoding::Baseline, true, "too little data for 30947 x 32257"},
        {JpegCoding::Progressive, false, "too little data"},
        {JpegCoding::Progressive, true, "too little data"},
        {JpegCoding::Arithmetic, false, "the file is truncated"},
        {JpegCoding::Arithmetic, true, "memory limit"},
        {JpegCoding::ArithmeticProgressive, false, "memory limit"},
        {JpegCoding::ArithmeticProgressive, true, "memory limit"},
    };
    // The run's picture buffers held to 1 GB, as filterhost --memory-limit does.
    const fh::ClaimCheck withinAGigabyte = [](const fh::PictureClaim& claim) {
        if (fh::runBytes(claim, 0, false) > (int64_t(1) << 30))
            throw fh::HostError("beyond the memory limit");
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = htest::hugeClaimJpeg(c.coding, c.end);
        SCOPED_TRACE(testing::Message()
                     << "coding " << int(c.coding) << (c.end ? ", whole" : ", cut") << ", "
                     << bytes.size() << " bytes");
        EXPECT_LT(bytes.size(), 1000u);
        LargestAllocation largest;
        try {
            const bool limited = c.end || c.coding == JpegCoding::ArithmeticProgressive;
            fh::decodeJpeg(bytes, "claim.jpg", limited ? withinAGigabyte : fh::ClaimCheck());
            ADD_FAILURE() << "accepted";
        } catch (const fh::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // A few of the claimed picture's rows at most.
        EXPECT_LT(largest.bytes(), size_t(4) << 20);
    }
}

// Every picture of the corpora that reads whole, and a progressive and an arithmetic-coded one
// of each layout, cut short at several places (the last cut takes only the end-of-picture marker
// or the closing chunk's checksum): refused with the file's name, never costing more than the
// whole picture.
TEST(PictureFiles, EveryFileCutShortIsRefused) {
    struct File {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<File> files;
    for (const std::string& name : pngSuiteFiles(false))
        files.push_back({name, fh::readFileBytes(dataFile("pngsuite/" + name))});
    for (const char* name : {"jpeg/testorig.jpg", "jpeg/testimgint.jpg", "jpeg/testimgari.jpg",
                             "photos/rocket.jpg", "photos/coffee.png"})
        files.push_back({name, fh::readFileBytes(dataFile(name))});
    for (int channels : {1, 3})
        for (auto coding : {htest::JpegCoding::Progressive, htest::JpegCoding::Arithmetic,
                            htest::JpegCoding::ArithmeticProgressive})
            files.push_back({"coded " + std::to_string(int(coding)) + ", " +
                                 std::to_string(channels) + " channels",
                             htest::encodeJpeg(detailedPicture(61, 47, channels), coding)});
    for (const File& file : files) {
        const bool png = file.bytes[0] == 0x89;
        const auto decode = [&](const std::vector<uint8_t>& bytes) {
            return png ? fh::decodePng(bytes, "cut " + file.name)
                       : fh::decodeJpeg(bytes, "cut " + file.name);
        };
        const size_t whole = decode(file.bytes).samples.size() * sizeof(uint16_t);
        const size_t size = file.bytes.size();
        for (size_t keep : {size / 4, size / 2, size * 3 / 4, size - (png ? 1 : 2)}) {
            SCOPED_TRACE(file.name + " cut to " + std::to_string(keep) + " of " +
                         std::to_string(size) + " bytes");
            const std::vector<uint8_t> cut(file.bytes.begin(), file.bytes.begin() + long(keep));
            LargestAllocation largest;
            try {
                decode(cut);
                ADD_FAILURE() << "accepted";
            } catch (const fh::HostError& e) {
                EXPECT_NE(std::string(e.what()).find("cut " + file.name), std::string::npos)
                    << e.what();
            }
            EXPECT_LE(largest.bytes(), std::max(whole, size_t(64) << 10));
        }
    }
}

TEST(PictureFiles, OtherFilesAreRefusedWithAClearMessage) {
    htest::TempDir dir;
    htest::writeText(dir.path("text.png"), "not a picture at all");
    htest::writeText(dir.path("empty.png"), "");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir.path("missing.png"), "cannot open"},
        {dir.path(""), "not a regular file"},
        {dir.path("text.png"), "neither a PNG nor a JPEG"},
        {dir.path("empty.png"), "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            fh::readPicture(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const fh::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(PictureFiles, AbsurdSizesAreRefusedBeforeAllocating) {
    EXPECT_NO_THROW(fh::checkPictureSize(30000, 30000, "p"));
    EXPECT_THROW(fh::checkPictureSize(0, 10, "p"), fh::HostError);
    EXPECT_THROW(fh::checkPictureSize(fh::kMaxSide + 1, 1, "p"), fh::HostError);
    EXPECT_THROW(fh::checkPictureSize(40000, 40000, "p"), fh::HostError);
}

TEST(PictureFiles, AClaimedSizeIsNotAllocatedBeforeTheDataIsThere) {
    // 20 rows of a 20000-pixel-wide grey picture, then bytes enough for the whole picture's
    // compressed size, but no more rows.
    std::vector<uint8_t> rowsThenJunk = compressed(std::vector<uint8_t>(20 * 20001, 0));
    rowsThenJunk.resize(rowsThenJunk.size() + 400000, 0);
    // The same for an interlaced picture: 20 rows of its first pass (every eighth row, every
    // eighth pixel), which used to cost the whole picture before the decode began.
    std::vector<uint8_t> passRowsThenJunk = compressed(std::vector<uint8_t>(20 * 2049, 0));
    passRowsThenJunk.resize(passRowsThenJunk.size() + 300000, 0);
    // Coded data that end in a marker that cannot end them: the arithmetic decoder reads zeros
    // from there to the end of the scan without a word, and the Huffman decoder warns once and
    // does the same. Files of a hundred-odd bytes claiming 16384 x 16384 pixels whose data end in
    // a restart marker (grey and colour), one with a restart marker where it has no restarts,
    // and a Huffman-coded one whose data break off in a restart marker before its end marker.
    const auto flatClaim = [](int channels, int value) {
        return vtest::withClaimedJpegSize(
            htest::encodeJpeg(
                htest::makePicture(16, 16, channels, 8, [&](int, int, int) { return value; }),
                htest::JpegCoding::Arithmetic),
            16384, 16384);
    };
    std::vector<uint8_t> strayRestart = flatClaim(1, 0);
    strayRestart.insert(strayRestart.end() - 2, {0xff, 0xd5});
    std::vector<uint8_t> huffmanBreak = vtest::flatGreyJpeg(4000, 4000);
    huffmanBreak.resize(huffmanBreak.size() * 4 / 5);
    huffmanBreak.insert(huffmanBreak.end(), {0xff, 0xd0, 0xff, 0xd9});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"JPEG, grey, data ending in a restart marker", vtest::endingInRestart(flatClaim(1, 0)),
         "(the file is truncated)"},
        {"JPEG, colour, data ending in a restart marker", vtest::endingInRestart(flatClaim(3, 128)),
         "(the file is truncated)"},
        {"JPEG, a restart marker without restarts", strayRestart, "(the file is truncated)"},
        {"JPEG, Huffman-coded data breaking off in a restart marker", huffmanBreak,
         "(the file is truncated)"},
        {"100000 x 100000, header only", pngClaiming(100000, 100000, 2, false, {}), "too large"},
        {"30000 x 30000, header only", pngClaiming(30000, 30000, 6, false, {}),
         "too little data for 30000 x 30000"},
        {"30000 x 30000 interlaced, one row", pngClaiming(30000, 30000, 0, true, compressed({0})),
         "too little data"},
        {"20000 x 20000, 20 rows", pngClaiming(20000, 20000, 0, false, rowsThenJunk),
         "corrupt PNG"},
        {"16384 x 16384 interlaced, 20 rows", pngClaiming(16384, 16384, 0, true, passRowsThenJunk),
         "corrupt PNG"},
        {"JPEG 30000 x 30000 with the data of 227 x 149", jpegClaiming(30000, 30000),
         "corrupt JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargestAllocation largest;
        try {
            if (c.bytes[0] == 0xff)
                fh::decodeJpeg(c.bytes, "claim.jpg");
            else
                fh::decodePng(c.bytes, "claim.png");
            ADD_FAILURE() << "accepted";
        } catch (const fh::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_LT(largest.bytes(), size_t(64) << 20);
    }
}

TEST(SixteenBitScale, EveryHostValueSurvivesAFileRoundTrip) {
    // One row holding every host sample 0..32768, in each channel in another order.
    fh::Document d(32769, 1, 16);
    for (int x = 0; x < 32769; ++x) {
        d.sample(fh::kRed, x, 0) = uint16_t(x);
        d.sample(fh::kGreen, x, 0) = uint16_t(32768 - x);
        d.sample(fh::kBlue, x, 0) = uint16_t((x * 7) % 32769);
    }
    fh::Document back = roundTripThroughPng(d);
    EXPECT_EQ(back.planes, d.planes);
    // Full scale is 65535 in the file.
    fh::Picture p = fh::pictureFromDocument(d);
    EXPECT_EQ(p.at(32768, 0, 0), 65535);
    EXPECT_EQ(p.at(0, 0, 0), 0);
}

TEST(SixteenBitScale, FileSamplesRoundToTheNearestHostValue) {
    fh::Picture p = htest::makePicture(4, 1, 1, 16, [](int x, int, int) {
        return std::array{0, 1, 65534, 65535}[size_t(x)];
    });
    fh::Document d = fh::documentFromPicture(p, 0);
    EXPECT_EQ(d.depth, 16);
    EXPECT_EQ(d.sample(fh::kRed, 0, 0), 0);
    EXPECT_EQ(d.sample(fh::kRed, 1, 0), 1);  // 0.5 rounds up
    EXPECT_EQ(d.sample(fh::kRed, 2, 0), 32767);
    EXPECT_EQ(d.sample(fh::kRed, 3, 0), 32768);
    // Grey fills all three colour planes.
    EXPECT_EQ(d.planes[fh::kGreen], d.planes[fh::kRed]);
    EXPECT_EQ(d.planes[fh::kBlue], d.planes[fh::kRed]);
}

TEST(SixteenBitScale, DepthChangesAgreeBothWays) {
    fh::Picture eight =
        htest::makePicture(256, 1, 3, 8, [](int x, int, int c) { return (x + c * 85) % 256; });
    fh::Document as16 = fh::documentFromPicture(eight, 16);
    EXPECT_EQ(as16.sample(fh::kRed, 255, 0), 32768);
    EXPECT_EQ(as16.sample(fh::kRed, 128, 0), 16448);  // 128 x 32768 / 255, rounded
    fh::Picture written = fh::pictureFromDocument(as16);
    EXPECT_EQ(written.bits, 16);
    // Back to 8 bits gives every sample again.
    fh::Document as8 = fh::documentFromPicture(written, 8);
    EXPECT_EQ(fh::pictureFromDocument(as8).samples, eight.samples);
}

// Writing a document with the picture it was made from: samples whose host value is unchanged
// come back as the file held them, changed ones on the host's scale, whatever the depths.
struct KeptCase {
    const char* name;
    int channels;  // of the file
    int bits;      // of the file
    int depth;     // of the document (and so of the written file)
};

TEST(KeptSamples, UnchangedSamplesComeBackAsTheFileHeldThem) {
    const KeptCase cases[] = {
        {"rgb 16 on 16", 3, 16, 16},        {"rgba 16 on 16", 4, 16, 16},
        {"grey+alpha 16 on 16", 2, 16, 16}, {"grey 16 on 16", 1, 16, 16},
        {"rgb 8 on 16", 3, 8, 16},          {"rgb 16 on 8", 3, 16, 8},
        {"rgba 8 on 8", 4, 8, 8},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every 16-bit sample value once (odd ones fall between two host values), or every
        // 8-bit one many times over.
        const int width = 256, height = 256;
        const fh::Picture file =
            htest::makePicture(width, height, c.channels, c.bits, [&](int x, int y, int ch) {
                const int v = y * width + x + ch * 4099;
                return c.bits == 16 ? v % 65536 : v % 256;
            });
        const fh::Document original = fh::documentFromPicture(file, c.depth);
        fh::Document d = original;
        // The plug-in changes the red plane of the top rows only.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < width; ++x) d.sample(fh::kRed, x, y) = uint16_t(x + y);

        const fh::Picture written = fh::pictureFromDocument(d, &file);
        const fh::Picture plain = fh::pictureFromDocument(d);
        EXPECT_EQ(written.channels, plain.channels);
        const uint32_t from = fh::fileScale(c.bits), to = fh::fileScale(c.depth);
        int64_t moved = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < written.channels; ++ch) {
                    const int source = c.channels <= 2 ? (ch == 3 ? 1 : 0) : ch;
                    const uint16_t held = file.at(x, y, source);
                    const uint16_t expected = from == to ? held : fh::rescale(held, from, to);
                    const bool changed =
                        ch == 0 && d.sample(fh::kRed, x, y) != original.sample(fh::kRed, x, y);
                    if (changed) {
                        ASSERT_EQ(written.at(x, y, ch), plain.at(x, y, ch)) << x << "," << y;
                    } else {
                        ASSERT_EQ(written.at(x, y, ch), expected) << x << "," << y << "," << ch;
                        moved += plain.at(x, y, ch) != expected;
                    }
                }
        // Without the picture, files that are not on the host's scale move.
        if (c.bits == 16 && c.depth == 16) {
            EXPECT_GT(moved, 0);
        }
    }
}

TEST(KeptSamples, APictureOfAnotherLayoutIsNotUsed) {
    const fh::Picture file =
        htest::makePicture(4, 3, 3, 16, [](int x, int y, int c) { return 1 + 2 * (x + y + c); });
    const fh::Document d = fh::documentFromPicture(file, 16);
    const fh::Picture plain = fh::pictureFromDocument(d);
    for (const fh::Picture& other :
         {htest::makePicture(3, 4, 3, 16, [](int, int, int) { return 1; }),
          htest::makePicture(4, 3, 4, 16, [](int, int, int) { return 1; })})
        EXPECT_EQ(fh::pictureFromDocument(d, &other).samples, plain.samples);
}

TEST(PngCompression, EitherLevelReadsBackTheSamePicture) {
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        fh::Picture p = htest::makePicture(97, 61, 4, depth, [&](int x, int y, int c) {
            return ((x * 31 + y * 17 + c * 7) * 2654435761u >> 7) % (depth == 16 ? 65536 : 256);
        });
        const std::vector<uint8_t> fast = fh::encodePng(p, fh::PngCompression::Fast);
        const std::vector<uint8_t> smallest = fh::encodePng(p, fh::PngCompression::Smallest);
        EXPECT_EQ(fh::decodePng(fast, "fast").samples, p.samples);
        EXPECT_EQ(fh::decodePng(smallest, "smallest").samples, p.samples);
        EXPECT_NE(fast, smallest);
    }
}

TEST(PictureFiles, WritingKeepsDepthAndTransparency) {
    htest::TempDir dir;
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        fh::Document d = htest::makeDocument(33, 17, depth);
        d.planes[fh::kAlpha].assign(size_t(d.pixelCount()), uint16_t(d.fullScale() / 3));
        fh::writePng(dir.path("out.png"), fh::pictureFromDocument(d));
        fh::Picture read = fh::readPicture(dir.path("out.png"));
        EXPECT_EQ(read.bits, depth);
        EXPECT_EQ(read.channels, 4);
        EXPECT_EQ(fh::documentFromPicture(read, 0).planes, d.planes);
    }
}

TEST(PictureFiles, AFailedWriteLeavesTheOldFile) {
    htest::TempDir dir;
    fh::Picture p = htest::makePicture(2, 2, 3, 8, [](int, int, int) { return 9; });
    EXPECT_THROW(fh::writePng(dir.path("no/such/folder.png"), p), fh::HostError);
    fh::writePng(dir.path("a.png"), p);
    fh::Picture bad = p;
    bad.samples.pop_back();
    EXPECT_THROW(fh::writePng(dir.path("a.png"), bad), fh::HostError);
    EXPECT_EQ(fh::readPicture(dir.path("a.png")).samples, p.samples);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(LayerMask, ComesFromAGreyPictureOfTheDocumentsSize) {
    fh::Document d = htest::makeDocument(4, 3, 16);
    fh::Picture grey = htest::makePicture(4, 3, 1, 8, [](int x, int y, int) { return x * 60 + y; });
    fh::addMask(d, grey, "mask.png");
    ASSERT_TRUE(d.has(fh::kMask));
    EXPECT_EQ(d.sample(fh::kMask, 0, 0), 0);
    EXPECT_EQ(d.sample(fh::kMask, 3, 2), fh::rescale(182, 255, 32768));

    // A colour file whose channels agree everywhere is grey too.
    fh::Document d2 = htest::makeDocument(4, 3, 8);
    fh::Picture rgbGrey = htest::makePicture(4, 3, 3, 8, [](int x, int, int) { return x; });
    fh::addMask(d2, rgbGrey, "grey.jpg");
    EXPECT_EQ(d2.sample(fh::kMask, 3, 0), 3);
}

TEST(LayerMask, OtherPicturesAreRefused) {
    struct Case {
        fh::Picture mask;
        std::string message;
    };
    const Case cases[] = {
        {htest::makePicture(5, 3, 1, 8, [](int, int, int) { return 0; }),
         "is 5 x 3 pixels, the picture 4 x 3"},
        {htest::makePicture(4, 3, 3, 8, [](int, int, int c) { return c; }),
         "is not a grey picture"},
    };
    for (const Case& c : cases) {
        fh::Document d = htest::makeDocument(4, 3, 8);
        try {
            fh::addMask(d, c.mask, "m.png");
            ADD_FAILURE() << "accepted";
        } catch (const fh::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(d.has(fh::kMask));
    }
}
