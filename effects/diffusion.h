#pragma once

// Diffusion's texture combine, open to tests: how the selection matte and the texture meet.

#include "fx/pixelBuffer.h"

namespace diffusion {

// The "Texture Blend" list: 0 takes the texture alone; 1 to 7 combine texture t and matte m.
enum TextureBlend {
    BlendTextureOnly = 0,
    BlendAdd,         // min(t + m, full)
    BlendSubtract,    // max(t - m, 0): the matte is taken from the texture
    BlendMultiply,    // t m / full
    BlendScreen,      // m + t - t m / full
    BlendDifference,  // m + t - 2 t m / full: an exclusion, not |t - m|
    BlendDarken,      // min(t, m)
    BlendLighten,     // max(t, m)
    BlendCount
};

// matte = matte combined with texture over rect (both 1 channel, same depth; 8-bit or 16-bit on
// the 0..32768 scale). Levels above full scale count as full.
void combineTexture(fx::PixelBuffer& matte, const fx::PixelBuffer& texture, const fx::Rect& rect,
                    int mode);

}  // namespace diffusion
