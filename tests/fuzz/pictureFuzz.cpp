// filterhost's picture readers (PNG and JPEG) over any bytes: a picture read is turned into a
// document and written again, and what was written reads back as the same picture. The readers
// run under a memory limit for the run, as filterhost does, of 64 MB: an arithmetic-coded file
// of a few bytes may hold a flat picture of any size.

#include <cstdlib>
#include <vector>

#include "filterhost/commandLine.h"
#include "filterhost/document.h"
#include "filterhost/hostError.h"
#include "filterhost/picture.h"

namespace fh = filterhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const fh::ClaimCheck limit = [](const fh::PictureClaim& claim) {
        if (fh::runBytes(claim, 0, false) > (int64_t(64) << 20))
            throw fh::HostError("beyond the memory limit");
    };
    for (auto decode : {&fh::decodePng, &fh::decodeJpeg}) {
        fh::Picture picture;
        try {
            picture = decode(bytes, "input", limit);
        } catch (const fh::HostError&) {
            continue;
        }
        // Large pictures are valid input, but cost the fuzzer seconds a run: read, not rewritten.
        if (picture.sampleCount() > (1 << 20)) continue;
        if (picture.samples.size() != size_t(picture.sampleCount())) std::abort();
        const fh::Document document = fh::documentFromPicture(picture, 0);
        const fh::Picture written = fh::pictureFromDocument(document, &picture);
        const fh::Picture back = fh::decodePng(fh::encodePng(written), "written");
        if (back.samples != written.samples) std::abort();
    }
    return 0;
}
