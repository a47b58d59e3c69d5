#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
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
        jpeg_mem_src(&info_, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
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
    ErrorManager errors_{};
    bool created_ = false;
};

}  // namespace

Picture decodeJpeg(const std::vector<uint8_t>& bytes, const std::string& name) {
    Decoder decoder(bytes);
    Picture picture;
    if (!decoder.readHeader(&picture.width, &picture.height, &picture.channels))
        throw HostError(name + " is not a readable JPEG picture (" + decoder.message() + ")");
    checkPictureSize(picture.width, picture.height, name);
    picture.bits = 8;
    std::vector<uint8_t> row(size_t(picture.width) * size_t(picture.channels));
    if (!decoder.readRows(row.data(), &picture))
        throw HostError(name + " is a corrupt JPEG picture (" + decoder.message() + ")");
    return picture;
}

}  // namespace filterhost
