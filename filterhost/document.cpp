#include "filterhost/document.h"

#include <algorithm>

#include "filterhost/hostError.h"

namespace filterhost {

namespace {

// A converter of one file sample to the host's scale at `depth`.
struct ToHost {
    uint32_t from;
    uint32_t to;
    uint16_t operator()(uint16_t v) const { return from == to ? v : rescale(v, from, to); }
};

bool channelsAgree(const Picture& p) {
    for (int64_t i = 0; i < int64_t(p.width) * p.height; ++i) {
        const uint16_t* s = &p.samples[size_t(i * p.channels)];
        if (s[0] != s[1] || s[0] != s[2]) return false;
    }
    return true;
}

}  // namespace

Document::Document(int32_t w, int32_t h, int32_t d) : width(w), height(h), depth(d) {
    if ((d != 8 && d != 16) || w < 0 || h < 0) throw HostError("bad document format");
    for (int p = kRed; p <= kBlue; ++p) planes[p].assign(size_t(pixelCount()), 0);
}

Document documentFromPicture(const Picture& picture, int32_t depth) {
    if (depth == 0) depth = picture.bits;
    Document document(picture.width, picture.height, depth);
    const ToHost toHost{fileScale(picture.bits), hostScale(depth)};
    const int colour = picture.isGrey() ? 1 : 3;
    if (picture.hasAlpha()) document.planes[kAlpha].resize(size_t(document.pixelCount()));
    for (int64_t i = 0; i < document.pixelCount(); ++i) {
        const uint16_t* s = &picture.samples[size_t(i * picture.channels)];
        for (int p = kRed; p <= kBlue; ++p)
            document.planes[p][size_t(i)] = toHost(s[colour == 1 ? 0 : p]);
        if (picture.hasAlpha()) document.planes[kAlpha][size_t(i)] = toHost(s[colour]);
    }
    return document;
}

void addMask(Document& document, const Picture& mask, const std::string& name) {
    if (mask.width != document.width || mask.height != document.height)
        throw HostError("the mask " + name + " is " + std::to_string(mask.width) + " x " +
                        std::to_string(mask.height) + " pixels, the picture " +
                        std::to_string(document.width) + " x " + std::to_string(document.height));
    if (!mask.isGrey() && !channelsAgree(mask))
        throw HostError("the mask " + name + " is not a grey picture");
    const ToHost toHost{fileScale(mask.bits), hostScale(document.depth)};
    std::vector<uint16_t>& plane = document.planes[kMask];
    plane.resize(size_t(document.pixelCount()));
    for (int64_t i = 0; i < document.pixelCount(); ++i)
        plane[size_t(i)] = toHost(mask.samples[size_t(i * mask.channels)]);
}

Picture pictureFromDocument(const Document& document) {
    Picture picture;
    picture.width = document.width;
    picture.height = document.height;
    picture.bits = document.depth;
    picture.channels = document.has(kAlpha) ? 4 : 3;
    picture.samples.resize(size_t(picture.sampleCount()));
    const uint32_t from = hostScale(document.depth);
    const uint32_t to = fileScale(document.depth);
    for (int64_t i = 0; i < document.pixelCount(); ++i) {
        uint16_t* s = &picture.samples[size_t(i * picture.channels)];
        for (int c = 0; c < picture.channels; ++c) {
            // A plug-in may write beyond full scale; clamp rather than wrap.
            uint32_t v = std::min<uint32_t>(document.planes[c == 3 ? kAlpha : c][size_t(i)], from);
            s[c] = from == to ? uint16_t(v) : rescale(v, from, to);
        }
    }
    return picture;
}

}  // namespace filterhost
