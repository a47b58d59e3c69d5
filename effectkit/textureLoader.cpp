#include "effectkit/textureLoader.h"

// libpng and libjpeg report errors by jumping back to a set-up point (setjmp/longjmp). A jump
// must not pass over a C++ object with a destructor, so every function below that sets a jump
// point holds only plain data; buffers and the decoder structures belong to its caller.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "effectkit/aesCipher.h"
#include "effectkit/memoryHandler.h"
#include "fx/pictureBounds.h"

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

// The grey bytes decoded so far. They grow as rows arrive, so that a file that claims a large
// picture and breaks off costs only the rows it held, and they come from the run's host memory
// when a run is under way, so that the host's limit counts them and may refuse them. Plain
// data: it lives in the callers of the decoders' jump points, never inside them.
class GreyStore {
public:
    explicit GreyStore(size_t whole) : whole_(whole) {}
    ~GreyStore() { release(data_); }
    GreyStore(const GreyStore&) = delete;
    GreyStore& operator=(const GreyStore&) = delete;

    // Room for n more bytes at the end; null when no memory is left for them.
    uint8_t* append(size_t n) {
        const size_t capacity = pictureBounds::grownCapacity(size_, n, capacity_, whole_);
        if (capacity != capacity_) {
            uint8_t* grown = acquire(capacity);
            if (!grown) return nullptr;
            if (size_) std::memcpy(grown, data_, size_);
            release(data_);
            data_ = grown;
            capacity_ = capacity;
        }
        uint8_t* at = data_ + size_;
        size_ += n;
        return at;
    }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* acquire(size_t bytes) {
        try {
            void* block = memoryHandler() ? hostAlloc(bytes) : std::malloc(bytes);
            return static_cast<uint8_t*>(block);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    void release(uint8_t* block) {
        if (!block) return;
        if (memoryHandler())
            hostFree(block);
        else
            std::free(block);
    }

    size_t whole_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Files that failed to load, remembered until they change: an effect asks for its texture at
// every render, and a damaged file would otherwise be read and decoded again each time.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t modified;  // nanoseconds
    int64_t changed;
    bool operator==(const FileStamp&) const = default;
};

class FailedFiles {
public:
    bool contains(const std::string& path, const FileStamp& stamp) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = failed_.find(path);
        return it != failed_.end() && it->second == stamp;
    }
    void remember(const std::string& path, const FileStamp& stamp) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A bound on what is kept: the few files a session names, not every file ever tried.
        if (failed_.size() >= kMaxRemembered) failed_.clear();
        failed_[path] = stamp;
    }
    void forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_.erase(path);
    }

private:
    static constexpr size_t kMaxRemembered = 256;
    std::mutex mutex_;
    std::map<std::string, FileStamp> failed_;
};

FailedFiles& failedFiles() {
    // Destroyed with the plug-in, when no render runs any more.
    static FailedFiles files;
    return files;
}

FileStamp stampOf(const struct stat& info) {
    return FileStamp{info.st_dev, info.st_ino, info.st_size,
                     int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// Only regular files are read. The file is opened without waiting, so that a path naming a pipe
// or a device with no writer cannot hang the render.
bool readFile(const char* path, std::vector<uint8_t>& data, const struct stat& info) {
    if (!path) return false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    struct stat opened;
    // The file opened is the one whose stamp was taken, or the stamp would say nothing of it.
    if (::fstat(fd, &opened) == 0 && stampOf(opened) == stampOf(info) && S_ISREG(info.st_mode) &&
        info.st_size >= 0 && uint64_t(info.st_size) <= kMaxFileBytes) {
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
    bool interlaced = false;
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
// transparency passed over). Interlaced pictures come pass by pass, each pass's rows as narrow
// as the pass. False for a damaged file, one too large, or one too short for the size it
// claims.
bool readPngHeader(png_structp png, png_infop info, PngSource* source, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, pngRead);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, colourType, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels) return false;
    if (!pictureBounds::pngCanHold(int64_t(source->size), width, height,
                                   int64_t(depth) * png_get_channels(png, info)))
        return false;
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Expanding a palette turns its transparency into alpha, which goes as alpha does.
    if ((colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_strip_alpha(png);
    const int channels = colourType & PNG_COLOR_MASK_COLOR ? 3 : 1;
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != channels ||
        png_get_rowbytes(png, info) != size_t(width) * size_t(channels))
        return false;
    header->width = width;
    header->height = height;
    header->channels = channels;
    header->interlaced = interlace != PNG_INTERLACE_NONE;
    return true;
}

// Grey bytes of `width` pixels of one or three channels: colour as a JPEG's, the truncated mean
// of its three channels.
void toGrey(const uint8_t* in, int channels, size_t width, uint8_t* out) {
    if (channels == 1) {
        std::memcpy(out, in, width);
        return;
    }
    for (size_t x = 0; x < width; ++x, in += 3)
        out[x] = uint8_t((unsigned(in[0]) + in[1] + in[2]) / 3u);
}

// Every row of every pass (one pass unless interlaced) through `row`, taken to grey onto the
// store. False for damaged or missing data, or no memory for the rows.
bool readPngRows(png_structp png, const PngHeader* header, uint8_t* row, GreyStore* store) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int passes = header->interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 columns =
            header->interlaced ? PNG_PASS_COLS(header->width, pass) : header->width;
        const png_uint_32 rows =
            header->interlaced ? PNG_PASS_ROWS(header->height, pass) : header->height;
        // libpng passes over the empty passes of a small picture by itself.
        if (columns == 0 || rows == 0) continue;
        for (png_uint_32 y = 0; y < rows; ++y) {
            png_read_row(png, row, nullptr);
            uint8_t* out = store->append(columns);
            if (!out) return false;
            toGrey(row, header->channels, columns, out);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

// The decoded store as the picture: rows in order, or the seven passes put in their places.
void placePngRows(const GreyStore& store, const PngHeader& header, PixelBuffer* grey) {
    const uint8_t* in = store.data();
    if (!header.interlaced) {
        for (png_uint_32 y = 0; y < header.height; ++y, in += header.width)
            std::memcpy(grey->scanLine(int(y)), in, header.width);
        return;
    }
    for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(header.width, pass);
        const png_uint_32 rows = PNG_PASS_ROWS(header.height, pass);
        if (columns == 0 || rows == 0) continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            uint8_t* out = grey->scanLine(int(PNG_ROW_FROM_PASS_ROW(r, pass)));
            for (png_uint_32 c = 0; c < columns; ++c) out[PNG_COL_FROM_PASS_COL(c, pass)] = *in++;
        }
    }
}

PixelBufferPtr decodePng(const std::vector<uint8_t>& data, bool sixteenBit) {
    PngDecoder decoder;
    if (!decoder.png || !decoder.info) return {};
    PngSource source{data.data(), data.size(), 0};
    PngHeader header;
    if (!readPngHeader(decoder.png, decoder.info, &source, &header)) return {};
    const size_t pixels = size_t(header.width) * header.height;
    GreyStore store(pixels);
    std::vector<uint8_t> row(size_t(header.width) * size_t(header.channels), 0);
    if (!readPngRows(decoder.png, &header, row.data(), &store) || store.size() != pixels) return {};
    PixelBufferPtr grey(new PixelBuffer(int(header.width), int(header.height), 1, 1));
    placePngRows(store, header, grey.get());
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

// Hands libjpeg the whole block at once. Its end is an error: libjpeg's usual answer, an invented
// end of the picture, lets an arithmetic-coded scan decode zeros for every row the header
// claims, so that a file of a few hundred bytes would cost a picture of any size. The decode
// stops where the data stop, whatever the coding.
struct JpegSource {
    jpeg_source_mgr manager;
    const uint8_t* data;
    size_t size;
};

void jpegInitSource(j_decompress_ptr) {}
void jpegTermSource(j_decompress_ptr) {}

boolean jpegFillInput(j_decompress_ptr info) {
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}

void jpegSkipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* manager = info->src;
    if (size_t(count) > manager->bytes_in_buffer) jpegFillInput(info);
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
    if (!info->arith_code && info->num_components > 0) {
        int64_t fewest = INT64_MAX;
        for (int c = 0; c < info->num_components; ++c)
            fewest = std::min(fewest, int64_t(info->comp_info[c].width_in_blocks) *
                                          int64_t(info->comp_info[c].height_in_blocks));
        if (pictureBounds::leastHuffmanJpegBytes(fewest) > int64_t(data->size())) return false;
    }
    info->out_color_space = info->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    info->quantize_colors = FALSE;
    jpeg_start_decompress(info);
    return (info->output_components == 1 || info->output_components == 3) &&
           info->output_width == info->image_width && info->output_height == info->image_height;
}

// Every scanline through `row`, taken to grey onto the store. False for damaged or missing
// data, or no memory for the rows.
bool readJpegRows(JpegDecoder* d, uint8_t* row, GreyStore* store) {
    jpeg_decompress_struct* info = &d->info;
    if (setjmp(d->errors.jump)) return false;
    const size_t width = info->output_width;
    while (info->output_scanline < info->output_height) {
        JSAMPROW target = row;
        if (jpeg_read_scanlines(info, &target, 1) != 1) return false;
        uint8_t* out = store->append(width);
        if (!out) return false;
        toGrey(row, info->output_components, width, out);
    }
    jpeg_finish_decompress(info);
    return true;
}

PixelBufferPtr decodeJpeg(const std::vector<uint8_t>& data, bool sixteenBit) {
    JpegDecoder decoder;
    if (!createJpeg(&decoder) || !startJpeg(&decoder, &data)) return {};
    const int width = int(decoder.info.output_width), height = int(decoder.info.output_height);
    GreyStore store(size_t(width) * size_t(height));
    std::vector<uint8_t> row(size_t(width) * size_t(decoder.info.output_components), 0);
    if (!readJpegRows(&decoder, row.data(), &store)) return {};
    PixelBufferPtr grey(new PixelBuffer(width, height, 1, 1));
    for (int y = 0; y < height; ++y)
        std::memcpy(grey->scanLine(y), store.data() + size_t(y) * size_t(width), size_t(width));
    return sixteenBit ? expandTo16(*grey) : grey;
}

}  // namespace

PixelBufferPtr loadImageFile(const char* path, bool sixteenBit, const uint8_t* key,
                             const int32_t* size) {
    if (!path) return {};
    struct stat info;
    if (::stat(path, &info) != 0) return {};
    const FileStamp stamp = stampOf(info);
    const bool trailer = key && size && size[0] > 120 && size[1] > 120;
    // The same file read with and without its trailer holds different pictures.
    const std::string name = std::string(trailer ? "1:" : "0:") + path;
    if (failedFiles().contains(name, stamp)) return {};
    PixelBufferPtr result;
    try {
        std::vector<uint8_t> data;
        if (readFile(path, data, info) && !(trailer && !takeEncipheredBlock(data, key)) &&
            data.size() >= 8)
            result = png_sig_cmp(data.data(), 0, 8) == 0 ? decodePng(data, sixteenBit)
                                                         : decodeJpeg(data, sixteenBit);
    } catch (const std::exception&) {
        // Out of memory for the file or the picture: no picture.
        result = PixelBufferPtr();
    }
    if (result)
        failedFiles().forget(name);
    else
        failedFiles().remember(name, stamp);
    return result;
}

}  // namespace fx
