#pragma once

// What a picture reader may spend on a file, and what it did spend. The readers bound their
// cost by what a file holds, not by what its header claims: the fuzz targets of the readers
// measure the bytes a reader allocates and abort when they exceed what the file's data can
// hold, so that a file which claims a large picture and costs it before its refusal is found
// whatever the claim.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The most bytes in blocks allocated by the calling thread and not yet freed, at any moment
// while the meter lives (every allocation counts: the readers' own, and libpng's, libjpeg's and
// zlib's). Measured only in builds with AddressSanitizer, whose allocator reports every block;
// elsewhere available() is false and peak() is 0. One meter at a time.
class CostMeter {
public:
    CostMeter();
    ~CostMeter();
    CostMeter(const CostMeter&) = delete;
    CostMeter& operator=(const CostMeter&) = delete;

    static bool available();
    int64_t peak() const;
};

// What a picture file's data can hold, worked out from the file alone, as the readers' own
// bounds say (fx/pictureBounds.h):
// - PNG: the pixels its image data inflates to (the stored bytes, filter bytes counted as
//   pixels), stopping where the data stop or break, never more than the header's picture;
// - Huffman-coded JPEG: the readers refuse a header whose component with the fewest blocks has
//   more than 8 a byte of file (each block costs at least a bit), and a block of that component
//   covers at most 32 x 32 pixels: at most 8192 pixels a byte;
// - arithmetic-coded JPEG: the whole picture (a flat picture of any size takes a few bytes).
struct FileHolding {
    enum class Format { Unknown, Png, Jpeg };
    Format format = Format::Unknown;
    int64_t width = 0;
    int64_t height = 0;
    bool arithmetic = false;
    int64_t components = 0;  // JPEG: the components coded
    int64_t heldPixels = 0;  // pixels of decoded data the file can hold
    // JPEG: the pixels of the picture padded to whole blocks of the largest sampling (the
    // coefficients a decoder of several scans keeps cover these).
    int64_t paddedPixels = 0;
};
FileHolding examinePictureFile(const uint8_t* data, size_t size);

// The bound a reader keeps to, for a file of `fileBytes` holding `holding`, where
// `bytesPerPixel` is what the reader keeps of each decoded pixel at most (its decoded picture
// and the copies it makes of it) and `admitted` says whether its claim check let the picture
// through (a refused picture may cost its header and a row, nothing more):
//   16 MB (the decoders' own state; libpng inflates a text or profile chunk of up to 8 MB)
//   + 2 x fileBytes (the file and a deciphered copy)
//   + 256 x width (a row through the decoder: libjpeg keeps up to four rows of blocks of every
//     component)
//   + 2 x bytesPerPixel x heldPixels (the decoded rows grow by doubling)
//   + 2 x components x paddedPixels (a JPEG of several scans keeps every coefficient).
int64_t allowedCost(const FileHolding& holding, size_t fileBytes, int64_t bytesPerPixel,
                    bool admitted);

// Aborts, saying what cost what, when `spent` exceeds `allowed`.
void checkCost(const char* reader, int64_t spent, int64_t allowed, const FileHolding& holding,
               size_t fileBytes);

}  // namespace fuzz
