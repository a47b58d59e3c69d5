#pragma once

// Small colour helpers that many effects share: a one-channel image shown as grey, a table on
// the colour channels, and the warm/cool shift. The passes poll the callbacks they are given (may
// be null) on the calling thread as the rows go.

#include "effectkit/lut.h"
#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

// A view of a one-channel mask: each grey sample into blue, green and red of the 4-channel
// target, the fourth channel (the host's layer mask) kept. The same as fx::showGreyView.
void greyToBgra(const fx::PixelBuffer& grey, fx::PixelBuffer& target, const fx::Rect& rect);

// One-channel images get the table on their samples; others on red, green and blue.
void applyLut8(fx::PixelBuffer& image, const Lut8& table, const fx::Rect& rect,
               fx::BlurFilter::Callbacks* callbacks = nullptr);
void applyLut16(fx::PixelBuffer& image, const Lut16& table, const fx::Rect& rect,
                fx::BlurFilter::Callbacks* callbacks = nullptr);
// Three tables on red, green and blue of a 4-channel image; alpha untouched.
void applyLuts8(fx::PixelBuffer& image, const Lut8& red, const Lut8& green, const Lut8& blue,
                const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks = nullptr);
void applyLuts16(fx::PixelBuffer& image, const Lut16& red, const Lut16& green, const Lut16& blue,
                 const fx::Rect& rect, fx::BlurFilter::Callbacks* callbacks = nullptr);

// Positive amounts cool (blue x (1 + amount), red x (1 - amount)), negative ones warm; clamped.
void applyWarmCool(fx::PixelBuffer& image, const fx::Rect& rect, double amount,
                   fx::BlurFilter::Callbacks* callbacks = nullptr);
