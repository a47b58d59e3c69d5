#pragma once

// A mask type for tests (no real type exists): full coverage over a rectangle of the picture,
// given in fractions of its size. Whether it applies invert and opacity itself is up to the test.

#include <QDomElement>
#include <algorithm>

#include "pellux/mask.h"

class TestMask : public Mask {
public:
    TestMask(double left, double top, double right, double bottom)
        : l(left), t(top), r(right), b(bottom) {}

    QString typeName() const override { return QStringLiteral("test"); }
    void save(QDomElement& e) const override { e.setAttribute("left", l); }
    bool load(const QDomElement&) override { return true; }
    fx::Rect boundingRect(const QSize& size) const override {
        return fx::Rect{int(t * size.height()), int(l * size.width()), int(b * size.height()),
                        int(r * size.width())};
    }
    int inputSource() const override { return input; }
    bool handlesInvert() const override { return ownInvert; }
    bool handlesOpacity() const override { return ownOpacity; }
    void rasterize(const fx::PixelBuffer&, fx::PixelBuffer& mask, const fx::Rect&,
                   Effect::RenderInfo&) override {
        ++rasterized;
        const fx::Rect area = boundingRect(QSize(mask.width, mask.height));
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) {
                const bool in = area.contains(fx::Point{x, y});
                const int full = mask.bytesPerChannel == 1 ? 255 : 0x8000;
                const int v = in ? full : 0;
                if (mask.bytesPerChannel == 1)
                    mask.scanLine(y)[x] = uint8_t(v);
                else
                    reinterpret_cast<uint16_t*>(mask.scanLine(y))[x] = uint16_t(v);
            }
    }

    double l, t, r, b;
    int input = SourceImage;
    bool ownInvert = true;
    bool ownOpacity = true;
    int rasterized = 0;
};
