#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "filterhost/hostError.h"
#include "filterhost/picture.h"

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
    errors->base.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// libjpeg only warns about corrupt data (a truncated scan, bad Huffman codes) and fills in grey.
// A filter must not take such a picture for the user's: warnings fail the decode too.
void onMessage(j_common_ptr info, int level) {
    if (level < 0) onError(info);
}

[[noreturn]] void onTruncated(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "the file is truncated");
    std::longjmp(errors->jump, 1);
}

// The whole file is handed to the decoder at once. libjpeg's own memory source answers a request
// for more with a warning and an invented end of the picture, after which an arithmetic-coded
// scan decodes zeros, without a warning, for every row the header claims: a file of a few hundred
// bytes would cost a picture of any size. Here the end of the data is an error, so a decode stops
// where the file stops, whatever its coding.
void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr info) {
    onTruncated(reinterpret_cast<j_common_ptr>(info));
}
void skipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    if (size_t(count) > source->bytes_in_buffer) onTruncated(reinterpret_cast<j_common_ptr>(info));
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}
void termSource(j_decompress_ptr) {}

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

    // Reads the header; grey pictures stay grey, everything else is asked for as RGB.
    bool readHeader(int32_t* width, int32_t* height, int32_t* channels) {
        if (setjmp(errors_.jump)) return false;
        jpeg_create_decompress(&info_);
        created_ = true;
        source_.init_source = initSource;
        source_.fill_input_buffer = fillInput;
        source_.skip_input_data = skipInput;
        source_.resync_to_restart = jpeg_resync_to_restart;
        source_.term_source = termSource;
        source_.next_input_byte = bytes_.data();
        source_.bytes_in_buffer = bytes_.size();
        info_.src = &source_;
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

    // The fewest bytes a Huffman-coded file of this size can hold: every block of a component
    // that has a scan costs at least one bit (a DC difference, or an end of block), and at
    // least one component has one. An arithmetic-coded file may hold a flat picture of any size
    // in a few bytes, so there is no such bound for it.
    int64_t minimumBytes() const {
        if (info_.arith_code || info_.num_components <= 0) return 0;
        int64_t fewest = INT64_MAX;
        for (int c = 0; c < info_.num_components; ++c) {
            const jpeg_component_info& component = info_.comp_info[c];
            fewest = std::min(
                fewest, int64_t(component.width_in_blocks) * int64_t(component.height_in_blocks));
        }
        return fewest / 8;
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
    jpeg_source_mgr source_{};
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
    if (check)
        check(PictureClaim{picture.width, picture.height, picture.channels, picture.bits,
                           decoder.decoderBytes()});
    std::vector<uint8_t> row(size_t(picture.width) * size_t(picture.channels));
    if (!decoder.readRows(row.data(), &picture))
        throw HostError(name + " is a corrupt JPEG picture (" + decoder.message() + ")");
    return picture;
}

}  // namespace filterhost
