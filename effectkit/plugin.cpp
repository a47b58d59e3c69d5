/*
 * Sets up the effect instance header and reads its parameter records as typed values. init and
 * initCopy leave no records attached; setParams must follow before any value reader is used. The
 * readers take the union member for the asked type without checking the record's type, so each
 * index must name a record of that type. The colour readers clamp to 0..1 and scale to 8-bit or
 * 16-bit blue, green, red, alpha.
 */
#include "effectkit/plugin.h"

#include "fx/numeric.h"

namespace fx {

Plugin* Plugin::init(const PluginDescriptor* d) {
    descriptor = d;
    params = nullptr;
    paramCount = 0;
    inputCount = 0;
    flags = PluginFresh;
    return this;
}

// The copy keeps the descriptor and flags but shares no records: it has none until setParams gives
// it its own.
Plugin* Plugin::initCopy(const Plugin& source) {
    descriptor = source.descriptor;
    flags = source.flags;
    params = nullptr;
    paramCount = 0;
    inputCount = 0;
    return this;
}

void Plugin::setParams(ParamRecord* records, int count) {
    params = records;
    paramCount = count;
    inputCount = 0;
    // Each record's index becomes its position; inputCount is counted afresh from the records
    // passed.
    for (int i = 0; i < count; ++i) {
        records[i].index = i;
        if (records[i].type == ParamInput) ++inputCount;
    }
}

void Plugin::pointValue(int i, double& x, double& y) const {
    x = params[i].v.point.value[0];
    y = params[i].v.point.value[1];
}

void Plugin::pointValueF(int i, float& x, float& y) const {
    x = float(params[i].v.point.value[0]);
    y = float(params[i].v.point.value[1]);
}

void Plugin::colorValue(int i, double& r, double& g, double& b) const {
    r = params[i].v.color.value[0];
    g = params[i].v.color.value[1];
    b = params[i].v.color.value[2];
}

void Plugin::colorValueF(int i, float& r, float& g, float& b) const {
    r = float(params[i].v.color.value[0]);
    g = float(params[i].v.color.value[1]);
    b = float(params[i].v.color.value[2]);
}

Point Plugin::pointToPixel(int i, int width, int height) const {
    // Centre-relative values shift by 0.5 into 0..1 of the size: x = 0.1 at width 200 gives 0.6 x
    // 200 = 120.
    const double x = (params[i].v.point.value[0] + 0.5) * width;
    const double y = (params[i].v.point.value[1] + 0.5) * height;
    return Point{truncToInt(x), truncToInt(y)};
}

// Colours outside 0..1 (from a hand-edited preset, say) are clamped rather than wrapped.
void Plugin::colorPixel8(int i, uint8_t out[4]) const {
    float r, g, b;
    colorValueF(i, r, g, b);
    r = float(clampUnit(r)), g = float(clampUnit(g)), b = float(clampUnit(b));
    // Scaling truncates: 0.5 gives 127, 1.0 gives 255.
    out[0] = uint8_t(int(b * 255.0f));
    out[1] = uint8_t(int(g * 255.0f));
    out[2] = uint8_t(int(r * 255.0f));
    out[3] = 255;
}

void Plugin::colorPixel16(int i, Pixel16& out) const {
    float r, g, b;
    colorValueF(i, r, g, b);
    r = float(clampUnit(r)), g = float(clampUnit(g)), b = float(clampUnit(b));
    // Full scale is 0x8000, so 1.0 gives 32768, which still fits in 16 bits.
    out.blue = uint16_t(int(b * 32768.0f));
    out.green = uint16_t(int(g * 32768.0f));
    out.red = uint16_t(int(r * 32768.0f));
    out.alpha = 0x8000;
}

PixelBufferPtr Plugin::inputImage(int i) const {
    return PixelBufferPtr(params[i].v.input.image);
}

int Plugin::firstInputIndex() const {
    for (int i = 0; i < paramCount; ++i)
        if (params[i].type == ParamInput) return i;
    return -1;
}

float Plugin::RenderInfo::scaleY(double v) const {
    // Thousandths of the picture height: v = 10 at fullHeight 1080 gives 10.8 pixels.
    return float(static_cast<long double>(fullHeight) * (static_cast<long double>(v) / 1000.0L));
}

float Plugin::RenderInfo::scaleX(double v) const {
    // Same as scaleY, times proxyScaleX / proxyScaleY.
    return float(static_cast<long double>(fullHeight) * (static_cast<long double>(v) / 1000.0L) *
                 static_cast<long double>(proxyScaleX) / static_cast<long double>(proxyScaleY));
}

}  // namespace fx
