/*
 * Renders graduated masks and colour ramps by writing the samples into a source image one pixel
 * thick, in the destination's format, and passing it to warpCornerPin with the user's four
 * corners. The source is a row for the left and right directions and a column for the top and
 * bottom ones. For the reversed directions the samples are stored back to front, so the warp
 * itself is never told the direction. Samples are clamped to 0..1 and scaled by 255 for 8-bit or
 * 32768 for 16-bit pixels.
 */
#include "effectkit/gradientRamp.h"

#include "effectkit/cornerPinWarp.h"
#include "fx/numeric.h"

namespace {

// Settings from a damaged preset may hold any number; an unknown direction runs top to bottom.
int checkedDirection(int direction) {
    return direction >= GradTopToBottom && direction <= GradRightToLeft ? direction
                                                                        : GradTopToBottom;
}

bool runsAcross(int direction) {
    return direction == GradLeftToRight || direction == GradRightToLeft;
}

bool runsBackward(int direction) {
    return direction == GradBottomToTop || direction == GradRightToLeft;
}

// A 1 x n or n x 1 source in the destination's format.
fx::PixelBufferPtr rampSource(const fx::PixelBuffer& destination, int n, int direction) {
    // Left-to-right and right-to-left give an n x 1 row and the others a 1 x n column, so the warp
    // stretches the samples along the quad's horizontal or vertical sides.
    const bool across = runsAcross(direction);
    return fx::PixelBufferPtr(new fx::PixelBuffer(
        across ? n : 1, across ? 1 : n, destination.channels, destination.bytesPerChannel));
}

void warpRamp(fx::PixelBuffer& source, fx::PixelBuffer& destination, const double corners[8],
              double size, const int32_t offset[2], const int32_t fullSize[2],
              const fx::Rect& rect) {
    warpCornerPin(&source, &destination, &rect, offset, fullSize, corners, size);
}

template <class T>
T scaled(double v, double full) {
    // Truncates after scaling: 0.5 gives 127 at 8 bits and 16384 at 16 bits, and 1.0 gives 255 and
    // 32768.
    return T(int(fx::clampUnit(v) * full));
}

template <class T, int Channels>
void rampToPixels(const double* samples, int n, T* out, bool reverse, double full) {
    for (int i = 0; i < n; ++i) {
        // With reverse, pixel i takes sample n - 1 - i, so the last sample lands at the source's
        // start.
        const double* s = samples + Channels * (reverse ? n - 1 - i : i);
        T* p = out + Channels * i;
        if (Channels == 1) {
            p[0] = scaled<T>(s[0], full);
        } else {
            // Samples come as red, green, blue, alpha; the pixel stores them as blue, green, red,
            // alpha.
            p[0] = scaled<T>(s[2], full);
            p[1] = scaled<T>(s[1], full);
            p[2] = scaled<T>(s[0], full);
            p[3] = scaled<T>(s[3], full);
        }
    }
}

}  // namespace

void rampToGrey8(const double* samples, int n, uint8_t* out, bool reverse) {
    rampToPixels<uint8_t, 1>(samples, n, out, reverse, 255.0);
}
void rampToGrey16(const double* samples, int n, uint16_t* out, bool reverse) {
    rampToPixels<uint16_t, 1>(samples, n, out, reverse, 32768.0);
}
void rampToBgra8(const double* samples, int n, uint8_t* out, bool reverse) {
    rampToPixels<uint8_t, 4>(samples, n, out, reverse, 255.0);
}
void rampToBgra16(const double* samples, int n, uint16_t* out, bool reverse) {
    rampToPixels<uint16_t, 4>(samples, n, out, reverse, 32768.0);
}

namespace {

// The ramp as one row or one column of n pixels: either way they lie one after another.
void fillGreySource(const double* samples, int n, fx::PixelBuffer& source, bool reverse) {
    uint8_t* pixels = source.scanLine(0);
    if (source.bytesPerChannel == 2)
        rampToGrey16(samples, n, reinterpret_cast<uint16_t*>(pixels), reverse);
    else
        rampToGrey8(samples, n, pixels, reverse);
}

void fillBgraSource(const double* samples, int n, fx::PixelBuffer& source, bool reverse) {
    uint8_t* pixels = source.scanLine(0);
    if (source.bytesPerChannel == 2)
        rampToBgra16(samples, n, reinterpret_cast<uint16_t*>(pixels), reverse);
    else
        rampToBgra8(samples, n, pixels, reverse);
}

bool supported(const fx::PixelBuffer& destination) {
    return (destination.channels == 1 || destination.channels == 4) &&
           (destination.bytesPerChannel == 1 || destination.bytesPerChannel == 2);
}

}  // namespace

void renderGradMask(fx::PixelBuffer& destination, const double corners[8], double size,
                    const int32_t offset[2], const int32_t fullSize[2], const fx::Rect& rect,
                    int direction) {
    // Only one-channel 8- or 16-bit destinations are written; anything else is left untouched.
    if (destination.channels != 1 || !supported(destination)) return;
    direction = checkedDirection(direction);
    // Two samples, full then 0: the warp stretches this two-pixel source over the quad, from full
    // scale at the start edge to 0 at the opposite one. For bottom-to-top and right-to-left the
    // pair is stored reversed.
    const double ramp[2] = {1.0, 0.0};
    fx::PixelBufferPtr source = rampSource(destination, 2, direction);
    fillGreySource(ramp, 2, *source, runsBackward(direction));
    warpRamp(*source, destination, corners, size, offset, fullSize, rect);
}

void renderGradRamp(const double* samples, int n, fx::PixelBuffer& destination,
                    const double corners[8], double size, const int32_t offset[2],
                    const int32_t fullSize[2], const fx::Rect& rect, int direction) {
    // Null samples, n below 1 or an unsupported format leave the destination unwritten.
    if (!samples || n < 1 || !supported(destination)) return;
    direction = checkedDirection(direction);
    fx::PixelBufferPtr source = rampSource(destination, n, direction);
    if (destination.channels == 1)
        fillGreySource(samples, n, *source, runsBackward(direction));
    else
        fillBgraSource(samples, n, *source, runsBackward(direction));
    warpRamp(*source, destination, corners, size, offset, fullSize, rect);
}
