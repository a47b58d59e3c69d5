/*
 * makeScene draws an 8-bit scene pixel by pixel through sceneValue8 and rescales it with to16 when
 * a deeper one is asked for. sample and setSample read and write one channel at 1, 2 or 4 bytes.
 * maxDifference and firstDifference walk a rectangle only after checking that both buffers share
 * size and format. The JPEG helpers build a minimal file from marker segments or patch bytes of
 * one in place.
 */
#include "tests/support/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace vtest {

namespace {
// Mixes coordinates and seed into 32 bits, so the noise at a pixel is the same in every run and in
// any render order.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

int sceneValue8(int x, int y, int c, int w, int h, uint32_t seed) {
    // Channel 3 is alpha; in the lower right quarter it falls along x, for a width of 96 from 255
    // towards 255 - 23 * 200 / 24 = 64 at x = 95.
    if (c == 3) {
        // Mostly opaque, with a ramp of transparency in the lower right corner.
        if (x > w * 3 / 4 && y > h * 3 / 4) return 255 - (x - w * 3 / 4) * 200 / std::max(1, w / 4);
        return 255;
    }
    // Channels 0 to 2 are blue, green and red in BGRA order.
    double v = 0.0;
    if (c == 2) v = 255.0 * x / std::max(1, w - 1);                // red: horizontal ramp
    if (c == 1) v = 255.0 * y / std::max(1, h - 1);                // green: vertical ramp
    if (c == 0) v = 128.0 + 100.0 * std::sin((x + 2 * y) * 0.05);  // blue: waves
    // True above the line from the top left corner to the middle of the right edge, where the
    // values are halved and lifted by 40.
    if (x * h > y * w * 2) v = v * 0.5 + 40;                       // a hard diagonal edge
    // A checker of 2 by 2 cells, only in the top fifth of the rows.
    if (((x / 2) + (y / 2)) % 2 == 0 && y < h / 5) v += 30;        // fine detail near the top
    const int hx = w / 3, hy = h / 3;
    // A small disc of squared radius under 9 around (w/3, h/3) is set to full.
    if ((x - hx) * (x - hx) + (y - hy) * (y - hy) < 9) v = 255;  // a highlight
    // hash % 17 - 8 adds noise from -8 to 8, and adding c to the seed gives each channel its own
    // noise.
    v += int(hash(x, y, seed + c) % 17) - 8;                     // noise
    return std::clamp(int(v), 0, 255);
}
}  // namespace

int sample(const fx::PixelBuffer& b, int x, int y, int c) {
    // pixelAddress gives the pixel's first byte; channel c starts c channel widths after it.
    const uint8_t* p = b.pixelAddress(x, y) + c * b.bytesPerChannel;
    if (b.bytesPerChannel == 1) return *p;
    if (b.bytesPerChannel == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    // Any other depth is read as a 4-byte float cut towards zero.
    float f;
    std::memcpy(&f, p, 4);
    return int(f);
}

// The value is only cast to the channel's width, never clamped, so callers keep it within the
// format's range.
void setSample(fx::PixelBuffer& b, int x, int y, int c, int value) {
    uint8_t* p = b.pixelAddress(x, y) + c * b.bytesPerChannel;
    if (b.bytesPerChannel == 1) {
        *p = uint8_t(value);
    } else if (b.bytesPerChannel == 2) {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    } else {
        const float f = float(value);
        std::memcpy(p, &f, 4);
    }
}

// The scene is always drawn at 8 bits; any depth other than 1 returns its 16-bit rescale.
fx::PixelBufferPtr makeScene(int width, int height, int bytesPerChannel, uint32_t seed) {
    fx::PixelBufferPtr p8 = makePicture(width, height, 1, [&](int x, int y, int c) {
        return sceneValue8(x, y, c, width, height, seed);
    });
    return bytesPerChannel == 1 ? p8 : to16(*p8);
}

fx::PixelBufferPtr to16(const fx::PixelBuffer& s) {
    return makePicture(s.width, s.height, 2, [&](int x, int y, int c) {
        // Rounds to nearest on the 0 to 32768 scale: 255 gives 32768 and 128 gives 16448.
        return (sample(s, x, y, c) * 32768 + 127) / 255;
    });
}

fx::PixelBufferPtr to8(const fx::PixelBuffer& s) {
    return makePicture(s.width, s.height, 1, [&](int x, int y, int c) {
        // The inverse rounding: 16448 gives (16448 * 255 + 16384) / 32768 = 128 and 32768 gives
        // 255.
        return (sample(s, x, y, c) * 255 + 16384) / 32768;
    });
}

namespace {
bool comparable(const fx::PixelBuffer& a, const fx::PixelBuffer& b, fx::Rect& rect) {
    // rect is taken by reference, so an empty one becomes the whole of a for the caller's loop.
    if (a.width != b.width || a.height != b.height || !a.sameFormat(b)) return false;
    if (rect.isEmpty()) rect = a.bounds;
    return true;
}
}  // namespace

// Returns -1 for mismatched buffers so it can never pass as an equality of 0.
int maxDifference(const fx::PixelBuffer& a, const fx::PixelBuffer& b, fx::Rect rect) {
    if (!comparable(a, b, rect)) return -1;
    int worst = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            for (int c = 0; c < a.channels; ++c)
                worst = std::max(worst, std::abs(sample(a, x, y, c) - sample(b, x, y, c)));
    return worst;
}

std::string firstDifference(const fx::PixelBuffer& a, const fx::PixelBuffer& b, fx::Rect rect) {
    if (!comparable(a, b, rect)) return "buffers differ in size or format";
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            for (int c = 0; c < a.channels; ++c)
                if (sample(a, x, y, c) != sample(b, x, y, c)) {
                    std::ostringstream s;
                    s << "first difference at x=" << x << " y=" << y << " channel " << c << ": "
                      << sample(a, x, y, c) << " vs " << sample(b, x, y, c);
                    return s.str();
                }
    return "no difference";
}

std::vector<uint8_t> withClaimedJpegSize(std::vector<uint8_t> jpeg, uint16_t width,
                                         uint16_t height) {
    // Starts after the two-byte start marker; i + 9 < size keeps bytes i + 5 to i + 8 inside the
    // file.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const uint8_t marker = jpeg[i + 1];
        // Start-of-frame markers are C0 to CF except C4 (Huffman tables), C8 and CC, which share
        // that range.
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (jpeg[i] == 0xff && frame) {
            // After FF, the marker, a two-byte length and one precision byte, the frame header
            // holds height and then width, each big-endian.
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    // The scan found no FF followed by a frame marker.
    throw std::runtime_error("the JPEG file has no frame header");
}

std::vector<uint8_t> flatGreyJpeg(uint16_t width, uint16_t height) {
    std::vector<uint8_t> out = {0xff, 0xd8};
    const auto append16 = [&](uint32_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    // A segment's length field counts its own two bytes plus the body.
    const auto segment = [&](uint8_t marker, const std::vector<uint8_t>& body) {
        out.insert(out.end(), {0xff, marker});
        append16(uint32_t(body.size() + 2));
        out.insert(out.end(), body.begin(), body.end());
    };
    // The first byte gives 8-bit precision and table 0; the other 64 entries are all 1.
    std::vector<uint8_t> quantisation(65, 1);
    quantisation[0] = 0;  // 8-bit entries, table 0
    segment(0xdb, quantisation);
    // 8-bit samples, the size, one component of 1 x 1 sampling with table 0.
    segment(0xc0, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1,
                   1, 0x11, 0});
    for (uint8_t tableClass : {0x00, 0x10}) {  // DC 0, then AC 0
        // A Huffman table body is the class and id byte, 16 counts of codes per length and the
        // symbols, 18 bytes for a single symbol 0 at index 17.
        std::vector<uint8_t> table(18, 0);
        table[0] = tableClass;
        table[1] = 1;  // one code of length 1, for symbol 0
        segment(0xc4, table);
    }
    // Scan header: one component, id 1, DC and AC tables 0, spectral range 0 to 63, no successive
    // approximation.
    segment(0xda, {1, 1, 0x00, 0, 63, 0});
    // Each 8 by 8 block costs two zero bits; for 20 by 10 that is 3 * 2 = 6 blocks, 12 bits, (12 +
    // 7) / 8 = 2 zero bytes.
    const uint64_t blocks = ((uint64_t(width) + 7) / 8) * ((uint64_t(height) + 7) / 8);
    out.resize(out.size() + (2 * blocks + 7) / 8, 0);
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

std::vector<uint8_t> endingInRestart(std::vector<uint8_t> jpeg) {
    // Only a file of at least four bytes that ends in FF D9 is changed; anything else throws.
    if (jpeg.size() < 4 || jpeg[jpeg.size() - 2] != 0xff || jpeg.back() != 0xd9)
        throw std::runtime_error("the JPEG file does not end in its end-of-picture marker");
    // The FF stays, and D0 turns the end marker into the first restart marker.
    jpeg.back() = 0xd0;
    return jpeg;
}

}  // namespace vtest
