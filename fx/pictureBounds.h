#pragma once

// What a picture file can hold, by its header alone: the rules by which every reader of picture
// files (the texture loader, the stand-in host's readers) refuses a file that claims more than
// its data can hold, before anything is allocated for it. Plain C++, no library of ours.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fx::pictureBounds {

// Deflate turns one bit into at most 129 bytes (a 258-byte match in two one-bit codes), so
// compressed data expands at most 1032-fold.
constexpr int64_t kMaxDeflateRatio = 1032;

// Whether `fileBytes` of PNG file can hold width x height pixels of bitsPerPixel stored bits
// (before any expansion of palettes or low bit depths).
constexpr bool pngCanHold(int64_t fileBytes, int64_t width, int64_t height, int64_t bitsPerPixel) {
    const int64_t pixelBytes = width * height * bitsPerPixel / 8;
    return pixelBytes / kMaxDeflateRatio <= fileBytes;
}

// The fewest bytes a Huffman-coded JPEG file holds, from the block count of the component with
// the fewest blocks: every block of a component that has a scan costs at least one bit (a DC
// difference, or an end of block). An arithmetic-coded file may hold a flat picture of any size
// in a few bytes: there is no such bound for it.
constexpr int64_t leastHuffmanJpegBytes(int64_t fewestBlocks) {
    return fewestBlocks / 8;
}

// The capacity for `size` + `row` bytes of a picture growing row by row to `whole` bytes:
// doubling, so that appending costs little, capped at the whole picture, so that a complete file
// needs no spare room, and never more than the rows so far ask for twice over: a file that
// claims a large picture and breaks off costs only about the rows it held.
constexpr size_t grownCapacity(size_t size, size_t row, size_t capacity, size_t whole) {
    if (size + row <= capacity) return capacity;
    return std::max(size + row, std::min(whole, std::max(capacity * 2, row * 16)));
}

}  // namespace fx::pictureBounds
