/*
 * Decodes PNG bytes held in memory into a Picture and encodes a Picture back into PNG bytes, both
 * through libpng. Every libpng error lands in onError, which longjmps to the setjmp of the running
 * method; that method then returns false, and its caller throws HostError with the saved message.
 * Decoding runs in a fixed order: the header and its transforms, then size and data-length checks,
 * then the caller's claim check, then the rows. An interlaced file is first buffered pass by pass,
 * and its pixels are scattered into place once all passes have been read. Encoding fills a buffer
 * grown with realloc, which is copied into a vector and, for writePng, written atomically.
 */
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "fx/pictureBounds.h"

// libpng reports errors by longjmp. The functions that call into it hold only trivially
// destructible locals, so that a jump skips no destructor.

namespace filterhost {

namespace {

// Both callbacks reach this state through the error pointer given when the libpng struct is made.
// message is read after a method returns false, and warning holds only the latest warning.
struct ErrorState {
    char message[256] = "";
    char warning[128] = "";
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    // snprintf cuts the text to the buffer, so a long libpng message cannot overrun it.
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    // A bad header is reported as one error after a warning per fault; the warning says which.
    if (std::strcmp(message, "Invalid IHDR data") == 0 && state->warning[0])
        std::snprintf(state->message, sizeof state->message, "%s: %s", message, state->warning);
    else
        std::snprintf(state->message, sizeof state->message, "%s", message);
    // Returns to the setjmp of whichever of readHeader, readPasses, readRows or write is running,
    // and that method returns false.
    png_longjmp(png, 1);
}

// Otherwise warnings concern ancillary data only (a bad profile, a bad text chunk); the pixels
// are sound, and the picture is read.
void onWarning(png_structp png, png_const_charp message) {
    // Each warning overwrites the last, so a later header error can quote the warning that came
    // just before it.
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->warning, sizeof state->warning, "%s", message);
}

// offset never passes size, because readFromMemory advances it only after checking the remaining
// length.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Comparing against size - offset avoids overflowing offset + length. A read past the end
    // raises png_error, which goes through onError, so the decode fails with "the file is
    // truncated".
    if (length > reader->size - reader->offset) png_error(png, "the file is truncated");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

// The picture as decoded after the transforms: 1 to 4 channels of 8 or 16 bits.
struct Layout {
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t bits;
};

// How the file stores its pixels, before any transform.
struct Storage {
    // The depth before any transform: a 4-bit palette index gives 4, and 16-bit RGBA gives 64.
    // pngCanHold uses it to judge whether the file's bytes can cover the declared size.
    int32_t bitsPerPixel;
    bool interlaced;
};

// Owns one libpng read struct and its info struct. created() must be checked first, then
// readHeader. After that comes readRows for a file that is not interlaced, or readPasses for one
// that is.
class Decoder {
public:
    explicit Decoder(const std::vector<uint8_t>& bytes) : reader_{bytes.data(), bytes.size(), 0} {
        // If the read struct cannot be made, info_ stays null and created() is false.
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, onError, onWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~Decoder() { png_destroy_read_struct(&png_, &info_, nullptr); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool created() const { return png_ && info_; }
    const char* message() const { return error_.message; }

    // Reads the header and sets the transforms: palettes to RGB, grey below 8 bits to 8 bits,
    // transparency chunks to alpha, 16-bit samples in native byte order.
    bool readHeader(Layout* layout, Storage* storage) {
        // Each libpng-calling method sets its own jump point, because the one set by an earlier
        // method has returned and cannot be jumped to.
        if (setjmp(png_jmpbuf(png_))) return false;
        png_set_read_fn(png_, &reader_, readFromMemory);
        // Refuses a width or height above kMaxSide while the header is read, before anything is
        // allocated for rows.
        png_set_user_limits(png_, kMaxSide, kMaxSide);
        png_read_info(png_, info_);
        // Read before any transform is set, so it is the stored depth, not the decoded one.
        storage->bitsPerPixel = png_get_bit_depth(png_, info_) * png_get_channels(png_, info_);
        storage->interlaced = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
        // A palette becomes three channels, or four when a tRNS chunk adds alpha.
        if (png_get_color_type(png_, info_) == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
        // 1-, 2- and 4-bit grey are scaled up to 8 bits.
        if (png_get_color_type(png_, info_) == PNG_COLOR_TYPE_GRAY &&
            png_get_bit_depth(png_, info_) < 8)
            png_set_expand_gray_1_2_4_to_8(png_);
        // Adds an alpha channel: grey becomes 2 channels and RGB becomes 4.
        if (png_get_valid(png_, info_, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png_);
        // PNG stores 16-bit samples big-endian. Swapping on little-endian hosts lets the row bytes
        // be copied straight into uint16_t samples.
        if (png_get_bit_depth(png_, info_) == 16 && std::endian::native == std::endian::little)
            png_set_swap(png_);
        // Interlaced files come pass by pass, each pass's rows as narrow as the pass.
        png_read_update_info(png_, info_);
        // These values come after png_read_update_info, so they include the transforms: a 4-bit
        // palette with tRNS reads as 4 channels of 8 bits.
        layout->width = int32_t(png_get_image_width(png_, info_));
        layout->height = int32_t(png_get_image_height(png_, info_));
        layout->channels = png_get_channels(png_, info_);
        layout->bits = png_get_bit_depth(png_, info_);
        return true;
    }

    // Interlaced files: the rows of the seven passes one after another onto `passes`, which
    // grows as they arrive (a file that breaks off costs only the rows it held).
    bool readPasses(png_bytep row, const Layout& layout, std::vector<uint8_t>* passes) {
        if (setjmp(png_jmpbuf(png_))) return false;
        // bits / 8 is 1 or 2, so a pixel takes channels or twice channels bytes.
        const size_t pixelBytes = size_t(layout.channels) * size_t(layout.bits / 8);
        // The seven passes hold every pixel exactly once, so the buffer ends at exactly this size.
        // It is given as the bound on growth.
        const size_t whole = size_t(layout.width) * size_t(layout.height) * pixelBytes;
        for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
            // The columns in this pass: for width 5, pass 0 (every eighth column from column 0)
            // has 1 column.
            const size_t rowBytes = PNG_PASS_COLS(png_uint_32(layout.width), pass) * pixelBytes;
            const png_uint_32 rows = PNG_PASS_ROWS(png_uint_32(layout.height), pass);
            // libpng passes over the empty passes of a small picture by itself.
            if (rowBytes == 0 || rows == 0) continue;
            for (png_uint_32 y = 0; y < rows; ++y) {
                png_read_row(png_, row, nullptr);
                // Capacity is chosen by fx::pictureBounds::grownCapacity from the current size,
                // capacity and row length, bounded by the whole size.
                passes->reserve(fx::pictureBounds::grownCapacity(passes->size(), rowBytes,
                                                                 passes->capacity(), whole));
                passes->insert(passes->end(), row, row + rowBytes);
            }
        }
        // Reads the chunks after the image data, so a file broken off there fails too.
        png_read_end(png_, nullptr);
        return true;
    }

    // Other files row by row through `row` (one row of bytes) into the picture, which grows
    // as rows arrive.
    bool readRows(png_bytep row, Picture* picture) {
        if (setjmp(png_jmpbuf(png_))) return false;
        const size_t rowSamples = size_t(picture->width) * size_t(picture->channels);
        for (int32_t y = 0; y < picture->height; ++y) {
            png_read_row(png_, row, nullptr);
            uint16_t* out = appendRow(*picture);
            // 8-bit bytes widen one to one into samples. 16-bit rows are already in native order
            // and go through memcpy, because the byte buffer may not be aligned for uint16_t.
            if (picture->bits == 8)
                std::copy(row, row + rowSamples, out);
            else
                std::memcpy(out, row, rowSamples * sizeof(uint16_t));
        }
        png_read_end(png_, nullptr);
        return true;
    }

private:
    // error_ and reader_ are handed to libpng by address and live exactly as long as the structs
    // that use them.
    ErrorState error_;
    MemoryReader reader_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// A growable block that libpng's write callback can fill without throwing.
struct MemoryWriter {
    // Plain C memory, grown with realloc and freed in the destructor, so writeToMemory never
    // throws a C++ exception through libpng.
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    ~MemoryWriter() { std::free(data); }
};

// When the data does not fit, capacity grows to the larger of twice the old capacity and size +
// length + 65536. The first 8-byte write from empty gives 65544 bytes. If realloc fails, the old
// block stays owned, and png_error returns through write's setjmp.
void writeToMemory(png_structp png, png_bytep bytes, size_t length) {
    auto* writer = static_cast<MemoryWriter*>(png_get_io_ptr(png));
    if (length > writer->capacity - writer->size) {
        size_t capacity = std::max(writer->capacity * 2, writer->size + length + 65536);
        void* grown = std::realloc(writer->data, capacity);
        if (!grown) png_error(png, "out of memory");
        writer->data = static_cast<uint8_t*>(grown);
        writer->capacity = capacity;
    }
    std::memcpy(writer->data + writer->size, bytes, length);
    writer->size += length;
}

// Everything is already in memory, so there is nothing to flush.
void flushNothing(png_structp) {}

// created() must be checked before write, which is called once per encoder.
class Encoder {
public:
    Encoder() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, onError, onWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~Encoder() { png_destroy_write_struct(&png_, &info_); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool created() const { return png_ && info_; }
    const char* message() const { return error_.message; }

    bool write(const Layout& layout, png_bytep* rows, PngCompression compression,
               MemoryWriter* out) {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_set_write_fn(png_, out, writeToMemory, flushNothing);
        // The PNG filter applies to rows only; compression is deflate through zlib.
        if (compression == PngCompression::Fast) {
            // One row filter instead of trying all five on every row, and deflate's quickest
            // level with run-length matches: several times faster than the defaults, and on
            // photographs (whose low bits are noise that no search finds matches in) hardly larger.
            png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
            png_set_compression_level(png_, 1);
            png_set_compression_strategy(png_, Z_RLE);
        } else {
            // Tries every filter on each row at deflate level 9 with the default strategy.
            png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
            png_set_compression_level(png_, 9);
        }
        // Indexed by channel count 1 to 4; entry 0 is never used, because encodePng refuses other
        // counts first.
        static const int kColorTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                          PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
        png_set_IHDR(png_, info_, png_uint_32(layout.width), png_uint_32(layout.height),
                     layout.bits, kColorTypes[layout.channels], PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png_, info_);
        // Samples in memory are native-order uint16_t; swapping makes libpng write them
        // big-endian, as PNG requires.
        if (layout.bits == 16 && std::endian::native == std::endian::little) png_set_swap(png_);
        png_write_image(png_, rows);
        png_write_end(png_, nullptr);
        return true;
    }

private:
    ErrorState error_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

// Every refusal comes before the picture's samples are allocated: header errors, sides or pixel
// count out of range, too few bytes, and a refused claim.
Picture decodePng(const std::vector<uint8_t>& bytes, const std::string& name,
                  const ClaimCheck& check) {
    Decoder decoder(bytes);
    // libpng could not allocate its structs.
    if (!decoder.created()) throw std::bad_alloc();
    Layout layout{};
    Storage storage{};
    if (!decoder.readHeader(&layout, &storage))
        throw HostError(name + " is not a readable PNG picture (" + decoder.message() + ")");
    // Throws HostError for an empty picture or one beyond kMaxSide or kMaxPixels.
    checkPictureSize(layout.width, layout.height, name);
    // Uses the stored bits per pixel, since the file's length is measured against how it stores
    // pixels, not against the decoded size.
    if (!fx::pictureBounds::pngCanHold(int64_t(bytes.size()), layout.width, layout.height,
                                       storage.bitsPerPixel))
        throw HostError(name + " is a corrupt PNG picture (too little data for " +
                        std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                        " pixels)");
    // The claim gives the decoded layout and no decoder bytes.
    if (check) check(PictureClaim{layout.width, layout.height, layout.channels, layout.bits, 0});

    // samples starts empty, and readRows adds rows through appendRow.
    Picture picture{layout.width, layout.height, layout.channels, layout.bits, {}};
    const size_t rowSamples = size_t(layout.width) * size_t(layout.channels);
    if (!storage.interlaced) {
        // One row of bytes: rowSamples for 8 bits, twice that for 16.
        std::vector<uint8_t> row(rowSamples * size_t(layout.bits / 8));
        if (!decoder.readRows(row.data(), &picture))
            throw HostError(name + " is a corrupt PNG picture (" + decoder.message() + ")");
        return picture;
    }
    // A full-width row is at least as wide as any pass's row.
    std::vector<uint8_t> row(rowSamples * size_t(layout.bits / 8));
    std::vector<uint8_t> passes;
    if (!decoder.readPasses(row.data(), layout, &passes))
        throw HostError(name + " is a corrupt PNG picture (" + decoder.message() + ")");
    // Whole: the passes go to their places in the picture.
    picture.samples.resize(size_t(picture.sampleCount()));
    const size_t channels = size_t(layout.channels);
    const uint8_t* in = passes.data();
    // Walks the passes in the order readPasses stored them, so in reads the buffer straight
    // through. Pass 1, row 0, column 0 lands at picture row 0, column 4; its row 1 lands at
    // picture row 8.
    for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(png_uint_32(layout.width), pass);
        const png_uint_32 rows = PNG_PASS_ROWS(png_uint_32(layout.height), pass);
        // The same skip as readPasses, so in stays in step with what was stored.
        if (columns == 0 || rows == 0) continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            uint16_t* out =
                picture.samples.data() + size_t(PNG_ROW_FROM_PASS_ROW(r, pass)) * rowSamples;
            for (png_uint_32 c = 0; c < columns; ++c) {
                uint16_t* pixel = out + size_t(PNG_COL_FROM_PASS_COL(c, pass)) * channels;
                // 8-bit bytes widen into samples; 16-bit bytes are copied in native order with
                // memcpy, since in may be unaligned.
                if (layout.bits == 8) {
                    std::copy(in, in + channels, pixel);
                    in += channels;
                } else {
                    std::memcpy(pixel, in, channels * sizeof(uint16_t));
                    in += channels * sizeof(uint16_t);
                }
            }
        }
    }
    return picture;
}

// Refuses any layout PNG cannot express, and a sample count that disagrees with width × height ×
// channels, before anything is written.
std::vector<uint8_t> encodePng(const Picture& picture, PngCompression compression) {
    if (picture.channels < 1 || picture.channels > 4 || (picture.bits != 8 && picture.bits != 16) ||
        picture.width <= 0 || picture.height <= 0 ||
        picture.samples.size() != size_t(picture.sampleCount()))
        throw HostError("cannot write a malformed picture");
    const Layout layout{picture.width, picture.height, picture.channels, picture.bits};
    const size_t rowSamples = size_t(picture.width) * size_t(picture.channels);
    std::vector<uint8_t> bytes8;
    std::vector<png_bytep> rows(size_t(picture.height));
    if (picture.bits == 8) {
        // Each sample narrows to its low 8 bits, which holds the whole value for the 0..255 range
        // of an 8-bit picture.
        bytes8.assign(picture.samples.begin(), picture.samples.end());
        for (size_t y = 0; y < rows.size(); ++y) rows[y] = bytes8.data() + y * rowSamples;
    } else {
        // 16-bit rows point straight into the picture's own samples, with no copy.
        for (size_t y = 0; y < rows.size(); ++y)
            rows[y] = reinterpret_cast<png_bytep>(
                const_cast<uint16_t*>(picture.samples.data() + y * rowSamples));
    }
    Encoder encoder;
    MemoryWriter out;
    if (!encoder.created()) throw std::bad_alloc();
    if (!encoder.write(layout, rows.data(), compression, &out))
        throw HostError(std::string("cannot encode the PNG picture (") + encoder.message() + ")");
    // Copies the written bytes out; MemoryWriter frees its block on return.
    return std::vector<uint8_t>(out.data, out.data + out.size);
}

// The whole file is encoded in memory first, so an encoding failure leaves any existing file
// untouched.
void writePng(const std::string& path, const Picture& picture, PngCompression compression) {
    writeFileAtomically(path, encodePng(picture, compression));
}

}  // namespace filterhost
