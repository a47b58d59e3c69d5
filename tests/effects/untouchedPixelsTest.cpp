// The exposure effects that work in linear light leave every pixel that their zone, grad or spot
// gives no weight exactly as it was, at 8 and 16 bits, on a photograph: the trip to linear light
// and back is no excuse for a changed level.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "effectkit/luma.h"
#include "effectkit/srgbConverter.h"
#include "effects/modules.h"
#include "effects/toneBands.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/testPaths.h"

using vtest::EffectInstance;
using vtest::sample;

namespace {

// The portrait, reduced to 128 x 128, at 8 bits or rescaled to 16.
fx::PixelBufferPtr portrait(int bytes) {
    const QImage image = QImage(QString(SHARED_DATA_DIR) + "/photos/astronaut.png")
                             .scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {};
    fx::PixelBufferPtr p8 = vtest::makePicture(128, 128, 1, [&](int x, int y, int c) {
        const QRgb p = image.pixel(x, y);
        return c == 0 ? qBlue(p) : c == 1 ? qGreen(p) : c == 2 ? qRed(p) : 255;
    });
    return bytes == 1 ? p8 : vtest::to16(*p8);
}

// Which pixels of the picture the effect gives no weight at all, row by row.
using Untouched = std::function<std::vector<bool>(const fx::PixelBuffer& picture)>;

// The exposure zones weigh a pixel by its linear luminance: zone `zone` at its default place.
Untouched zoneWithoutWeight(int zone) {
    return [zone](const fx::PixelBuffer& picture) {
        ToneBands bands;
        float position[3], range[3];
        for (int b = 0; b < 3; ++b) {
            position[b] = float(ToneBands::defaultPosition(b) / 100.0);
            range[b] = float(ToneBands::defaultRange(b) / 100.0);
        }
        bands.update(position, range);
        const SrgbConverter::Tables t = SrgbConverter().tables();
        const uint16_t* decode = picture.bytesPerChannel == 1 ? t.decode8 : t.decode16;
        std::vector<bool> none;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const int i =
                    lumaOf16(decode[sample(picture, x, y, 2)], decode[sample(picture, x, y, 1)],
                             decode[sample(picture, x, y, 0)]);
                none.push_back(bands.table16(zone).entries[i] == 0);
            }
        return none;
    };
}

// Where the effect's own view of its grad or spot (grey, at the picture's depth, the level the
// render uses) shows 0, or full scale for a spot whose outside is exposed.
Untouched viewShows(const fx::PluginDescriptor& descriptor, int view, bool full,
                    void (*settings)(const EffectInstance&)) {
    return [&descriptor, view, full, settings](const fx::PixelBuffer& picture) {
        EffectInstance e(descriptor);
        settings(e);
        e.set("view", view);
        const fx::PixelBufferPtr shown = vtest::renderWhole(e.get(), picture);
        const int level = full ? (picture.bytesPerChannel == 1 ? 255 : 32768) : 0;
        std::vector<bool> none;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                none.push_back(sample(*shown, x, y, 1) == level);
        return none;
    };
}

struct UntouchedCase {
    const char* name;
    const fx::PluginDescriptor* descriptor;
    void (*settings)(const EffectInstance&);
    std::function<Untouched()> untouched;
};

void holdHighlights(const EffectInstance& e) {
    e.set("hGang", 1);
    e.set("hRed", -1);
}
void liftShadows(const EffectInstance& e) {
    e.set("sGang", 1);
    e.set("sRed", 1.5);
}
void morePrinterPointsInTheHighlights(const EffectInstance& e) {
    e.set("hGang", 1);
    e.set("hRed", 40);
}
void ndGrad(const EffectInstance& e) {
    e.set("exposure", 3);
    e.set("grad_size", 40);  // the lower part of the picture lies beyond the grad
}
void burnTheEdges(const EffectInstance& e) {
    e.set("edges", -2);
    e.set("center", 0);
}
void brightenTheCentre(const EffectInstance& e) {
    e.set("edges", 0);
    e.set("center", 1.5);
    e.set("sFalloffRadius", 20);
}

const UntouchedCase kCases[] = {
    {"FStopHoldTheHighlights", &fStopDescriptor, holdHighlights,
     [] { return zoneWithoutWeight(2); }},
    {"FStopLiftTheShadows", &fStopDescriptor, liftShadows, [] { return zoneWithoutWeight(0); }},
    {"PrinterPointsInTheHighlights", &printerPointsDescriptor, morePrinterPointsInTheHighlights,
     [] { return zoneWithoutWeight(2); }},
    {"NDGradAboveItsGrad", &ndGradDescriptor, ndGrad,
     [] { return viewShows(ndGradDescriptor, 1, false, ndGrad); }},
    {"RadialExposureInsideTheSpot", &radialExposureDescriptor, burnTheEdges,
     [] { return viewShows(radialExposureDescriptor, 1, true, burnTheEdges); }},
    {"RadialExposureOutsideTheSpot", &radialExposureDescriptor, brightenTheCentre,
     [] { return viewShows(radialExposureDescriptor, 1, false, brightenTheCentre); }},
};

class UntouchedPixels : public testing::TestWithParam<UntouchedCase> {};

TEST_P(UntouchedPixels, StayExactlyAsTheyWereAtBothDepths) {
    const UntouchedCase& c = GetParam();
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bytes << " bits");
        const fx::PixelBufferPtr picture = portrait(bytes);
        ASSERT_TRUE(picture) << "the portrait of " << SHARED_DATA_DIR << "/photos";
        EffectInstance e(*c.descriptor);
        c.settings(e);
        const fx::PixelBufferPtr out = vtest::renderWhole(e.get(), *picture);
        const std::vector<bool> untouched = c.untouched()(*picture);
        int checked = 0, changed = 0, moved = 0;
        std::string first;
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x) {
                bool same = true;
                for (int ch = 0; ch < 4; ++ch)
                    same = same && sample(*out, x, y, ch) == sample(*picture, x, y, ch);
                if (!untouched[size_t(y) * size_t(picture->width) + size_t(x)]) {
                    moved += !same;
                    continue;
                }
                ++checked;
                if (!same && changed++ == 0) {
                    std::ostringstream s;
                    s << "(" << x << ", " << y << "): red " << sample(*picture, x, y, 2) << " -> "
                      << sample(*out, x, y, 2);
                    first = s.str();
                }
            }
        // Both kinds of pixel are there: the case shows something.
        EXPECT_GT(checked, 500);
        EXPECT_GT(moved, 500);
        EXPECT_EQ(changed, 0) << "of " << checked << " pixels without weight; first " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Exposure, UntouchedPixels, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<UntouchedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
