#pragma once

// Reads the picture files that effects draw on (textures, depth maps, light patterns) into a
// 1-channel greyscale buffer at the depth of the picture being rendered.

#include <cstdint>

#include "fx/pixelBuffer.h"

namespace fx {

// A PNG (1 to 16 bits, interlaced or not) or a JPEG as a new 1-channel buffer: colour of either
// (a palette's colours, alpha passed over) averaged to grey, the truncated mean of red, green and
// blue; the buffer of 1 byte per channel, or 2 (0..32768) with sixteenBit. 16-bit PNG samples are
// reduced to 8 bits first. When key (16 bytes) and size ({width, height} of the picture being
// rendered, both above 120) are given and the file ends in an enciphered block (length, big-endian,
// and "ZQVX" as its last 8 bytes), that block is deciphered (AES-128, ECB) and decoded instead.
// Null for a file that cannot be read, is damaged or truncated, is CMYK (JPEG), carries a
// malformed block trailer, or holds more than 2^28 pixels.
// What a file costs is bounded by what it holds: a header that claims more pixels than the data
// can hold is refused before anything is allocated (PNG, Huffman-coded JPEG), the rows grow as
// the data arrive and the decode stops where the data stop, and the rows come from the run's
// host memory (fx::hostAlloc) when a memory handler is installed, so that the host's limit
// counts them. Data that end early (a file cut short, or coded data that run into a marker that
// cannot end them) are refused where they end, before the rows after them are decoded.
// Each failure writes one line to the error stream, naming the file and what failed. A file that
// failed for a fault of its own (missing, damaged, truncated, unsupported, too large) is
// remembered (with its size, times and inode) and not read again, nor reported again, until it
// changes; one that failed for want of memory, or could not be opened or read, is read again at the
// next call. Safe from any thread.
PixelBufferPtr loadImageFile(const char* path, bool sixteenBit, const uint8_t* key,
                             const int32_t* size);

}  // namespace fx
