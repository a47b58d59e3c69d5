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
#include <new>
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
#include "fx/jpegSource.h"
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

// Why a file gave no picture: what the message says, and whether the fault lies in the file
// itself (it is then not read again until it changes) or in the moment (no memory for it, a
// read that failed), when the next render tries again.
struct Failure {
    std::string what;
    bool ofFile = true;
};

Failure noMemory() {
    return {"there is not enough memory for it", false};
}

std::string pixelsText(uint64_t width, uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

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
bool readFile(const char* path, std::vector<uint8_t>& data, const struct stat& info,
              Failure* failure) {
    if (!S_ISREG(info.st_mode)) {
        *failure = {"it is not a regular file"};
        return false;
    }
    if (info.st_size < 0 || uint64_t(info.st_size) > kMaxFileBytes) {
        *failure = {"it is larger than any picture it may hold"};
        return false;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *failure = {std::string("it cannot be opened (") + std::strerror(errno) + ")", false};
        return false;
    }
    bool ok = false;
    struct stat opened;
    // The file opened is the one whose stamp was taken, or the stamp would say nothing of it.
    if (::fstat(fd, &opened) == 0 && stampOf(opened) == stampOf(info)) {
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
    if (!ok) *failure = {"it changed or could not be read whole while it was read", false};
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

// What failed, kept for the message.
constexpr size_t kMessageBytes = 200;
constexpr char kTruncated[] = "the file is truncated";

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > source->size - source->position) png_error(png, kTruncated);
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
}

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    if (char* kept = static_cast<char*>(png_get_error_ptr(png))) {
        if (message && std::strcmp(message, kTruncated) == 0)
            std::snprintf(kept, kMessageBytes, "%s", kTruncated);
        else
            std::snprintf(kept, kMessageBytes, "the PNG data do not read (%s)",
                          message ? message : "");
    }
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
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, pngError, pngWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngDecoder() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[kMessageBytes] = {};
};

// Reads the header and sets the transformations that give 8-bit rows of one grey byte per pixel,
// or three bytes of red, green and blue for colour pictures (palettes expanded, alpha and
// transparency passed over). Interlaced pictures come pass by pass, each pass's rows as narrow
// as the pass. False, with the decoder's message set, for a damaged file, one too large, or one
// too short for the size it claims.
bool readPngHeader(PngDecoder* d, PngSource* source, PngHeader* header) {
    png_structp png = d->png;
    png_infop info = d->info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, pngRead);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, colourType, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels) {
        std::snprintf(d->message, sizeof d->message, "its picture of %u x %u pixels is too large",
                      unsigned(width), unsigned(height));
        return false;
    }
    if (!pictureBounds::pngCanHold(int64_t(source->size), width, height,
                                   int64_t(depth) * png_get_channels(png, info))) {
        std::snprintf(d->message, sizeof d->message, "too little data for %u x %u pixels",
                      unsigned(width), unsigned(height));
        return false;
    }
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Expanding a palette turns its transparency into alpha, which goes as alpha does.
    if ((colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_strip_alpha(png);
    const int channels = colourType & PNG_COLOR_MASK_COLOR ? 3 : 1;
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != channels ||
        png_get_rowbytes(png, info) != size_t(width) * size_t(channels)) {
        std::snprintf(d->message, sizeof d->message, "its pixel layout is not supported");
        return false;
    }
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

// How a decode of rows ended.
enum class RowsRead { whole, damaged, noMemory };

// Every row of every pass (one pass unless interlaced) through `row`, taken to grey onto the
// store: damaged or missing data (the decoder's message says which), or no memory for the rows.
RowsRead readPngRows(png_structp png, const PngHeader* header, uint8_t* row, GreyStore* store) {
    if (setjmp(png_jmpbuf(png))) return RowsRead::damaged;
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
            if (!out) return RowsRead::noMemory;
            toGrey(row, header->channels, columns, out);
        }
    }
    png_read_end(png, nullptr);
    return RowsRead::whole;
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

// libpng's words for a block it could not allocate.
bool saysNoMemory(const char* message) {
    return strcasestr(message, "out of memory") || strcasestr(message, "insufficient memory");
}

PixelBufferPtr decodePng(const std::vector<uint8_t>& data, bool sixteenBit, Failure* failure) {
    PngDecoder decoder;
    if (!decoder.png || !decoder.info) {
        *failure = noMemory();
        return {};
    }
    PngSource source{data.data(), data.size(), 0};
    PngHeader header;
    RowsRead read = RowsRead::damaged;
    if (readPngHeader(&decoder, &source, &header)) {
        const size_t pixels = size_t(header.width) * header.height;
        GreyStore store(pixels);
        std::vector<uint8_t> row(size_t(header.width) * size_t(header.channels), 0);
        read = readPngRows(decoder.png, &header, row.data(), &store);
        if (read == RowsRead::whole && store.size() == pixels) {
            PixelBufferPtr grey(new PixelBuffer(int(header.width), int(header.height), 1, 1));
            placePngRows(store, header, grey.get());
            return sixteenBit ? expandTo16(*grey) : grey;
        }
    }
    if (read == RowsRead::noMemory || saysNoMemory(decoder.message))
        *failure = noMemory();
    else
        *failure = {decoder.message[0] ? decoder.message : "the PNG data do not read"};
    return {};
}

// ---- JPEG ----

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The message is kept for the loader's own, which names the file; libjpeg's line alone, on the
// error stream, would say nothing of which file failed.
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    longjmp(errors->jump, 1);
}

// Warnings are counted but not printed, as PNG warnings are ignored: damaged data that still
// decodes is no reason to refuse a texture. Data that end early are: the decode stops there.
void jpegEmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    if (jpegSource::endsTheData(info->err->msg_code)) jpegErrorExit(info);
    ++info->err->num_warnings;
}

class JpegDecoder {
public:
    JpegDecoder() {
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = jpegErrorExit;
        errors.manager.emit_message = jpegEmitMessage;
        errors.message[0] = 0;
    }
    ~JpegDecoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Why the decode failed, from libjpeg's last error.
    Failure failure() const {
        const int code = errors.manager.msg_code;
        if (jpegSource::endsTheData(code)) return {kTruncated};
        if (code == JERR_OUT_OF_MEMORY) return noMemory();
        // Its working memory is bounded: a file that needs more is too large to be a texture.
        if (code == JERR_NO_BACKING_STORE) return {"it needs more working memory than a texture"};
        return {std::string("the JPEG data do not read (") + errors.message + ")"};
    }

    jpeg_decompress_struct info{};
    JpegErrors errors;
    jpegSource::WholeFile source;
    bool created = false;
};

bool createJpeg(JpegDecoder* d) {
    if (setjmp(d->errors.jump)) return false;
    jpeg_create_decompress(&d->info);
    d->created = true;
    d->info.mem->max_memory_to_use = kMaxJpegMemory;
    return true;
}

// Why startJpeg refused a file that libjpeg read.
enum class JpegRefusal { none, cmyk, tooLarge, tooLittleData, layout };

// Reads the header and starts decompressing to grey or RGB. False for damaged data (libjpeg's
// error says what), CMYK pictures (whose inks do not average to grey), pictures too large and
// files too short for the size they claim (`refusal` says which).
bool startJpeg(JpegDecoder* d, const std::vector<uint8_t>* data, JpegRefusal* refusal) {
    jpeg_decompress_struct* info = &d->info;
    if (setjmp(d->errors.jump)) return false;
    jpegSource::install(info, &d->source, data->data(), data->size());
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        *refusal = JpegRefusal::cmyk;
        return false;
    }
    if (uint64_t(info->image_width) * info->image_height > kMaxPixels) {
        *refusal = JpegRefusal::tooLarge;
        return false;
    }
    if (!info->arith_code && info->num_components > 0) {
        int64_t fewest = INT64_MAX;
        for (int c = 0; c < info->num_components; ++c)
            fewest = std::min(fewest, int64_t(info->comp_info[c].width_in_blocks) *
                                          int64_t(info->comp_info[c].height_in_blocks));
        if (pictureBounds::leastHuffmanJpegBytes(fewest) > int64_t(data->size())) {
            *refusal = JpegRefusal::tooLittleData;
            return false;
        }
    }
    info->out_color_space = info->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    info->quantize_colors = FALSE;
    jpeg_start_decompress(info);
    if ((info->output_components == 1 || info->output_components == 3) &&
        info->output_width == info->image_width && info->output_height == info->image_height)
        return true;
    *refusal = JpegRefusal::layout;
    return false;
}

// Every scanline through `row`, taken to grey onto the store: damaged or missing data
// (libjpeg's error says which), or no memory for the rows.
RowsRead readJpegRows(JpegDecoder* d, uint8_t* row, GreyStore* store) {
    jpeg_decompress_struct* info = &d->info;
    if (setjmp(d->errors.jump)) return RowsRead::damaged;
    const size_t width = info->output_width;
    while (info->output_scanline < info->output_height) {
        JSAMPROW target = row;
        if (jpeg_read_scanlines(info, &target, 1) != 1) jpegSource::ended(info);
        uint8_t* out = store->append(width);
        if (!out) return RowsRead::noMemory;
        toGrey(row, info->output_components, width, out);
    }
    jpeg_finish_decompress(info);
    return RowsRead::whole;
}

PixelBufferPtr decodeJpeg(const std::vector<uint8_t>& data, bool sixteenBit, Failure* failure) {
    JpegDecoder decoder;
    if (!createJpeg(&decoder)) {
        *failure = noMemory();
        return {};
    }
    JpegRefusal refusal = JpegRefusal::none;
    if (!startJpeg(&decoder, &data, &refusal)) {
        const std::string size = pixelsText(decoder.info.image_width, decoder.info.image_height);
        switch (refusal) {
            case JpegRefusal::none:
                *failure = decoder.failure();
                break;
            case JpegRefusal::cmyk:
                *failure = {"CMYK pictures are not read as textures"};
                break;
            case JpegRefusal::tooLarge:
                *failure = {"its picture of " + size + " is too large"};
                break;
            case JpegRefusal::tooLittleData:
                *failure = {"too little data for " + size};
                break;
            case JpegRefusal::layout:
                *failure = {"its pixel layout is not supported"};
                break;
        }
        return {};
    }
    const int width = int(decoder.info.output_width), height = int(decoder.info.output_height);
    GreyStore store(size_t(width) * size_t(height));
    std::vector<uint8_t> row(size_t(width) * size_t(decoder.info.output_components), 0);
    const RowsRead read = readJpegRows(&decoder, row.data(), &store);
    if (read != RowsRead::whole) {
        *failure = read == RowsRead::noMemory ? noMemory() : decoder.failure();
        return {};
    }
    PixelBufferPtr grey(new PixelBuffer(width, height, 1, 1));
    for (int y = 0; y < height; ++y)
        std::memcpy(grey->scanLine(y), store.data() + size_t(y) * size_t(width), size_t(width));
    return sixteenBit ? expandTo16(*grey) : grey;
}

// Decodes the file's bytes, after taking its enciphered block when there is one to take.
PixelBufferPtr decodeFile(std::vector<uint8_t>& data, bool sixteenBit, const uint8_t* key,
                          bool trailer, Failure* failure) {
    if (trailer && !takeEncipheredBlock(data, key)) {
        *failure = {"its enciphered block is malformed"};
        return {};
    }
    if (data.size() < 8) {
        *failure = {"it is too short to hold a picture"};
        return {};
    }
    if (png_sig_cmp(data.data(), 0, 8) == 0) return decodePng(data, sixteenBit, failure);
    if (data[0] == 0xFF && data[1] == 0xD8) return decodeJpeg(data, sixteenBit, failure);
    *failure = {"it is neither a PNG nor a JPEG picture"};
    return {};
}

// One line on the error stream for each failure found (a remembered one is not found again):
// the effect goes on with its fallback, and the user learns which file failed and why.
void report(const char* path, const Failure& failure) {
    std::fprintf(stderr, "Could not read image file '%s': %s.\n", path, failure.what.c_str());
}

}  // namespace

PixelBufferPtr loadImageFile(const char* path, bool sixteenBit, const uint8_t* key,
                             const int32_t* size) {
    if (!path) return {};
    struct stat info;
    // A path that names nothing is remembered with an empty stamp, until a file is there.
    const bool found = ::stat(path, &info) == 0;
    const int statError = errno;
    const FileStamp stamp = found ? stampOf(info) : FileStamp{};
    const bool trailer = key && size && size[0] > 120 && size[1] > 120;
    // The same file read with and without its trailer holds different pictures.
    const std::string name = std::string(trailer ? "1:" : "0:") + path;
    if (failedFiles().contains(name, stamp)) return {};
    PixelBufferPtr result;
    Failure failure;
    if (!found) {
        failure = {std::string("it cannot be found (") + std::strerror(statError) + ")"};
    } else {
        try {
            std::vector<uint8_t> data;
            if (readFile(path, data, info, &failure))
                result = decodeFile(data, sixteenBit, key, trailer, &failure);
        } catch (const std::bad_alloc&) {
            result = PixelBufferPtr();
            failure = noMemory();
        } catch (const std::exception& e) {
            result = PixelBufferPtr();
            failure = {e.what(), false};
        }
    }
    if (result) {
        failedFiles().forget(name);
        return result;
    }
    report(path, failure);
    // Only a fault of the file itself is remembered: once memory is free again, or the read
    // that failed succeeds, the next render reads the file.
    if (failure.ofFile)
        failedFiles().remember(name, stamp);
    else
        failedFiles().forget(name);
    return {};
}

}  // namespace fx
