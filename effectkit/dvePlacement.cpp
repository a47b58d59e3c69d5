/*
 * Places an image inside its own frame by building one projective matrix that maps each output
 * pixel to a normalised position in a copy of the source, then resampling that copy bilinearly.
 * defineParams, parameterChanged and update move values between the 23 parameter records and the
 * public fields. apply reads those fields in a fixed order: crop the pixels, fit the corner pin
 * with polyToMatrix, then append position, rotation and shear under an aspect correction, scale
 * about the centre and the anchor shift. Because the matrix runs from output to source, each step
 * enters it in inverse form.
 */
#include "effectkit/dvePlacement.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "effectkit/cornerPinWarp.h"
#include "effectkit/storedValue.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

// Corner offsets from the frame's centre in frame widths and heights, ordered upper-left,
// upper-right, lower-right, lower-left; -0.5 lands on the left or top edge and 0.5 on the right or
// bottom. They are the record defaults and the untouched corners that isTransformed compares
// against byte for byte.
constexpr double kDefaultCorners[8] = {-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5};
constexpr float kPi = 3.1415927f;

// Indices of the records inside the DVE group; the four corner points take 8 to 11, so the group
// ends at 22 and kParamCount is 23.
enum Record {
    kGroup = 0,
    kCropGroup = 1,
    kCropTop = 2,
    kCropBottom = 3,
    kCropLeft = 4,
    kCropRight = 5,
    kCropEnd = 6,
    kCornerGroup = 7,
    kCornerUL = 8,
    kCornerEnd = 12,
    kPosition = 13,
    kScaleX = 14,
    kScaleY = 15,
    kScaleGang = 16,
    kRotate = 17,
    kShearX = 18,
    kShearY = 19,
    kAnchorX = 20,
    kAnchorY = 21,
    kGroupEnd = 22,
};

// resample reads each matrix as s = m[0]x + m[3]y + m[6], t = m[1]x + m[4]y + m[7], w = m[2]x +
// m[5]y + m[8], so m[6] and m[7] carry a translation.
Matrix3 translate(float a, float b) {
    Matrix3 m;
    m.m[6] = a, m.m[7] = b;
    return m;
}

Matrix3 scale(float a, float b) {
    Matrix3 m;
    m.m[0] = a, m.m[4] = b;
    return m;
}

// Degrees become radians first; rotate 90 gives cos 0 and sin 1, so m[1] is -1 and m[3] is 1.
Matrix3 rotation(float degrees) {
    const float theta = degrees * kPi / 180.0f;
    Matrix3 m;
    m.m[0] = std::cos(theta), m.m[1] = -std::sin(theta);
    m.m[3] = std::sin(theta), m.m[4] = std::cos(theta);
    return m;
}

// Both angles are in degrees: a feeds m[3], adding tan(a) times y to s, and b feeds m[1], adding
// tan(b) times x to t; 45 degrees gives a factor of about 1.
Matrix3 shear(float a, float b) {
    Matrix3 m;
    m.m[3] = std::tan(a * kPi / 180.0f);
    m.m[1] = std::tan(b * kPi / 180.0f);
    return m;
}

// Composes a step into m in place through multiply3, with m passed both as an input and as the
// output.
void append(Matrix3& m, const Matrix3& step) {
    multiply3(m, step, m);
}

template <class T>
bool assign(T& field, const T& value) {
    if (std::memcmp(&field, &value, sizeof(T)) == 0) return false;
    field = value;
    return true;
}

// Bilinear sampling with taps outside the source taking the nearest edge pixel with alpha 0
// (4 channels) or the nearest edge sample (1 channel), so the placed picture gets a soft,
// transparent one-pixel edge.
template <class T, int Channels>
void resample(const fx::PixelBuffer& src, fx::PixelBuffer& dst, const Matrix3& matrix) {
    const float* m = matrix.m;
    const int W = src.width, H = src.height;
    auto tap = [&](int x, int y, int c) -> float {
        const bool outside = x < 0 || y < 0 || x >= W || y >= H;
        if (outside && Channels == 4 && c == 3) return 0.0f;
        x = x < 0 ? 0 : (x >= W ? W - 1 : x);
        y = y < 0 ? 0 : (y >= H ? H - 1 : y);
        return float(reinterpret_cast<const T*>(src.pixelAddress(x, y))[c]);
    };
    // Each output pixel reads only the source copy, so the row bands do not depend on one another.
    fx::forEachRowBand(dst.bounds, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* out = reinterpret_cast<T*>(dst.scanLine(y));
            for (int x = 0; x < dst.width; ++x, out += Channels) {
                // The output pixel (x, y) maps to the normalised source position (s, t) after
                // division by w; where w is 0 the pixel keeps the value the caller cleared it to.
                const float w = m[2] * float(x) + m[5] * float(y) + m[8];
                if (w == 0.0f) continue;
                const float s = (m[0] * float(x) + m[3] * float(y) + m[6]) / w;
                const float t = (m[1] * float(x) + m[4] * float(y) + m[7]) / w;
                // Pixel centres sit at half-integers: W = 100 and s = 0.5 give sx = 49.5, so x0 =
                // 49 and fx = 0.5, an even mix of columns 49 and 50.
                const float sx = s * float(W) - 0.5f, sy = t * float(H) - 0.5f;
                // Also false for NaN, so no undefined value reaches the conversions below.
                if (!(sx >= -1.0f && sx <= float(W) && sy >= -1.0f && sy <= float(H))) continue;
                // sx from -1 up to W passes, so taps reach one pixel past each edge, where tap
                // supplies edge values or zero alpha; positions farther out were skipped above.
                const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
                const float fx = sx - float(x0), fy = sy - float(y0);
                for (int c = 0; c < Channels; ++c) {
                    const float p00 = tap(x0, y0, c), p10 = tap(x0 + 1, y0, c);
                    const float p01 = tap(x0, y0 + 1, c), p11 = tap(x0 + 1, y0 + 1, c);
                    // The four weights sum to 1, so the result stays within the channel's range;
                    // the conversion to T truncates.
                    out[c] = T((1.0f - fy) * (fx * p10 + (1.0f - fx) * p00) +
                               fy * ((1.0f - fx) * p01 + fx * p11));
                }
            }
        }
    });
}

}  // namespace

// Offsets from the frame's centre in frame widths and heights, as apply reads them: 0 keeps the
// picture centred, 0.25 moves it a quarter of the frame.
void DvePlacement::setPosition(float x, float y) {
    position[0] = x;
    position[1] = y;
}

// Factors where 1 is the picture's own size; defineParams shows them in percent, so 1.5 appears as
// 150.
void DvePlacement::setScale(float x, float y) {
    scaleX = x;
    scaleY = y;
}

// Fills nothing unless g holds at least kParamCount records. Crop, scale and rotate take their
// defaults from the current fields, crop and scale shown in percent; shear and anchor always start
// at 0. The crop and corner-pin groups and the shear and anchor records are marked hidden, yet
// update still reads them.
void DvePlacement::defineParams(fx::ParamRecord* g, int count, const char* prefix) const {
    if (!g || count < kParamCount) return;
    g[kGroup].initGroup("dve", "DVE", true);
    g[kGroup].addFlags(0x100);
    g[kCropGroup].initGroup("dveCrop", "Crop", true);
    g[kCropGroup].addFlags(0x100 | fx::ParamHidden);
    g[kCropTop].initRange("dveCropTop", "Top", 0, 100, cropTop * 100.0, 1);
    g[kCropBottom].initRange("dveCropBottom", "Bottom", 0, 100, cropBottom * 100.0, 1);
    g[kCropLeft].initRange("dveCropLeft", "Left", 0, 100, cropLeft * 100.0, 1);
    g[kCropRight].initRange("dveCropRight", "Right", 0, 100, cropRight * 100.0, 1);
    g[kCropEnd].initGroupEnd();
    g[kCropEnd].addFlags(fx::ParamHidden);
    g[kCornerGroup].initGroup("dveCornerPin", "Corner-Pin", true);
    g[kCornerGroup].addFlags(0x100 | fx::ParamHidden);
    static const char* const cornerKeys[4] = {"dveCornerPinUL", "dveCornerPinUR", "dveCornerPinLR",
                                              "dveCornerPinLL"};
    static const char* const cornerLabels[4] = {"Upper-Left", "Upper-Right", "Lower-Right",
                                                "Lower-Left"};
    // The corner points take the fixed defaults, not the current corners field.
    for (int i = 0; i < 4; ++i)
        g[kCornerUL + i].initPoint(cornerKeys[i], cornerLabels[i], kDefaultCorners[2 * i],
                                   kDefaultCorners[2 * i + 1]);
    g[kCornerEnd].initGroupEnd();
    g[kCornerEnd].addFlags(fx::ParamHidden);
    g[kPosition].initPoint("dvePosition", "Position", position[0], position[1]);
    g[kScaleX].initRange("dveScaleX", "Scale.X", 0, 500, scaleX * 100.0, 1);
    g[kScaleX].addFlags(fx::ParamNotify);
    g[kScaleY].initRange("dveScaleY", "Scale.Y", 0, 500, scaleY * 100.0, 1);
    g[kScaleGang].initToggle("dveScaleGang", "Gang Scale", true);
    g[kScaleGang].addFlags(fx::ParamNotify);
    g[kRotate].initRange("dveRotate", "Rotate", -360, 360, rotate, 1);
    g[kRotate].addFlags(0x1000);
    g[kShearX].initRange("dveShearX", "Shear.X", -50, 50, 0, 1);
    g[kShearY].initRange("dveShearY", "Shear.Y", -50, 50, 0, 1);
    g[kAnchorX].initRange("dveAnchorX", "Anchor.X", -100, 100, 0, 1);
    g[kAnchorY].initRange("dveAnchorY", "Anchor.Y", -100, 100, 0, 1);
    // Marks shear X and Y and anchor X and Y hidden.
    for (int i = kShearX; i <= kAnchorY; ++i) g[i].addFlags(fx::ParamHidden);
    g[kGroupEnd].initGroupEnd();
    // Records without a key are skipped. The joined std::string lives only for one iteration, so
    // setKey must keep its own copy, as the header states.
    if (prefix) {
        for (int i = 0; i < kParamCount; ++i) {
            if (!g[i].key) continue;
            const std::string key = std::string(prefix) + g[i].key;
            g[i].setKey(key.c_str(), true);
        }
    }
}

// Reads the gang toggle as it stands after the change: with gang on, a new Scale.X is copied into
// Scale.Y and flagged as set by the effect; a change to the toggle itself enables Scale.Y only
// while gang is off.
void DvePlacement::parameterChanged(fx::ParamRecord* g, int count, int index) {
    (void)count;
    const bool gang = g[kScaleGang].v.toggle.value != 0;
    if (index == kScaleX && gang) {
        g[kScaleY].v.range.value = g[kScaleX].v.range.value;
        g[kScaleY].setChangedByEffect(true);
    } else if (index == kScaleGang) {
        g[kScaleY].setEnabled(!gang);
    }
}

// Percentages become fractions (a crop of 25 becomes 0.25, an anchor of -100 becomes -1). The
// results are combined with |= rather than ||, so every assign runs and no field is left unread
// after the first change.
bool DvePlacement::update(const fx::ParamRecord* g, int count) {
    (void)count;
    // Stored values are untrusted: ranges are read held to their records' ends.
    bool changed = false;
    changed |= assign(cropTop, float(fx::rangeValue(g[kCropTop]) / 100.0));
    changed |= assign(cropBottom, float(fx::rangeValue(g[kCropBottom]) / 100.0));
    changed |= assign(cropLeft, float(fx::rangeValue(g[kCropLeft]) / 100.0));
    changed |= assign(cropRight, float(fx::rangeValue(g[kCropRight]) / 100.0));
    for (int i = 0; i < 4; ++i) {
        changed |= assign(corners[2 * i], g[kCornerUL + i].v.point.value[0]);
        changed |= assign(corners[2 * i + 1], g[kCornerUL + i].v.point.value[1]);
    }
    changed |= assign(position[0], g[kPosition].v.point.value[0]);
    changed |= assign(position[1], g[kPosition].v.point.value[1]);
    changed |= assign(rotate, float(fx::rangeValue(g[kRotate])));
    changed |= assign(anchor[0], fx::rangeValue(g[kAnchorX]) / 100.0);
    changed |= assign(anchor[1], fx::rangeValue(g[kAnchorY]) / 100.0);
    const float sx = float(fx::rangeValue(g[kScaleX]) / 100.0);
    const bool gang = g[kScaleGang].v.toggle.value != 0;
    changed |= assign(scaleX, sx);
    // With gang on, scaleY takes Scale.X's value whatever the Y record holds.
    changed |= assign(scaleY, gang ? sx : float(fx::rangeValue(g[kScaleY]) / 100.0));
    changed |= assign(shearX, float(fx::rangeValue(g[kShearX])));
    changed |= assign(shearY, float(fx::rangeValue(g[kShearY])));
    return changed;
}

// Crop is compared with a default-constructed placement and the corners byte for byte with
// kDefaultCorners; quality takes no part.
bool DvePlacement::isTransformed() const {
    const DvePlacement untouched;
    return cropTop != untouched.cropTop || cropBottom != untouched.cropBottom ||
           cropLeft != untouched.cropLeft || cropRight != untouched.cropRight || rotate != 0.0f ||
           position[0] != 0.0 || position[1] != 0.0 || scaleX != 1.0f || scaleY != 1.0f ||
           shearX != 0.0f || shearY != 0.0f || anchor[0] != 0.0 || anchor[1] != 0.0 ||
           std::memcmp(corners, kDefaultCorners, sizeof corners) != 0;
}

void DvePlacement::apply(fx::PixelBuffer* image, const fx::Rect& rect, float aspectFactor,
                         bool flag) {
    (void)flag;
    // A missing or empty image, or one that isn't 1 or 4 channels of 1 or 2 bytes, is left exactly
    // as it was.
    if (!image || !image->data || image->width < 1 || image->height < 1) return;
    if ((image->channels != 1 && image->channels != 4) ||
        (image->bytesPerChannel != 1 && image->bytesPerChannel != 2))
        return;
    const int W = image->width, H = image->height;

    // Crop fractions become pixel rows and columns: W = 200, H = 100, cropTop 0.1 and cropBottom
    // 0.9 give rows 10 to 90. Reversed edges are swapped, and pixels outside are cleared before
    // the copy below is taken.
    if (cropTop != 0.0f || cropBottom != 1.0f || cropLeft != 0.0f || cropRight != 1.0f) {
        fx::Rect crop{fx::truncToInt(double(H) * cropTop), fx::truncToInt(double(W) * cropLeft),
                      fx::truncToInt(double(H) * cropBottom),
                      fx::truncToInt(double(W) * cropRight)};
        if (crop.bottom < crop.top) std::swap(crop.top, crop.bottom);
        if (crop.right < crop.left) std::swap(crop.left, crop.right);
        image->clearOutside(crop);
    }
    // The copy is the resample source; clearing the image leaves every output pixel that maps out
    // of range transparent black.
    const fx::PixelBufferPtr source = image->clone();
    image->clear();

    const fx::Rect& B = rect;
    const float bw = float(B.right - B.left), bh = float(B.bottom - B.top);
    Matrix3 m;
    WarpVertex v[4];
    // Source coordinates of the frame's edges as fractions of the image, 0 to 1 when the frame
    // equals the image bounds; polyToMatrix pairs each moved corner with them, and a negative
    // result falls back to the default-constructed matrix.
    const float sLeft = float(B.left) / float(W), sRight = float(B.right) / float(W);
    const float tTop = float(B.top) / float(H), tBottom = float(B.bottom) / float(H);
    const float s[4] = {sLeft, sRight, sRight, sLeft}, t[4] = {tTop, tTop, tBottom, tBottom};
    for (int i = 0; i < 4; ++i) {
        // Corner -0.5 lands on B.left and 0.5 on B.right; with B.left = 0 and bw = 200 a corner at
        // 0 sits at x = 100.
        v[i].x = float(B.left + (corners[2 * i] + 0.5) * bw);
        v[i].y = float(B.top + (corners[2 * i + 1] + 0.5) * bh);
        v[i].s = s[i], v[i].t = t[i];
    }
    if (polyToMatrix(v, m) < 0) m = Matrix3();

    // The position becomes a source shift of opposite sign because m maps output to source: W = bw
    // = 200 and position 0.25 give px = 150 and cx = 100, so translate(-0.25, 0) moves the picture
    // right by a quarter of the frame.
    const float px = float(B.left + (position[0] + 0.5) * bw);
    const float py = float(B.top + (position[1] + 0.5) * bh);
    const float cx = float(B.left + B.right) / 2.0f, cy = float(B.top + B.bottom) / 2.0f;
    append(m, translate(-(px - cx) / float(W), -(py - cy) / float(H)));
    // A zero scale would need 1/0 below; returning here leaves the image cleared, so the picture
    // vanishes.
    if (scaleX == 0.0f || scaleY == 0.0f) return;

    const bool rotated = rotate != 0.0f;
    const bool sheared = shearX != 0.0f || shearY != 0.0f;
    const bool scaled = scaleX != 1.0f || scaleY != 1.0f;
    // Rotation, shear and scale act about the source's centre, wrapped between shifts of -0.5 and
    // +0.5 in source fractions.
    if (rotated || scaled || sheared) {
        append(m, translate(-0.5f, -0.5f));
        if (rotated || sheared) {
            // Rotation and shear run in square units: x is stretched by r before and shrunk by 1/r
            // after, so angles do not skew on a non-square frame. W = 1920, H = 1080 and
            // aspectFactor 1 give r of about 1.78; r = 1 skips both steps.
            const float r = aspectFactor * float(W) / float(H);
            if (r != 1.0f) append(m, scale(r, 1.0f));
            if (rotated) append(m, rotation(rotate));
            if (sheared) append(m, shear(shearX, shearY));
            if (r != 1.0f) append(m, scale(1.0f / r, 1.0f));
        }
        // Inverse factors, again because m maps output to source: scaleX 2 samples at half the
        // distance from the centre, so the picture becomes twice as wide.
        if (scaled) append(m, scale(1.0f / scaleX, 1.0f / scaleY));
        append(m, translate(0.5f, 0.5f));
    }
    // The anchor, a fraction of the frame, becomes a fraction of the image: anchor 0.1 with bw = W
    // shifts by 0.1.
    if (anchor[0] != 0.0 || anchor[1] != 0.0)
        append(m, translate(float(anchor[0] * bw / W), float(anchor[1] * bh / H)));

    const bool wide = image->bytesPerChannel == 2;
    if (image->channels == 4)
        wide ? resample<uint16_t, 4>(*source, *image, m) : resample<uint8_t, 4>(*source, *image, m);
    else
        wide ? resample<uint16_t, 1>(*source, *image, m) : resample<uint8_t, 1>(*source, *image, m);
}

// A null request does nothing; intParam0 becomes quality, floatParam2 the aspect factor, and the
// flag derived from intParam1 is not used by apply.
void DvePlacement::render(fx::PixelBuffer* image, const fx::Rect& rect,
                          const fx::Plugin::RenderInfo* request) {
    if (!request) return;
    quality = request->intParam0;
    apply(image, rect, request->floatParam2, request->intParam1 == 0);
}

// The image's own bounds serve as the frame.
void DvePlacement::render(fx::PixelBuffer* image, const fx::Plugin::RenderInfo* request) {
    if (!image) return;
    render(image, image->bounds, request);
}
