// The picture files effects draw on (textures, depth maps, light patterns): the first byte picks
// the depth and whether an enciphered block is looked for, the rest is the file.

#include <cstdint>
#include <cstdlib>

#include "effectkit/textureLoader.h"
#include "tests/fuzz/fuzzModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const uint8_t kKey[16] = {7, 1, 9, 4, 2, 8, 3, 6, 5, 0, 11, 13, 12, 15, 14, 10};
    static const int32_t kSize[2] = {640, 480};
    const bool sixteenBit = data[0] & 1;
    const bool enciphered = data[0] & 2;
    const QByteArray path =
        fuzz::writeScratch(QStringLiteral("texture"), data + 1, size - 1).toLocal8Bit();
    const fx::PixelBufferPtr buffer = fx::loadImageFile(
        path.constData(), sixteenBit, enciphered ? kKey : nullptr, enciphered ? kSize : nullptr);
    (void)buffer;
    return 0;
}
