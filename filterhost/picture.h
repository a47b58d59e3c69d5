#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace filterhost {

// A picture as a file stores it: interleaved samples of 1 (grey), 2 (grey, alpha), 3 (red,
// green, blue) or 4 (red, green, blue, alpha) channels, 8 bits (0..255) or 16 bits (0..65535).
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t bits = 8;
    std::vector<uint16_t> samples;

    int64_t sampleCount() const { return int64_t(width) * height * channels; }
    uint16_t& at(int32_t x, int32_t y, int32_t c) {
        return samples[size_t((int64_t(y) * width + x) * channels + c)];
    }
    uint16_t at(int32_t x, int32_t y, int32_t c) const {
        return samples[size_t((int64_t(y) * width + x) * channels + c)];
    }
    bool hasAlpha() const { return channels == 2 || channels == 4; }
    bool isGrey() const { return channels <= 2; }
};

// The largest picture the host takes: sides up to kMaxSide, at most kMaxPixels pixels. Larger
// files are refused before anything is allocated.
constexpr int32_t kMaxSide = 1 << 20;
constexpr int64_t kMaxPixels = int64_t(1) << 30;
// Throws HostError when width x height is empty or beyond the limits above.
void checkPictureSize(int64_t width, int64_t height, const std::string& what);

// The next row of a picture that a decoder fills from the top: the samples grow row by row, so a
// file that claims a large picture and then breaks off costs only the rows it held.
uint16_t* appendRow(Picture& picture);

// What a reader is about to spend on a picture, known from its header before any row is decoded:
// its size, its channels and bits as decoded, and what the decoder needs besides the picture's
// samples (a progressive JPEG keeps every coefficient of the picture until its last scan).
struct PictureClaim {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t bits = 8;
    int64_t decoderBytes = 0;
};
// Called by the readers with the claim of a picture that is within the size limits above; throws
// HostError to refuse the picture before anything is allocated for it.
using ClaimCheck = std::function<void(const PictureClaim& claim)>;

// Reads a PNG (any colour type, 1 to 16 bits, interlaced or not; palettes and transparency
// expanded, 16-bit kept) or a JPEG (grey or colour). Throws HostError with a one-line message
// for a missing, unreadable, corrupt, truncated or unsupported file, and for a picture that
// `check` refuses.
Picture readPicture(const std::string& path, const ClaimCheck& check = {});

// How hard the PNG writer compresses: Fast spends little time for a somewhat larger file (a big
// 16-bit picture otherwise takes longer to write than to filter); Smallest makes the smallest
// file the writer can.
enum class PngCompression { Fast, Smallest };

// Writes a PNG of the picture's channels and bits. The file is replaced atomically: on failure
// an existing file is left as it was. Throws HostError.
void writePng(const std::string& path, const Picture& picture,
              PngCompression compression = PngCompression::Fast);

// Decoders over bytes already in memory; `name` is used in messages.
Picture decodePng(const std::vector<uint8_t>& bytes, const std::string& name,
                  const ClaimCheck& check = {});
Picture decodeJpeg(const std::vector<uint8_t>& bytes, const std::string& name,
                   const ClaimCheck& check = {});
std::vector<uint8_t> encodePng(const Picture& picture,
                               PngCompression compression = PngCompression::Fast);

// Whole files as bytes, and bytes as whole files (atomically). Throw HostError.
std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace filterhost
