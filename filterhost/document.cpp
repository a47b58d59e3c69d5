#include "filterhost/document.h"

#include <algorithm>

#include "filterhost/hostError.h"

namespace filterhost {

namespace {

// A sample on one scale (a file's, the host's) on another, through a table of every value: on
// pictures of millions of samples the lookup costs far less than the rounding division. Values
// beyond `from` (a plug-in may write beyond full scale) count as full scale: clamped, not wrapped.
class ScaleChange {
public:
    ScaleChange(uint32_t from, uint32_t to) : table_(size_t(from) + 1) {
        for (uint32_t v = 0; v <= from; ++v)
            table_[v] = from == to ? uint16_t(v) : rescale(v, from, to);
    }
    uint16_t operator()(uint16_t v) const { return table_[std::min<size_t>(v, table_.size() - 1)]; }

private:
    std::vector<uint16_t> table_;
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
    const ScaleChange toHost(fileScale(picture.bits), hostScale(depth));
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
    const ScaleChange toHost(fileScale(mask.bits), hostScale(document.depth));
    std::vector<uint16_t>& plane = document.planes[kMask];
    plane.resize(size_t(document.pixelCount()));
    for (int64_t i = 0; i < document.pixelCount(); ++i)
        plane[size_t(i)] = toHost(mask.samples[size_t(i * mask.channels)]);
}

Picture pictureFromDocument(const Document& document, const Picture* source) {
    Picture picture;
    picture.width = document.width;
    picture.height = document.height;
    picture.bits = document.depth;
    picture.channels = document.has(kAlpha) ? 4 : 3;
    picture.samples.resize(size_t(picture.sampleCount()));
    // The source's samples count only when they are the ones the document was made from.
    if (source && (source->width != document.width || source->height != document.height ||
                   source->hasAlpha() != document.has(kAlpha) ||
                   source->samples.size() != size_t(source->sampleCount())))
        source = nullptr;
    const uint32_t host = hostScale(document.depth), file = fileScale(document.depth);
    const ScaleChange toFile(host, file);
    // The source's sample values as the host held them and as this picture writes them.
    const uint32_t sourceScale = source ? fileScale(source->bits) : file;
    const ScaleChange sourceToHost(sourceScale, host), sourceToFile(sourceScale, file);
    for (int64_t i = 0; i < document.pixelCount(); ++i) {
        uint16_t* s = &picture.samples[size_t(i * picture.channels)];
        const uint16_t* original = source ? &source->samples[size_t(i * source->channels)] : nullptr;
        for (int c = 0; c < picture.channels; ++c) {
            const uint16_t held = document.planes[c == 3 ? kAlpha : c][size_t(i)];
            // Grey sources fill every colour plane from their one channel.
            if (original) {
                const uint16_t read = original[source->isGrey() ? (c == 3 ? 1 : 0) : c];
                if (held == sourceToHost(read)) {
                    s[c] = sourceToFile(read);
                    continue;
                }
            }
            s[c] = toFile(held);
        }
    }
    return picture;
}

}  // namespace filterhost
