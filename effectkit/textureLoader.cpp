#include "effectkit/textureLoader.h"

// libpng and libjpeg report errors by jumping back to a set-up point (setjmp/longjmp). A jump
// must not pass over a C++ object with a destructor, so every function below that sets a jump
// point holds only plain data; buffers and the decoder structures belong to its caller.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <fcntl.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "effectkit/aesCipher.h"

namespace fx {
namespace {

// Large enough for any texture; a hostile header asking for more is refused before allocation.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
// libjpeg's working memory (progressive coefficient buffers) stays below this.
constexpr long kMaxJpegMemory = 1L << 30;
// No picture within the pixel limit needs a larger file: four bytes a pixel hold a 16-bit grey
// PNG stored without compression together with its enciphered copy, or a CMYK JPEG at full
// quality. A larger file is refused before it is read.
constexpr uint64_t kMaxFileBytes = kMaxPixels * 4 + (uint64_t(1) << 20);
constexpr size_t kTrailerBytes = 8;
constexpr char kTrailerMark[4] = {'Z', 'Q', 'V', 'X'};

// Only regular files are read. The file is opened without waiting, so that a path naming a pipe
// or a device with no writer cannot hang the render.
bool readFile(const char* path, std::vector<uint8_t>& data) {
    if (!path) return false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        uint64_t(info.st_size) <= kMaxFileBytes) {
        data.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        ok = done == data.size();
    }
    ::close(fd);
    return ok;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Replaces the data by the deciphered trailing block when there is one. False for a trailer
// whose length is not whole blocks or reaches beyond the start of the file.
bool takeEncipheredBlock(std::vector<uint8_t>& data, const uint8_t* key) {
    if (data.size() < kTrailerBytes) return true;
    const uint8_t* end = data.data() + data.size();
    if (std::memcmp(end - 4, kTrailerMark, 4) != 0) return true;
    const uint32_t length = bigEndian32(end - kTrailerBytes);
    const size_t before = data.size() - kTrailerBytes;
    if (length % 16 != 0 || length > before) return false;
    std::vector<uint8_t> plain(length);
    AesCipher(key, 16, true).decrypt(data.data() + before - length, plain.data(), length);
    data.swap(plain);
    return true;
}

// 8-bit sample to the 0..32768 scale: trunc(v x 128.5 + 0.5).
inline uint16_t expand8To16(unsigned v) {
    return uint16_t((257u * v + 1u) >> 1);
}

void expandRow(const uint8_t* in, uint16_t* out, int width) {
    for (int x = 0; x < width; ++x) out[x] = expand8To16(in[x]);
}

PixelBufferPtr expandTo16(const PixelBuffer& grey8) {
    PixelBufferPtr result(new PixelBuffer(grey8.width, grey8.height, 1, 2));
    for (int y = 0; y < grey8.height; ++y)
        expandRow(grey8.scanLine(y), reinterpret_cast<uint16_t*>(result->scanLine(y)), grey8.width);
    return result;
}

// ---- PNG ----

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > source->size - source->position) png_error(png, "Read Error");
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
}

[[noreturn]] void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 1;  // of the decoded rows: 1 grey, or 3 red, green and blue
    int passes = 1;
};

class PngDecoder {
public:
    PngDecoder() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngDecoder() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Reads the header and sets the transformations that give 8-bit rows of one grey byte per pixel,
// or three bytes of red, green and blue for colour pictures (palettes expanded, alpha and
// transparency passed over). False for a damaged file or one too large.
bool readPngHeader(png_structp png, png_infop info, PngSource* source, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, pngRead);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, colourType, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels) return false;
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Expanding a palette turns its transparency into alpha, which goes as alpha does.
    if ((colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_strip_alpha(png);
    const int channels = colourType & PNG_COLOR_MASK_COLOR ? 3 : 1;
    header->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != channels ||
        png_get_rowbytes(png, info) != size_t(width) * size_t(channels))
        return false;
    header->width = width;
    header->height = height;
    header->channels = channels;
    return true;
}

bool readPngRows(png_structp png, uint8_t* rows, size_t rowBytes, int height, int passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) png_read_row(png, rows + size_t(y) * rowBytes, nullptr);
    png_read_end(png, nullptr);
    return true;
}

PixelBufferPtr decodePng(const std::vector<uint8_t>& data, bool sixteenBit) {
    PngDecoder decoder;
    if (!decoder.png || !decoder.info) return {};
    PngSource source{data.data(), data.size(), 0};
    PngHeader header;
    if (!readPngHeader(decoder.png, decoder.info, &source, &header)) return {};
    const int width = int(header.width), height = int(header.height);
    PixelBufferPtr grey(new PixelBuffer(width, height, 1, 1));
    // Interlaced rows are filled over several passes, so each pass needs the earlier ones'
    // pixels: the rows start out zeroed. Colour rows are decoded whole first, then taken to grey
    // as a JPEG's are: the truncated mean of their three channels.
    if (header.channels == 1) {
        if (header.passes > 1) std::memset(grey->data, 0, size_t(grey->rowBytes) * height);
        if (!readPngRows(decoder.png, grey->scanLine(0), size_t(grey->rowBytes), height,
                         header.passes))
            return {};
    } else {
        const size_t rowBytes = size_t(width) * 3;
        std::vector<uint8_t> rgb(rowBytes * size_t(height), 0);
        if (!readPngRows(decoder.png, rgb.data(), rowBytes, height, header.passes)) return {};
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = rgb.data() + size_t(y) * rowBytes;
            uint8_t* out = grey->scanLine(y);
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = uint8_t((unsigned(in[0]) + in[1] + in[2]) / 3u);
        }
    }
    return sixteenBit ? expandTo16(*grey) : grey;
}

// ---- JPEG ----

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings are counted but not printed, as PNG warnings are ignored: a file that is cut short
// is refused anyway, and damaged data that still decodes is no reason for a message.
void jpegEmitMessage(j_common_ptr info, int level) {
    if (level < 0) ++info->err->num_warnings;
}

// Hands libjpeg the whole block at once; at its end it supplies an end-of-image marker instead
// of reading on, and notes that the data ran out.
struct JpegSource {
    jpeg_source_mgr manager;
    const uint8_t* data;
    size_t size;
    bool ranOut;
};

void jpegInitSource(j_decompress_ptr) {}
void jpegTermSource(j_decompress_ptr) {}

boolean jpegFillInput(j_decompress_ptr info) {
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
    WARNMS(info, JWRN_JPEG_EOF);
    source->ranOut = true;
    source->manager.next_input_byte = endOfImage;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void jpegSkipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* manager = info->src;
    while (size_t(count) > manager->bytes_in_buffer) {
        count -= long(manager->bytes_in_buffer);
        jpegFillInput(info);
    }
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= size_t(count);
}

void installJpegSource(j_decompress_ptr info, JpegSource* source,
                       const std::vector<uint8_t>& data) {
    source->manager.init_source = jpegInitSource;
    source->manager.fill_input_buffer = jpegFillInput;
    source->manager.skip_input_data = jpegSkipInput;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = jpegTermSource;
    source->manager.next_input_byte = data.data();
    source->manager.bytes_in_buffer = data.size();
    source->data = data.data();
    source->size = data.size();
    source->ranOut = false;
    info->src = &source->manager;
}

class JpegDecoder {
public:
    JpegDecoder() {
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = jpegErrorExit;
        errors.manager.emit_message = jpegEmitMessage;
    }
    ~JpegDecoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    jpeg_decompress_struct info{};
    JpegErrors errors;
    JpegSource source;
    bool created = false;
};

bool createJpeg(JpegDecoder* d) {
    if (setjmp(d->errors.jump)) return false;
    jpeg_create_decompress(&d->info);
    d->created = true;
    d->info.mem->max_memory_to_use = kMaxJpegMemory;
    return true;
}

// Reads the header and starts decompressing to grey or RGB. False for damaged data, CMYK
// pictures (whose inks do not average to grey) and pictures too large.
bool startJpeg(JpegDecoder* d, const std::vector<uint8_t>* data) {
    jpeg_decompress_struct* info = &d->info;
    if (setjmp(d->errors.jump)) return false;
    installJpegSource(info, &d->source, *data);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) return false;
    if (uint64_t(info->image_width) * info->image_height > kMaxPixels) return false;
    info->out_color_space = info->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    info->quantize_colors = FALSE;
    jpeg_start_decompress(info);
    return (info->output_components == 1 || info->output_components == 3) &&
           info->output_width == info->image_width && info->output_height == info->image_height;
}

// One scanline into row, converted into the result: colour as the truncated mean of its three
// channels; 16-bit results on the 0..32768 scale.
void convertScanline(const uint8_t* row, int components, int width, PixelBuffer* result, int y) {
    uint8_t* out8 = result->scanLine(y);
    uint16_t* out16 = reinterpret_cast<uint16_t*>(out8);
    const bool wide = result->bytesPerChannel == 2;
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + size_t(x) * size_t(components);
        const unsigned g = components == 3 ? (unsigned(p[0]) + p[1] + p[2]) / 3u : p[0];
        if (wide)
            out16[x] = expand8To16(g);
        else
            out8[x] = uint8_t(g);
    }
}

bool readJpegRows(JpegDecoder* d, PixelBuffer* result, uint8_t* row) {
    jpeg_decompress_struct* info = &d->info;
    if (setjmp(d->errors.jump)) return false;
    const int width = int(info->output_width);
    const int components = info->output_components;
    const bool direct = components == 1 && result->bytesPerChannel == 1;
    while (info->output_scanline < info->output_height) {
        const int y = int(info->output_scanline);
        JSAMPROW target = direct ? result->scanLine(y) : row;
        if (jpeg_read_scanlines(info, &target, 1) != 1) return false;
        if (!direct) convertScanline(row, components, width, result, y);
    }
    jpeg_finish_decompress(info);
    return true;
}

PixelBufferPtr decodeJpeg(const std::vector<uint8_t>& data, bool sixteenBit) {
    JpegDecoder decoder;
    if (!createJpeg(&decoder) || !startJpeg(&decoder, &data)) return {};
    const jpeg_decompress_struct& info = decoder.info;
    PixelBufferPtr result(
        new PixelBuffer(int(info.output_width), int(info.output_height), 1, sixteenBit ? 2 : 1));
    std::vector<uint8_t> row(size_t(info.output_width) * size_t(info.output_components), 0);
    if (!readJpegRows(&decoder, result.get(), row.data())) return {};
    // A file cut short decodes with grey filling in for what is missing: refuse it instead.
    if (decoder.source.ranOut) return {};
    return result;
}

}  // namespace

PixelBufferPtr loadImageFile(const char* path, bool sixteenBit, const uint8_t* key,
                             const int32_t* size) {
    try {
        std::vector<uint8_t> data;
        if (!readFile(path, data)) return {};
        if (key && size && size[0] > 120 && size[1] > 120 && !takeEncipheredBlock(data, key))
            return {};
        if (data.size() < 8) return {};
        if (png_sig_cmp(data.data(), 0, 8) == 0) return decodePng(data, sixteenBit);
        return decodeJpeg(data, sixteenBit);
    } catch (const std::exception&) {
        // Out of memory for the file or the picture: no picture.
        return {};
    }
}

}  // namespace fx
