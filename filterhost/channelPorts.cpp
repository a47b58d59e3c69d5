/*
 * Copies samples between a host plane, which keeps every sample in a uint16_t slot, and caller
 * memory described by a data pointer, a depth, and bit offsets and strides. Each entry point
 * validates the description and the rectangle, then walks the pixels; address, load and store turn
 * a position into a byte pointer and an 8- or 16-bit access. readPlane and writePlane copy at the
 * plane's own depth. readPlaneScaled averages a box of source pixels for each destination pixel
 * and rescales between the two depths' full-scale values.
 */
#include "filterhost/channelPorts.h"

#include <algorithm>
#include <cstring>

#include "filterhost/document.h"

namespace filterhost {

namespace {

bool validMemory(const PAPixelMemory& m) {
    // Offsets and strides must fall on whole bytes, and a column must hold at least one sample.
    return m.data && (m.depth == 8 || m.depth == 16) && m.bitOffset >= 0 && m.bitOffset % 8 == 0 &&
           m.rowBits % 8 == 0 && m.columnBits % 8 == 0 && m.columnBits >= m.depth;
}

bool isEmpty(const PARect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

bool inside(const PARect& r, const PlaneView& plane) {
    return r.top >= 0 && r.left >= 0 && r.bottom <= plane.height && r.right <= plane.width &&
           r.top <= r.bottom && r.left <= r.right;
}

uint8_t* address(const PAPixelMemory& m, int64_t x, int64_t y) {
    return static_cast<uint8_t*>(m.data) + m.bitOffset / 8 + y * (m.rowBits / 8) +
           x * (m.columnBits / 8);
}

void store(const PAPixelMemory& m, int64_t x, int64_t y, uint16_t v) {
    uint8_t* p = address(m, x, y);
    // memcpy is used so that a 16-bit sample needs no 2-byte alignment; it is stored in the
    // machine's byte order.
    if (m.depth == 8)
        *p = uint8_t(v);
    else
        std::memcpy(p, &v, 2);
}

uint16_t load(const PAPixelMemory& m, int64_t x, int64_t y) {
    const uint8_t* p = address(m, x, y);
    if (m.depth == 8) return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint16_t& at(const PlaneView& plane, int64_t x, int64_t y) {
    return plane.samples[size_t(y * plane.width + x)];
}

// The span [first, last) of source samples that destination sample i of n covers.
std::pair<int64_t, int64_t> span(int64_t origin, int64_t sourceSize, int64_t i, int64_t n) {
    // For example, 10 source columns onto 4 give the spans [0,2), [2,5), [5,7), [7,10). When
    // enlarging 2 onto 5, the max keeps each span one wide: [0,1) three times, then [1,2) twice.
    int64_t first = origin + i * sourceSize / n;
    int64_t last = origin + (i + 1) * sourceSize / n;
    return {first, std::max(last, first + 1)};
}

}  // namespace

PAError readPlane(const PlaneView& plane, const PARect& rect, const PAPixelMemory& memory) {
    if (!validMemory(memory) || memory.depth != plane.depth || !inside(rect, plane))
        return PA_ERR_BAD_PARAMETER;
    for (int64_t y = rect.top; y < rect.bottom; ++y)
        for (int64_t x = rect.left; x < rect.right; ++x)
            store(memory, x - rect.left, y - rect.top, at(plane, x, y));
    return PA_NO_ERROR;
}

PAError readPlaneScaled(const PlaneView& plane, const PARect& source, const PARect& destination,
                        const PAPixelMemory& memory) {
    if (!validMemory(memory) || !inside(source, plane) || destination.top < 0 ||
        destination.left < 0 || destination.bottom < destination.top ||
        destination.right < destination.left)
        return PA_ERR_BAD_PARAMETER;
    if (isEmpty(destination)) return PA_NO_ERROR;
    // An empty source with a non-empty destination is refused, since each span would still cover
    // one sample the source does not contain.
    if (isEmpty(source)) return PA_ERR_BAD_PARAMETER;
    const int64_t rows = destination.bottom - destination.top;
    const int64_t columns = destination.right - destination.left;
    const uint64_t from = hostScale(plane.depth);
    const uint64_t to = hostScale(memory.depth);
    for (int64_t dy = 0; dy < rows; ++dy) {
        auto [y0, y1] = span(source.top, source.bottom - source.top, dy, rows);
        for (int64_t dx = 0; dx < columns; ++dx) {
            auto [x0, x1] = span(source.left, source.right - source.left, dx, columns);
            uint64_t sum = 0;
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) sum += std::min<uint64_t>(at(plane, x, y), from);
            // The mean and the change of scale in one rounding: sum x to / (count x from).
            const unsigned __int128 count = uint64_t((y1 - y0) * (x1 - x0));
            // 128 bits are used because sum times to can pass 64 bits over a large box. Adding
            // count x from before the division rounds half up: at equal scales, a sum of 3 over 2
            // samples gives (6 + 2) / 4 = 2.
            const unsigned __int128 v =
                (2 * (unsigned __int128)sum * to + count * from) / (2 * count * from);
            store(memory, destination.left + dx, destination.top + dy, uint16_t(v));
        }
    }
    return PA_NO_ERROR;
}

PAError writePlane(const PlaneView& plane, const PARect& rect, const PAPixelMemory& memory,
                   int64_t* overFullScale) {
    if (!validMemory(memory) || memory.depth != plane.depth || !inside(rect, plane))
        return PA_ERR_BAD_PARAMETER;
    const uint16_t full = uint16_t(hostScale(plane.depth));
    for (int64_t y = rect.top; y < rect.bottom; ++y)
        for (int64_t x = rect.left; x < rect.right; ++x) {
            uint16_t v = load(memory, x - rect.left, y - rect.top);
            if (v > full) {
                // overFullScale must point at a counter; it is only incremented, never reset.
                ++*overFullScale;
                v = full;
            }
            at(plane, x, y) = v;
        }
    return PA_NO_ERROR;
}

}  // namespace filterhost
