#pragma once

// The index of one pixel along an extract channel (luminance, hue, a colour channel...), on the
// 0..Full scale of a table of Full + 1 entries. Channels must already be held to 0..Full. Inline
// and templated on the scale: per-pixel loops pass the channel as a constant, so the choice is
// made once per loop and not per pixel.

#include "effectkit/hsv.h"
#include "effectkit/luma.h"
#include "effectkit/matte.h"
#include "fx/numeric.h"

template <int Full>
inline int extractIndex(int channel, int red, int green, int blue, int alpha) {
    switch (channel) {
        case ExtractHue:
        case ExtractSaturation: {
            constexpr float full = float(Full);
            float h, s, v;
            rgbToHsv(float(red) / full, float(green) / full, float(blue) / full, &h, &s, &v);
            if (channel == ExtractSaturation) return fx::truncToInt(double(s) * Full);
            return h == -1.0f ? 0 : fx::truncToInt(double(h) / 360.0 * Full);
        }
        case ExtractAverage:
            return (red + green + blue) / 3;
        case ExtractRed:
            return red;
        case ExtractGreen:
            return green;
        case ExtractBlue:
            return blue;
        case ExtractLayerMask:
            return alpha;
        case ExtractCyan:
            return (green + blue) >> 1;
        case ExtractMagenta:
            return (red + blue) >> 1;
        case ExtractYellow:
            return (red + green) >> 1;
        default:  // ExtractLuminance
            return Full == 255 ? lumaOf8(red, green, blue) : lumaOf16(red, green, blue);
    }
}
