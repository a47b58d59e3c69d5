#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filterhost/picture.h"

namespace filterhost {

enum PlaneIndex { kRed, kGreen, kBlue, kMask, kAlpha, kPlaneCount };

// The target layer as the host keeps it: one plane of samples per channel at the document's
// depth, on the host's scale (8 bits: 0..255; 16 bits: 0..32768). The colour planes always
// exist; the layer mask and the file's own transparency only when there is one. The plug-in
// sees the colour planes and the mask; the transparency only travels from input to output.
struct Document {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 8;
    std::array<std::vector<uint16_t>, kPlaneCount> planes;

    Document() = default;
    // A document of the given size with black colour planes.
    Document(int32_t width, int32_t height, int32_t depth);

    int64_t pixelCount() const { return int64_t(width) * height; }
    bool has(PlaneIndex p) const { return !planes[p].empty(); }
    int32_t fullScale() const { return depth == 16 ? 32768 : 255; }
    uint16_t sample(PlaneIndex p, int32_t x, int32_t y) const {
        return planes[p][size_t(int64_t(y) * width + x)];
    }
    uint16_t& sample(PlaneIndex p, int32_t x, int32_t y) {
        return planes[p][size_t(int64_t(y) * width + x)];
    }
};

// Rounds v on the scale 0..from to the scale 0..to (255, 32768 or 65535).
constexpr uint16_t rescale(uint32_t v, uint32_t from, uint32_t to) {
    return uint16_t((uint64_t(v) * 2 * to + from) / (uint64_t(from) * 2));
}
// The full scale of a file's samples (8 or 16 bits) and of the host's (depth 8 or 16).
constexpr uint32_t fileScale(int32_t bits) {
    return bits == 16 ? 65535 : 255;
}
constexpr uint32_t hostScale(int32_t depth) {
    return depth == 16 ? 32768 : 255;
}

// The document of a picture at depth 8 or 16 (0: the picture's own). Grey pictures fill all three
// colour planes; a picture's alpha becomes the transparency plane. 16-bit file samples
// (0..65535) are rounded to the host's 0..32768; writing them back rounds to the nearest file
// sample, so every host value survives a round trip through a file exactly.
Document documentFromPicture(const Picture& picture, int32_t depth);

// Adds a layer mask from a grey picture of the document's size (a colour picture whose three
// channels agree everywhere counts as grey). Throws HostError otherwise; `name` is for messages.
void addMask(Document& document, const Picture& mask, const std::string& name);

// The picture to write: RGB, or RGBA with the transparency plane, at the document's depth.
// `source`, when given, is the picture the document was made from: wherever a plane still holds
// the host value that the source's sample became, the source's own sample is written (at the
// document's depth), so that samples the plug-in left alone come back exactly as they were read
// even where the host's scale cannot hold them (a 16-bit file's 65535 steps on the host's 32768).
Picture pictureFromDocument(const Document& document, const Picture* source = nullptr);

}  // namespace filterhost
