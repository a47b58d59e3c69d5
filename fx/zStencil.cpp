/*
 * Implements the default span fills, bounds storage and the solid-colour stencil. Spans copy
 * whatever color8 or color16 hands back into each pixel, and ZColorStencil keeps its bytes in
 * blue, green, red, alpha order and widens them to 16 bits on request.
 */
#include "fx/zStencil.h"

#include <cstring>

void ZStencil::fillSpan8(uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        uint8_t c[4];
        // memcpy keeps the byte order, so blue lands at the lowest address of each 32-bit pixel
        // whatever the machine's endianness.
        std::memcpy(&out[i], color8(c), 4);
    }
}

void ZStencil::fillSpan16(uint16_t (*out)[4], int n) {
    for (int i = 0; i < n; ++i) {
        uint16_t c[4];
        std::memcpy(out[i], color16(c), sizeof c);
    }
}

void ZStencil::setBounds(float x0, float y0, float x1, float y1) {
    minX = x0;
    minY = y0;
    maxX = x1;
    maxY = y1;
    // Called after all four bounds are stored, so an override sees the complete new box.
    boundsChanged();
}

ZColorStencil::ZColorStencil(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
    setColor(blue, green, red, alpha);
}

void ZColorStencil::setColor(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
    color[0] = blue;
    color[1] = green;
    color[2] = red;
    color[3] = alpha;
}

ZStencil* ZColorStencil::clone() const {
    return new ZColorStencil(color[0], color[1], color[2], color[3]);
}

uint8_t* ZColorStencil::color8(uint8_t out[4]) {
    std::memcpy(out, color, 4);
    return out;
}

uint16_t* ZColorStencil::color16(uint16_t out[4]) {
    // trunc(v * 128.5 + 0.5) in integers: (257 v + 1) / 2.
    for (int i = 0; i < 4; ++i) out[i] = uint16_t((257 * color[i] + 1) / 2);
    return out;
}
