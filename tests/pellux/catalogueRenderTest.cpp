// Every preset of every filter in the catalogue that ships (data/filters.xml and the preset
// catalogues of data/presets/, read as a filter run reads them), chosen as the user chooses it
// and rendered through the model over a small picture with a layer mask, at 8 and 16 bits: the
// final render's bands (with the effect's margins) give the whole render, so does a filter
// rectangle smaller than the picture, the mask is kept and nothing outside the rectangle changes.
// A filter joins by being in the catalogue; each case is named by its filter and preset.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSet>
#include <memory>
#include <string>
#include <vector>

#include "tests/pellux/shippedModel.h"
#include "tests/support/effectHarness.h"
#include "tests/support/modelHarness.h"
#include "tests/support/pictures.h"

using vtest::firstDifference;
using vtest::maxDifference;

namespace {

// One preset, found again by its filter's name and its place in the filter's list (names may
// repeat within a filter).
struct PresetCase {
    QString filter;
    int index;
    std::string name;  // "<filter>__<preset>", letters, digits and underscores
};

void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<PresetCase> shippedPresets() {
    const ShippedModel model;
    std::vector<PresetCase> all;
    QSet<QString> names;
    for (const FilterPtr& f : model.filters->filters()) {
        for (int i = 0; i < f->presets().size(); ++i) {
            std::string name =
                caseIdentifier(f->name()) + "__" + caseIdentifier(f->presets()[i]->name());
            // Names that differ only in punctuation, or repeat, keep their place to stay apart.
            if (names.contains(QString::fromStdString(name)))
                name.append("_").append(std::to_string(i));
            names.insert(QString::fromStdString(name));
            all.push_back({f->name(), i, name});
        }
    }
    return all;
}

constexpr int kWidth = 40, kHeight = 30;
const int kBandHeights[] = {7, 13};
// Away from every edge, so that its bands read margins from outside it.
const fx::Rect kFilterRect{6, 5, 25, 33};

class ShippedPreset : public ShippedSuite<PresetCase> {
protected:
    static void SetUpTestSuite() { makeShared("catalogue_tests"); }
    static void TearDownTestSuite() { dropShared(); }
};

TEST_P(ShippedPreset, RendersAlikeWholeInBandsAndInARectangle) {
    const PresetCase& c = GetParam();
    const FilterPtr filter = model->filters->filter(c.filter);
    ASSERT_TRUE(filter);
    ASSERT_LT(c.index, filter->presets().size());
    const QList<PresetPtr>& presets = filter->presets();
    const PresetPtr preset = presets[c.index];

    // Chosen on a layer without this filter: a new effect with the preset applied.
    const EffectRef chosen = model->effects->createEffect(preset);
    ASSERT_TRUE(chosen.effect);
    EXPECT_EQ(chosen.filter, filter);
    // Chosen on a layer that shows another preset of the filter: applied to that effect.
    EffectPtr switched;
    if (presets.size() > 1) {
        switched = model->effects->createEffect(presets[(c.index + 1) % presets.size()]).effect;
        ASSERT_TRUE(switched);
        switched->applyPreset(preset);
    }

    const vtest::Alpha rule = vtest::alphaRule(filter->effectId().toUtf8().constData());
    vtest::EffectRenderer renderer(chosen.effect);
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << 8 * bytes << " bits");
        const fx::PixelBufferPtr picture =
            vtest::withLayerMask(*vtest::makeScene(kWidth, kHeight, bytes, 7), rule);
        const fx::PixelBufferPtr whole = vtest::renderWhole(renderer, *picture);
        EXPECT_EQ(vtest::faultOf(*picture, *whole, picture->bounds, rule), "");

        for (int band : kBandHeights) {
            const fx::PixelBufferPtr banded = vtest::renderBanded(renderer, *picture, band);
            EXPECT_EQ(maxDifference(*whole, *banded), 0)
                << "bands of " << band << ": " << firstDifference(*whole, *banded);
        }
        const fx::PixelBufferPtr inRect =
            vtest::renderBanded(renderer, *picture, kBandHeights[0], kFilterRect);
        EXPECT_EQ(maxDifference(*whole, *inRect, kFilterRect), 0)
            << "a filter rectangle in bands: " << firstDifference(*whole, *inRect, kFilterRect);
        // The request's rectangle alone of the whole buffer: nothing else is written.
        const fx::PixelBufferPtr part = vtest::renderPart(renderer, *picture, kFilterRect);
        EXPECT_EQ(vtest::faultOf(*picture, *part, kFilterRect, rule), "") << "a part alone";

        if (switched) {
            vtest::EffectRenderer afterOther(switched);
            const fx::PixelBufferPtr again = vtest::renderWhole(afterOther, *picture);
            EXPECT_EQ(maxDifference(*whole, *again), 0)
                << "chosen after another preset: " << firstDifference(*whole, *again);
        }
    }
}

// A catalogue that could not be read would leave the cases above with nothing to check.
TEST(ShippedCatalogue, HasPresetsToRender) {
    EXPECT_FALSE(shippedPresets().empty());
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPreset, testing::ValuesIn(shippedPresets()),
                         [](const testing::TestParamInfo<PresetCase>& info) {
                             return info.param.name;
                         });

}  // namespace
