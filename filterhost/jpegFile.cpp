#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "fx/jpegSource.h"
#include "fx/pictureBounds.h"

// libjpeg reports errors through a callback that must not return; it jumps back with longjmp.
// The functions that call into it hold only trivially destructible locals.

namespace filterhost {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (fx::jpegSource::endsTheData(info->err->msg_code))
        std::snprintf(errors->message, sizeof errors->message, "the file is truncated");
    else
        errors->base.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// libjpeg only warns about corrupt data (a truncated scan, bad Huffman codes) and fills in grey.
// A filter must not take such a picture for the user's: warnings fail the decode too.
void onMessage(j_common_ptr info, int level) {
    if (level < 0) onError(info);
}

// The orientation an EXIF block (the APP1 segment "Exif\0\0", a TIFF header and its first
// directory) gives the picture: 1 to 8 as EXIF counts them, 1 (as stored) when there is none or
// the block does not read.
int exifOrientation(const uint8_t* data, size_t size) {
    static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < 14 || std::memcmp(data, kExif, 6) != 0) return 1;
    const uint8_t* tiff = data + 6;
    const size_t length = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto read16 = [&](size_t at) {
        return little ? uint32_t(tiff[at]) | uint32_t(tiff[at + 1]) << 8
                      : uint32_t(tiff[at]) << 8 | uint32_t(tiff[at + 1]);
    };
    auto read32 = [&](size_t at) {
        return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
    };
    if (read16(2) != 42) return 1;
    const size_t directory = read32(4);
    if (directory > length || length - directory < 2) return 1;
    const size_t entries = read16(directory);
    for (size_t i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + i * 12;
        if (entry > length || length - entry < 12) return 1;
        // Orientation: one SHORT, held in the entry itself.
        if (read16(entry) != 0x0112) continue;
        if (read16(entry + 2) != 3 || read32(entry + 4) != 1) return 1;
        const uint32_t value = read16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

// The picture turned to how it is meant to be seen. Each EXIF orientation shows the stored
// pixel (x, y) at (X, Y) by swapping the axes (orientations 5 to 8, which swap width and
// height) and then mirroring x, y or both.
Picture orientedPicture(const Picture& stored, int orientation) {
    struct Turn {
        bool swap, mirrorX, mirrorY;
    };
    static constexpr Turn kTurns[9] = {{},
                                       {false, false, false},
                                       {false, true, false},
                                       {false, true, true},
                                       {false, false, true},
                                       {true, false, false},
                                       {true, false, true},
                                       {true, true, true},
                                       {true, true, false}};
    const Turn turn = kTurns[orientation >= 1 && orientation <= 8 ? orientation : 1];
    const int32_t w = stored.width, h = stored.height;
    Picture out{turn.swap ? h : w, turn.swap ? w : h, stored.channels, stored.bits, {}};
    out.samples.resize(size_t(out.sampleCount()));
    const size_t channels = size_t(stored.channels);
    for (int32_t Y = 0; Y < out.height; ++Y) {
        uint16_t* row = out.samples.data() + size_t(Y) * size_t(out.width) * channels;
        for (int32_t X = 0; X < out.width; ++X) {
            const int32_t u = turn.swap ? Y : X, v = turn.swap ? X : Y;
            const int32_t x = turn.mirrorX ? w - 1 - u : u, y = turn.mirrorY ? h - 1 - v : v;
            const uint16_t* in =
                stored.samples.data() + (size_t(y) * size_t(w) + size_t(x)) * channels;
            std::copy(in, in + channels, row + size_t(X) * channels);
        }
    }
    return out;
}

class Decoder {
public:
    explicit Decoder(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
        info_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = onError;
        errors_.base.emit_message = onMessage;
        errors_.message[0] = 0;
    }
    ~Decoder() {
        if (created_) jpeg_destroy_decompress(&info_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const char* message() const { return errors_.message; }

    // The EXIF orientation of the file read (1 when it has none).
    int orientation() const {
        for (jpeg_saved_marker_ptr m = info_.marker_list; m; m = m->next)
            if (m->marker == JPEG_APP0 + 1 && m->data) {
                const int found = exifOrientation(m->data, m->data_length);
                if (found != 1) return found;
            }
        return 1;
    }

    // Reads the header; grey pictures stay grey, everything else is asked for as RGB.
    bool readHeader(int32_t* width, int32_t* height, int32_t* channels) {
        if (setjmp(errors_.jump)) return false;
        jpeg_create_decompress(&info_);
        created_ = true;
        // The whole file at once; its end, and a marker that cannot end the coded data, fail the
        // decode where they are met, whatever the coding.
        fx::jpegSource::install(&info_, &source_, bytes_.data(), bytes_.size());
        jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xffff);
        jpeg_read_header(&info_, TRUE);
        if (info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK) {
            std::snprintf(errors_.message, sizeof errors_.message, "CMYK is not supported");
            return false;
        }
        info_.out_color_space = info_.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
        *width = int32_t(info_.image_width);
        *height = int32_t(info_.image_height);
        *channels = info_.out_color_space == JCS_GRAYSCALE ? 1 : 3;
        return true;
    }

    // The fewest bytes a file of this size can hold (none for arithmetic coding).
    int64_t minimumBytes() const {
        if (info_.arith_code || info_.num_components <= 0) return 0;
        int64_t fewest = INT64_MAX;
        for (int c = 0; c < info_.num_components; ++c) {
            const jpeg_component_info& component = info_.comp_info[c];
            fewest = std::min(
                fewest, int64_t(component.width_in_blocks) * int64_t(component.height_in_blocks));
        }
        return fx::pictureBounds::leastHuffmanJpegBytes(fewest);
    }

    // What the decoder allocates besides the rows: a file of several scans (progressive, or
    // sequential with a scan per component) keeps every coefficient of the picture until its
    // last scan.
    int64_t decoderBytes() {
        if (!jpeg_has_multiple_scans(&info_)) return 0;
        int64_t bytes = 0;
        for (int c = 0; c < info_.num_components; ++c) {
            const jpeg_component_info& component = info_.comp_info[c];
            const int64_t h = std::max(component.h_samp_factor, 1);
            const int64_t v = std::max(component.v_samp_factor, 1);
            const int64_t across = (int64_t(component.width_in_blocks) + h - 1) / h * h;
            const int64_t down = (int64_t(component.height_in_blocks) + v - 1) / v * v;
            bytes += across * down * DCTSIZE2 * int64_t(sizeof(JCOEF));
        }
        return bytes;
    }

    // Decodes row by row through `row` (one row of samples) into the picture, which grows as
    // rows arrive.
    bool readRows(uint8_t* row, Picture* picture) {
        if (setjmp(errors_.jump)) return false;
        jpeg_start_decompress(&info_);
        const size_t rowSamples = size_t(picture->width) * size_t(picture->channels);
        while (info_.output_scanline < info_.output_height) {
            JSAMPROW rows[1] = {row};
            if (jpeg_read_scanlines(&info_, rows, 1) != 1) {
                std::snprintf(errors_.message, sizeof errors_.message, "no more rows");
                return false;
            }
            std::copy(row, row + rowSamples, appendRow(*picture));
        }
        jpeg_finish_decompress(&info_);
        return true;
    }

private:
    const std::vector<uint8_t>& bytes_;
    jpeg_decompress_struct info_{};
    fx::jpegSource::WholeFile source_{};
    ErrorManager errors_{};
    bool created_ = false;
};

}  // namespace

Picture decodeJpeg(const std::vector<uint8_t>& bytes, const std::string& name,
                   const ClaimCheck& check) {
    Decoder decoder(bytes);
    Picture picture;
    if (!decoder.readHeader(&picture.width, &picture.height, &picture.channels))
        throw HostError(name + " is not a readable JPEG picture (" + decoder.message() + ")");
    checkPictureSize(picture.width, picture.height, name);
    picture.bits = 8;
    if (decoder.minimumBytes() > int64_t(bytes.size()))
        throw HostError(name + " is a corrupt JPEG picture (too little data for " +
                        std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                        " pixels)");
    // A picture to be turned is copied once it is whole.
    const int orientation = decoder.orientation();
    const int64_t turned = orientation == 1 ? 0 : picture.sampleCount() * int64_t(sizeof(uint16_t));
    if (check)
        check(PictureClaim{picture.width, picture.height, picture.channels, picture.bits,
                           decoder.decoderBytes() + turned});
    std::vector<uint8_t> row(size_t(picture.width) * size_t(picture.channels));
    if (!decoder.readRows(row.data(), &picture))
        throw HostError(name + " is a corrupt JPEG picture (" + decoder.message() + ")");
    if (orientation == 1) return picture;
    return orientedPicture(picture, orientation);
}

}  // namespace filterhost
