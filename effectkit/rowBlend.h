#pragma once

#include <cstdint>

#include "fx/pixelBuffer.h"

// Mixes row B into row A through a per-pixel mask; 4-channel BGRA rows. Where the weight is full
// the output takes B's colour and keeps A's alpha.
void mixRowByMask8(const uint8_t* rowA, const uint8_t* rowB, const uint8_t* mask, uint8_t* out,
                   int count, float opacity);
void mixRowByMask16(const uint16_t* rowA, const uint16_t* rowB, const uint16_t* mask, uint16_t* out,
                    int count, float opacity);

// Writes a 1-channel source as grey with opaque alpha into a 4-channel destination over rect.
void expandGreyToBgra(fx::PixelBuffer& dst, const fx::PixelBuffer& src, const fx::Rect& rect);
