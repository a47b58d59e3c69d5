#pragma once

#include <cstdint>

#include "fx/zTransform.h"

// The paint source of the coverage renderer: whether it paints one solid colour, that colour in
// 8-bit and 16-bit form, and runs of pixels filled with it.
class ZStencil {
public:
    ZStencil() = default;
    virtual ~ZStencil() = default;

    virtual ZStencil* clone() const = 0;
    virtual bool reservedQuery() const { return true; }
    virtual void boundsChanged() {}
    virtual void seek(int x, int y) = 0;
    // Blue, green, red, alpha.
    virtual uint8_t* color8(uint8_t out[4]) = 0;
    virtual uint16_t* color16(uint16_t out[4]) = 0;
    virtual void reservedHook() {}
    // The colour into each of n pixels, asking for it once per pixel.
    virtual void fillSpan8(uint32_t* out, int n);
    virtual void fillSpan16(uint16_t (*out)[4], int n);
    virtual bool isSolid() const = 0;

    // Stores the bounds of the painted shape, then tells boundsChanged.
    void setBounds(float minX, float minY, float maxX, float maxY);

    float minX = 1073741824.0f;
    float maxX = -1073741824.0f;
    float minY = 1073741824.0f;
    float maxY = -1073741824.0f;
    ZTransform deviceToPaint;  // pixels back to paint space
    ZTransform paintTransform;

protected:
    ZStencil(const ZStencil&) = default;
    ZStencil& operator=(const ZStencil&) = default;
};

// One solid colour.
class ZColorStencil : public ZStencil {
public:
    ZColorStencil() = default;
    ZColorStencil(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha);

    void setColor(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha);

    // The same colour, with identity transforms and empty bounds.
    ZStencil* clone() const override;
    void seek(int, int) override {}
    uint8_t* color8(uint8_t out[4]) override;
    // Each byte v as trunc(v * 128.5 + 0.5): 0 -> 0, 255 -> 32768.
    uint16_t* color16(uint16_t out[4]) override;
    bool isSolid() const override { return true; }

    uint8_t color[4] = {0, 0, 0, 0};
};
