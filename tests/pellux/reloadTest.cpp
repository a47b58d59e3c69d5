// Reloading settings gives back what was saved. While an effect is read, every notifying
// parameter's handler runs, and the gel engine's preset list then fills in the colour: the
// values the text names must win over it, whether the text is an effect's element, preset XML
// as the host records it, or a document saved and read again; and so must the values of a
// preset applied.

#include <gtest/gtest.h>

#include <QColor>
#include <QDomDocument>
#include <QFile>
#include <string>
#include <utility>
#include <vector>

#include "pellux/composition.h"
#include "pellux/filter.h"
#include "pellux/layer.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/presetDocument.h"
#include "tests/effectkit/gelProbe.h"
#include "tests/pellux/modelFixture.h"

namespace {

const fx::PluginRegistry& gelRegistry() {
    static const fx::PluginRegistry registry = [] {
        fx::PluginRegistry r;
        r.registerPlugin("Gels", &vtest::GelProbe::descriptor());
        return r;
    }();
    return registry;
}

const char* const kGelCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Test Gels" category="Tests" effect="Gels">
  <preset name="Slate Blue">
   <parameter id="Gels.color">#336699</parameter>
  </preset>
 </filter>
</filters>
)";

// The engine's default colour, and the second row of the probe's table.
const std::string kDefaultColour = "#fecb79";
const std::string kDeepRed = QColor::fromRgbF(0.9f, 0.1f, 0.05f).name().toStdString();

std::string colourOf(const Effect& effect) {
    return effect.parameter("Gels.color")->value().value<QColor>().name().toStdString();
}

using Values = std::vector<std::pair<QString, QString>>;

// Preset XML of a two-layer document whose top layer holds the gel filter with these values.
QByteArray gelDocument(const Values& values) {
    QByteArray xml =
        "<!DOCTYPE preset>\n<preset>\n <layer name=\"Original\"/>\n <layer name=\"Current\">\n"
        "  <effect filter=\"Test Gels\">\n";
    for (const auto& [id, value] : values)
        xml += "   <parameter id=\"" + id.toUtf8() + "\">" + value.toUtf8() + "</parameter>\n";
    return xml + "  </effect>\n </layer>\n</preset>\n";
}

struct ReloadCase {
    const char* what;
    Values named;
    std::string colour;  // what the colour must read after the load
    bool colourEnabled;
};

const ReloadCase kReloadCases[] = {
    {"a custom colour is kept",
     {{"Gels.presets", "Custom"}, {"Gels.color", "#336699"}},
     "#336699",
     true},
    {"a custom colour named before the list is kept",
     {{"Gels.color", "#336699"}, {"Gels.presets", "Custom"}},
     "#336699",
     true},
    {"a row without a colour fills it in", {{"Gels.presets", "02 Deep Red"}}, kDeepRed, false},
    {"a colour named beside a row wins",
     {{"Gels.presets", "01 Half Blue"}, {"Gels.color", "#336699"}},
     "#336699",
     false},
    {"custom without a colour is the default", {{"Gels.presets", "Custom"}}, kDefaultColour, true},
    {"nothing named is the default", {}, kDefaultColour, true},
};

class ReloadTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        effects = std::make_unique<EffectMgr>(gelRegistry());
        writeFactory(kGelCatalogue);
        startCatalogue();
    }

    static Effect* topEffect(const Composition& c) {
        Layer* top = c.lastLayer();
        return top ? top->effect().get() : nullptr;
    }
    static void expectColour(Effect* effect, const ReloadCase& c) {
        ASSERT_TRUE(effect) << c.what;
        EXPECT_EQ(colourOf(*effect), c.colour) << c.what;
        EXPECT_EQ(effect->parameter("Gels.color")->isEnabled(), c.colourEnabled) << c.what;
    }
};

TEST_F(ReloadTest, AnEffectsElementKeepsTheValuesItNames) {
    for (const ReloadCase& c : kReloadCases) {
        QDomDocument document;
        ASSERT_TRUE(PresetDocument::parse(gelDocument(c.named), document));
        const QDomElement element = document.documentElement()
                                        .firstChildElement("layer")
                                        .nextSiblingElement("layer")
                                        .firstChildElement("effect");
        const EffectPtr effect = effects->createEffect("Gels");
        ASSERT_TRUE(effect->load(element));
        expectColour(effect.get(), c);
    }
}

TEST_F(ReloadTest, PresetXmlAsTheHostRecordsItKeepsTheValuesItNames) {
    for (const ReloadCase& c : kReloadCases) {
        Composition composition;
        ASSERT_TRUE(PresetDocument::read(gelDocument(c.named), composition)) << c.what;
        expectColour(topEffect(composition), c);
    }
}

TEST_F(ReloadTest, ASavedDocumentComesBackAsItWas) {
    Composition saved;
    auto* current = new Layer("Current");
    current->setPreset(filters->filter("Test Gels")->presets().first());
    saved.addLayers({new Layer("Original"), current});
    Effect& effect = *current->effect();
    ASSERT_EQ(colourOf(effect), "#336699");
    effect.setValue("Gels.opacity", 40);

    const QString path = appDir.filePath("slate.preset");
    QString error;
    ASSERT_TRUE(PresetDocument::saveFile(path, saved, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(PresetDocument::parse(file, document));
    Composition loaded;
    ASSERT_TRUE(loaded.load(document.documentElement()));
    ASSERT_TRUE(topEffect(loaded));
    // Every value, the colour among them, reads as it was saved.
    EXPECT_EQ(PresetDocument::toXml(loaded).toStdString(),
              PresetDocument::toXml(saved).toStdString());
    EXPECT_EQ(colourOf(*topEffect(loaded)), "#336699");
}

TEST_F(ReloadTest, APresetAppliedKeepsTheValuesItNames) {
    for (const ReloadCase& c : kReloadCases) {
        if (c.named.empty()) continue;  // an empty preset resets: covered with the model
        PresetPtr preset(new Preset("Look", "Gels", "Test Gels"));
        for (const auto& [id, value] : c.named) preset->setValue(id, value);
        // From a row, so that a preset naming "Custom" or another row changes the list.
        const EffectPtr effect = effects->createEffect("Gels");
        effect->setValue("Gels.presets", "01 Half Blue");
        effect->applyPreset(preset);
        expectColour(effect.get(), c);
    }
}

TEST_F(ReloadTest, ChoosingARowStillFillsTheColour) {
    const EffectPtr effect = effects->createEffect("Gels");
    const Parameter* colour = effect->parameter("Gels.color");
    effect->setValue("Gels.color", QColor("#336699"));
    effect->setValue("Gels.presets", "02 Deep Red");
    EXPECT_EQ(colourOf(*effect), kDeepRed);
    EXPECT_FALSE(colour->isEnabled());
    effect->setValue("Gels.color", QColor("#336699"));
    effect->setValue("Gels.presets", "Custom");
    EXPECT_EQ(colourOf(*effect), kDefaultColour);
    EXPECT_TRUE(colour->isEnabled());
}

}  // namespace
