#include "tests/fuzz/readerCost.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VORLIX_COST_METER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLIX_COST_METER 1
#endif
#endif

#ifdef VORLIX_COST_METER
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace fuzz {

namespace {

#ifdef VORLIX_COST_METER

// The blocks allocated while the meter runs, by address: an open-addressed table in static
// storage, since the hooks run inside the allocator and must not allocate. A block that does
// not fit (more live blocks than slots) is counted and never taken off again, which only
// overstates the cost.
constexpr size_t kSlots = size_t(1) << 16;
struct Slot {
    const volatile void* block;
    size_t size;
};
Slot gSlots[kSlots];
thread_local bool tMetering = false;
int64_t gLive = 0;
int64_t gPeak = 0;

size_t slotOf(const volatile void* block) {
    return (reinterpret_cast<uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull >> 48;
}

void onMalloc(const volatile void* block, size_t size) {
    if (!tMetering || !block) return;
    gLive += int64_t(size);
    gPeak = std::max(gPeak, gLive);
    for (size_t i = slotOf(block), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n)
        if (!gSlots[i].block) {
            gSlots[i] = Slot{block, size};
            return;
        }
}

// Linear probing with the later entries of a run moved back into the freed slot, so that no
// entry is ever hidden behind an empty one.
void onFree(const volatile void* block) {
    if (!tMetering || !block) return;
    size_t i = slotOf(block);
    for (size_t n = 0; gSlots[i].block != block; i = (i + 1) % kSlots, ++n)
        if (!gSlots[i].block || n == kSlots) return;
    gLive -= int64_t(gSlots[i].size);
    gSlots[i].block = nullptr;
    for (size_t j = (i + 1) % kSlots; gSlots[j].block; j = (j + 1) % kSlots) {
        const size_t home = slotOf(gSlots[j].block);
        // The entry at j may move to i when its home does not lie in (i, j].
        const bool between = i < j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            gSlots[i] = gSlots[j];
            gSlots[j].block = nullptr;
            i = j;
        }
    }
}

bool installHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) > 0;
    return installed;
}

#endif

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The bytes the image data of a PNG inflates to, all IDAT chunks taken together, up to `most`.
// A chunk cut short gives what it holds; inflating stops at the end of the stream or its first
// fault.
int64_t inflatedPngBytes(const uint8_t* data, size_t size, int64_t most) {
    std::vector<uint8_t> stream;
    for (size_t at = 8; at <= size && size - at >= 8;) {
        const size_t length = bigEndian32(data + at);
        const bool idat = std::memcmp(data + at + 4, "IDAT", 4) == 0;
        const size_t start = at + 8;
        const size_t held = std::min(length, size - start);
        if (idat) stream.insert(stream.end(), data + start, data + start + held);
        if (held < length || size - start - held < 4) break;
        at = start + length + 4;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return most;
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    std::vector<uint8_t> out(size_t(1) << 16);
    int64_t total = 0;
    while (total < most) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        total += int64_t(out.size() - z.avail_out);
        if (result != Z_OK) break;
    }
    inflateEnd(&z);
    return std::min(total, most);
}

FileHolding examinePng(const uint8_t* data, size_t size) {
    FileHolding holding;
    holding.format = FileHolding::Format::Png;
    if (size < 8 + 8 + 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return holding;
    const uint8_t* header = data + 16;
    holding.width = std::min<int64_t>(bigEndian32(header), int64_t(1) << 31);
    holding.height = std::min<int64_t>(bigEndian32(header + 4), int64_t(1) << 31);
    const int64_t depth = header[8];
    static const int64_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const int64_t channels = header[9] < 7 ? kChannels[header[9]] : 0;
    const int64_t bitsPerPixel = std::max<int64_t>(depth * channels, 1);
    // No reader takes more than 2^30 pixels; the bound stays well inside 64 bits.
    const int64_t whole = std::min(holding.width * holding.height, int64_t(1) << 40);
    // Generous for a picture stored in seven passes: each row starts with a filter byte.
    const int64_t mostBytes = (whole * bitsPerPixel + 7) / 8 + 7 * (holding.height + 1);
    const int64_t bytes = inflatedPngBytes(data, size, std::max<int64_t>(mostBytes, 0));
    holding.heldPixels = std::min(whole, bytes * 8 / bitsPerPixel);
    return holding;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void jpegMessage(j_common_ptr, int) {}

// The header as libjpeg reads it. Plain data only in the function that sets the jump point.
bool readJpegHeader(jpeg_decompress_struct* info, const uint8_t* data, size_t size,
                    FileHolding* holding) {
    JpegErrors errors;
    info->err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegError;
    errors.manager.emit_message = jpegMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    holding->width = info->image_width;
    holding->height = info->image_height;
    holding->arithmetic = info->arith_code;
    holding->components = info->num_components;
    const int64_t blockWidth = 8 * std::max(info->max_h_samp_factor, 1);
    const int64_t blockHeight = 8 * std::max(info->max_v_samp_factor, 1);
    holding->paddedPixels = (holding->width + blockWidth - 1) / blockWidth * blockWidth *
                            ((holding->height + blockHeight - 1) / blockHeight * blockHeight);
    jpeg_destroy_decompress(info);
    return true;
}

FileHolding examineJpeg(const uint8_t* data, size_t size) {
    FileHolding holding;
    holding.format = FileHolding::Format::Jpeg;
    jpeg_decompress_struct info{};
    if (!readJpegHeader(&info, data, size, &holding)) {
        // Nothing the header reader takes: the picture's readers refuse it too. Should they not,
        // nothing is known of it, and the bound is what any picture of the size may hold.
        holding.width = holding.height = 1 << 16;
        holding.components = 4;
        holding.paddedPixels = holding.width * holding.height;
    }
    const int64_t whole = holding.width * holding.height;
    const int64_t huffmanMost = (8 * int64_t(size) + 8) * 1024;
    holding.heldPixels = holding.arithmetic ? whole : std::min(whole, huffmanMost);
    if (!holding.arithmetic) holding.paddedPixels = std::min(holding.paddedPixels, huffmanMost);
    return holding;
}

}  // namespace

#ifdef VORLIX_COST_METER
CostMeter::CostMeter() {
    if (!installHooks()) return;
    gLive = gPeak = 0;
    tMetering = true;
}
CostMeter::~CostMeter() {
    tMetering = false;
    std::fill(std::begin(gSlots), std::end(gSlots), Slot{nullptr, 0});
}
bool CostMeter::available() {
    return installHooks();
}
int64_t CostMeter::peak() const {
    return gPeak;
}
#else
CostMeter::CostMeter() {}
CostMeter::~CostMeter() {}
bool CostMeter::available() {
    return false;
}
int64_t CostMeter::peak() const {
    return 0;
}
#endif

FileHolding examinePictureFile(const uint8_t* data, size_t size) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return examinePng(data, size);
    return examineJpeg(data, size);
}

int64_t allowedCost(const FileHolding& holding, size_t fileBytes, int64_t bytesPerPixel,
                    bool admitted) {
    int64_t allowed = (int64_t(16) << 20) + 2 * int64_t(fileBytes) + 256 * holding.width;
    if (admitted)
        allowed +=
            2 * bytesPerPixel * holding.heldPixels + 2 * holding.components * holding.paddedPixels;
    return allowed;
}

void checkCost(const char* reader, int64_t spent, int64_t allowed, const FileHolding& holding,
               size_t fileBytes) {
    if (spent <= allowed) return;
    std::fprintf(stderr,
                 "%s spent %lld bytes on a file of %zu bytes, more than the %lld its data can "
                 "hold (%lld x %lld pixels claimed, %lld held%s)\n",
                 reader, static_cast<long long>(spent), fileBytes, static_cast<long long>(allowed),
                 static_cast<long long>(holding.width), static_cast<long long>(holding.height),
                 static_cast<long long>(holding.heldPixels),
                 holding.arithmetic ? ", arithmetic-coded" : "");
    std::abort();
}

}  // namespace fuzz
