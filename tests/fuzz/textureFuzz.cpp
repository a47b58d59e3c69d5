// The picture files effects draw on (textures, depth maps, light patterns): the first byte picks
// the depth and whether an enciphered block is looked for, the rest is the file.
// The loader is held to what the file's data can hold: the bytes it allocates are measured (in
// builds with AddressSanitizer) against the bound that fuzz::allowedCost states for the pixels
// the file (or its enciphered block) holds, whatever its header claims. Arithmetic-coded JPEGs
// alone may rightly hold a flat picture of any size in a few bytes: those of more than 4 M
// pixels are not read, since they would cost the fuzzer seconds a run and tell it nothing more.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effectkit/aesCipher.h"
#include "effectkit/textureLoader.h"
#include "tests/fuzz/fuzzModel.h"
#include "tests/fuzz/readerCost.h"

namespace {

constexpr int64_t kMostArithmeticPixels = int64_t(1) << 22;
// What the loader keeps of a decoded pixel at most: its grey byte as decoded, the grey picture
// and its 16-bit copy.
constexpr int64_t kBytesPerPixel = 4;

// The bytes the loader decodes: the deciphered block when one is looked for and the file ends
// in one (as the loader finds it), otherwise the file.
std::vector<uint8_t> decodedBytes(const uint8_t* data, size_t size, const uint8_t* key) {
    std::vector<uint8_t> bytes(data, data + size);
    if (!key || size < 8 || std::memcmp(data + size - 4, "ZQVX", 4) != 0) return bytes;
    const uint8_t* end = data + size;
    const uint32_t length = uint32_t(end[-8]) << 24 | uint32_t(end[-7]) << 16 |
                            uint32_t(end[-6]) << 8 | uint32_t(end[-5]);
    if (length % 16 != 0 || length > size - 8) return {};
    std::vector<uint8_t> plain(length);
    AesCipher(key, 16, true).decrypt(data + size - 8 - length, plain.data(), length);
    return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const uint8_t kKey[16] = {7, 1, 9, 4, 2, 8, 3, 6, 5, 0, 11, 13, 12, 15, 14, 10};
    static const int32_t kSize[2] = {640, 480};
    const bool sixteenBit = data[0] & 1;
    const bool enciphered = data[0] & 2;
    const QByteArray path =
        fuzz::writeScratch(QStringLiteral("texture"), data + 1, size - 1).toLocal8Bit();
    const std::vector<uint8_t> decoded =
        decodedBytes(data + 1, size - 1, enciphered ? kKey : nullptr);
    const fuzz::FileHolding holding = fuzz::examinePictureFile(decoded.data(), decoded.size());
    if (holding.arithmetic && holding.width * holding.height > kMostArithmeticPixels) return 0;
    fuzz::CostMeter meter;
    const fx::PixelBufferPtr buffer = fx::loadImageFile(
        path.constData(), sixteenBit, enciphered ? kKey : nullptr, enciphered ? kSize : nullptr);
    fuzz::checkCost("loadImageFile", meter.peak(),
                    fuzz::allowedCost(holding, size, kBytesPerPixel, true), holding, size);
    return 0;
}
