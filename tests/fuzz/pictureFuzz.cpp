// filterhost's picture readers (PNG and JPEG) over any bytes: a picture read is turned into a
// document and written again, and what was written reads back as the same picture.
// The readers are held to what the file's data can hold, not to a memory limit: every claim is
// admitted, as filterhost's own limit (the machine's memory) admits any the fuzzer makes, and
// the bytes each reader allocates are measured (in builds with AddressSanitizer) against the
// bound that fuzz::allowedCost states for the pixels the file holds. A reader that spends more,
// say on the rows a header claims before the data that would fill them arrive, aborts the
// target. Arithmetic-coded JPEGs alone are refused beyond 4 M pixels: a few bytes of them may
// rightly hold a flat picture of any size, which would cost the fuzzer seconds a run and tell
// it nothing more.

#include <cstdlib>
#include <vector>

#include "filterhost/document.h"
#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "tests/fuzz/readerCost.h"

namespace fh = filterhost;

namespace {

constexpr int64_t kMostArithmeticPixels = int64_t(1) << 22;
// What the readers keep of a decoded pixel at most, as 16-bit samples of its channels: the
// picture, and as much again for the passes of an interlaced PNG or the turned copy of a JPEG
// (allowedCost doubles it for rows that grow by doubling).
int64_t bytesPerPixel(int32_t channels) {
    return 2 * int64_t(channels) * int64_t(sizeof(uint16_t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const fuzz::FileHolding holding = fuzz::examinePictureFile(data, size);
    struct Reader {
        const char* name;
        fh::Picture (*decode)(const std::vector<uint8_t>&, const std::string&,
                              const fh::ClaimCheck&);
    };
    for (const Reader reader :
         {Reader{"decodePng", &fh::decodePng}, Reader{"decodeJpeg", &fh::decodeJpeg}}) {
        bool admitted = false;
        int32_t channels = 0;
        const fh::ClaimCheck check = [&](const fh::PictureClaim& claim) {
            if (holding.arithmetic && int64_t(claim.width) * claim.height > kMostArithmeticPixels)
                throw fh::HostError("a flat picture too large to fuzz");
            admitted = true;
            channels = claim.channels;
        };
        fh::Picture picture;
        bool read = true;
        {
            fuzz::CostMeter meter;
            try {
                picture = reader.decode(bytes, "input", check);
            } catch (const fh::HostError&) {
                read = false;
            }
            fuzz::checkCost(reader.name, meter.peak(),
                            fuzz::allowedCost(holding, size, bytesPerPixel(channels), admitted),
                            holding, size);
        }
        if (!read) continue;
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
