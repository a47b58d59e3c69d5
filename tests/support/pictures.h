#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/pixelBuffer.h"

namespace vtest {

// A deterministic BGRA test scene: smooth ramps, a hard diagonal edge, small highlights, fine
// checker detail, hashed noise and an alpha ramp in one corner. 1 or 2 bytes per channel; the
// 16-bit scene is the 8-bit one rescaled, so the two can be compared after scaling.
fx::PixelBufferPtr makeScene(int width, int height, int bytesPerChannel, uint32_t seed = 1);

// A BGRA buffer of the given format filled by a function of (x, y, channel) -> value.
template <class F>
fx::PixelBufferPtr makePicture(int width, int height, int bytesPerChannel, F value, int stride = 0);

// 8-bit to 16-bit (0..32768) and back, rounding to nearest.
fx::PixelBufferPtr to16(const fx::PixelBuffer& picture8);
fx::PixelBufferPtr to8(const fx::PixelBuffer& picture16);

// A JPEG file with its frame header claiming another size (nothing else changed).
std::vector<uint8_t> withClaimedJpegSize(std::vector<uint8_t> jpeg, uint16_t width,
                                         uint16_t height);
// A complete, well-formed baseline grey JPEG of any size, every block a flat mid grey. Its
// Huffman tables have a single one-bit code each (DC difference 0, end of block), so each block
// takes two zero bits and the coded data are plain zero bytes.
std::vector<uint8_t> flatGreyJpeg(uint16_t width, uint16_t height);
// The JPEG file with the restart marker RST0 where its end-of-picture marker was (its last two
// bytes): the data end in a restart marker.
std::vector<uint8_t> endingInRestart(std::vector<uint8_t> jpeg);

int sample(const fx::PixelBuffer& b, int x, int y, int channel);
void setSample(fx::PixelBuffer& b, int x, int y, int channel, int value);

// Largest absolute difference of any channel over rect (the whole of a when rect is empty);
// -1 when the formats differ.
int maxDifference(const fx::PixelBuffer& a, const fx::PixelBuffer& b, fx::Rect rect = {});
// A short description of the first differing sample, for failure messages.
std::string firstDifference(const fx::PixelBuffer& a, const fx::PixelBuffer& b, fx::Rect rect = {});

template <class F>
fx::PixelBufferPtr makePicture(int width, int height, int bytesPerChannel, F value, int stride) {
    fx::PixelBufferPtr p(new fx::PixelBuffer(width, height, 4, bytesPerChannel, stride));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) setSample(*p, x, y, c, value(x, y, c));
    return p;
}

}  // namespace vtest
