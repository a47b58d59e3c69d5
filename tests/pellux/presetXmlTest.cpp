/*
 * Checks that PresetDocument writes a composition's layers, flags and effect values as preset XML,
 * and that it reads such text back by appending layers to a composition. The fixture writes the
 * test catalogue and starts it, so filters such as "Probe Filter" can be found by name.
 * buildTwoLayers builds a plain layer and a probe layer holding non-default values of every kind.
 * The tests go from composition to text, DOM or file and back again. They check attributes,
 * parameter texts, the defaults kept for bad input, the nesting-depth limit, and that failed reads
 * or saves leave the target unchanged.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPointF>

#include "pellux/composition.h"
#include "pellux/layer.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/presetDocument.h"
#include "pellux/valueText.h"
#include "pellux/xmlText.h"
#include "tests/pellux/modelFixture.h"

namespace {

using vtest::kTestCatalogue;

class PresetXmlTest : public vtest::ModelTest {
protected:
    // The base set-up must run first, and the catalogue must be written before it is started,
    // because filters->filter lookups in every test need it.
    void SetUp() override {
        ModelTest::SetUp();
        writeFactory(kTestCatalogue);
        startCatalogue();
    }

    // "Original" without effect below "Current", a probe effect with a non-default value of
    // every kind.
    void buildTwoLayers(Composition& c) {
        // "Original" never gets a preset, so it has no effect, and the round trip expects its
        // element to have no child nodes.
        auto* original = new Layer("Original");
        auto* current = new Layer("Current");
        current->setPreset(filters->filter("Probe Filter")->defaultPreset());
        current->setName("Current");  // a name of its own, not the filter's
        Effect& e = *current->effect();
        e.setValue("Probe.view", "Original");
        e.setValue("Probe.margin", 2.5);  // an integer range holding 2.5 reads 3
        e.setValue("Probe.gain", 0.1);
        e.setValue("Probe.stop", true);
        e.setValue("Probe.more", false);
        e.setValue("Probe.tint", QColor(10, 200, 255));
        e.setValue("Probe.center", QPointF(0.25, 1));
        e.setValue("Probe.texture", "/data/images/Textures/paper.png");
        // Three raw bytes for the custom curve value; they are written as a text block, which
        // valueText::parseBlock must decode back to the same three bytes.
        e.setValue("Probe.curve", QByteArray("\x05\x06\x07", 3));
        c.addLayers({original, current});
    }
};

// Returns the text of the first parameter element anywhere in the document whose id matches. A
// missing id gives "<missing>", so a lookup failure shows as a mismatch and cannot pass for the
// empty text expected of Probe.input.
QString parameterText(const QDomDocument& doc, const QString& id) {
    const QDomNodeList list = doc.elementsByTagName("parameter");
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).toElement().attribute("id") == id) return list.at(i).toElement().text();
    return "<missing>";
}

TEST_F(PresetXmlTest, TwoLayersRoundTripWithEveryKindOfValue) {
    Composition c;
    buildTwoLayers(c);
    const QByteArray text = PresetDocument::toXml(c);
    // The writer emits a doctype but no XML declaration, and it indents children by one space.
    EXPECT_TRUE(text.startsWith("<!DOCTYPE preset>\n<preset>\n <layer ")) << text.constData();
    EXPECT_FALSE(text.contains("<?xml"));

    QDomDocument doc;
    ASSERT_TRUE(PresetDocument::parse(text, doc));
    const QDomElement first = doc.documentElement().firstChildElement("layer");
    EXPECT_EQ(first.attribute("name"), "Original");
    EXPECT_EQ(first.attribute("filterEnabled"), "1");
    EXPECT_EQ(first.attribute("maskEnabled"), "1");
    // A layer without an effect is written as an empty element that carries only its attributes.
    EXPECT_FALSE(first.hasChildNodes());
    const QDomElement effect = first.nextSiblingElement("layer").firstChildElement("effect");
    EXPECT_EQ(effect.attribute("filter"), "Probe Filter");
    // Every parameter with an id is written, default or not, in the effect's order.
    EXPECT_EQ(effect.elementsByTagName("parameter").size(), 11);
    // Ten ids are compared as plain text here; Probe.curve, the eleventh, holds bytes and is
    // decoded and checked separately below. The tint text is the colour in hex: 10, 200, 255 give
    // 0a, c8, ff.
    const struct {
        const char* id;
        const char* text;
    } expected[] = {
        {"Probe.input", ""},
        {"Probe.view", "Original"},
        {"Probe.margin", "3"},
        {"Probe.gain", "0.1"},
        {"Probe.echo", "0.05"},  // set by the module: half the gain
        {"Probe.stop", "true"},
        {"Probe.more", "false"},
        {"Probe.tint", "#0ac8ff"},
        {"Probe.center", "(0.25,1)"},
        {"Probe.texture", "/data/images/Textures/paper.png"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(parameterText(doc, e.id).toStdString(), e.text) << e.id;
    QByteArray block;
    // The curve's text encoding is not fixed by this test, only that it decodes back to the
    // original bytes.
    ASSERT_TRUE(valueText::parseBlock(parameterText(doc, "Probe.curve"), block));
    EXPECT_EQ(block, QByteArray("\x05\x06\x07", 3));

    // Read into a fresh composition: the same layers, values and text.
    Composition back;
    ASSERT_TRUE(PresetDocument::read(text, back));
    ASSERT_EQ(back.layers().size(), 2);
    EXPECT_EQ(back.layers()[0]->name(), "Original");
    // The first read layer has no effect, just as "Original" had none when written.
    EXPECT_FALSE(back.layers()[0]->effect());
    Layer* current = back.layers()[1];
    EXPECT_EQ(current->name(), "Current");  // the stored name wins over the filter's
    EXPECT_EQ(current->filter(), filters->filter("Probe Filter"));
    const Effect& from = *c.lastLayer()->effect();
    const Effect& to = *current->effect();
    // The read effect is a new object, not the one the written composition holds.
    EXPECT_NE(&from, &to);
    // Parameters are paired by index, so this relies on both effects listing them in the same
    // order.
    for (int i = 0; i < from.parameterCount(); ++i)
        EXPECT_TRUE(valueText::same(from.parameter(i)->value(), to.parameter(i)->value()))
            << from.parameter(i)->id().toStdString();
    // Writing the read composition again yields byte-identical text, so for this input reading and
    // writing are exact inverses.
    EXPECT_EQ(PresetDocument::toXml(back), text);
    // After a read, the last read layer becomes active and is the only viewed layer.
    EXPECT_EQ(back.activeLayer(), current);
    EXPECT_EQ(back.viewedLayers(), QList<Layer*>{current});
}

TEST_F(PresetXmlTest, LoadAppendsAfterTheLayersPresent) {
    Composition c;
    auto* existing = new Layer("Existing");
    c.insertLayer(existing);
    // Reading appends: A and B go after Existing, which keeps its place at the front.
    ASSERT_TRUE(PresetDocument::read("<preset><layer name=\"A\"/><layer name=\"B\"/></preset>", c));
    ASSERT_EQ(c.layers().size(), 3);
    EXPECT_EQ(c.layers()[0], existing);
    EXPECT_EQ(c.lastLayer()->name(), "B");
    EXPECT_EQ(c.activeLayer(), c.lastLayer());
    EXPECT_EQ(c.viewedLayers(), QList<Layer*>{c.lastLayer()});
}

// Compositions read from text, and what each layer becomes.
// A preset whose one layer "A" is followed by tags nested `depth` deep (the preset element
// itself one more).
QByteArray nestedPreset(int depth) {
    // For example, depth 2 gives <preset><layer name="A"/><x><x></x></x></preset>, whose deepest
    // element lies three levels down.
    return "<preset><layer name=\"A\"/>" + QByteArray("<x>").repeated(depth) +
           QByteArray("</x>").repeated(depth) + "</preset>";
}

TEST_F(PresetXmlTest, WhatATextBecomes) {
    // The DOM parser's time grows with the square of the depth: deep text is refused first.
    const QByteArray deepest = nestedPreset(xmlText::kMaxDepth - 1);
    const QByteArray tooDeep = nestedPreset(xmlText::kMaxDepth);
    const QByteArray farTooDeep = nestedPreset(5000);
    const struct {
        const char* what;
        const char* text;
        bool reads;
        // check is called only for cases that read, so it is nullptr in every failing case.
        std::function<void(const Composition&)> check;
    } cases[] = {
        {"not XML", "<preset><layer>", false, nullptr},
        {"another root", "<filters><layer name=\"A\"/></filters>", false, nullptr},
        {"empty text", "", false, nullptr},
        {"nested as deep as any text may be", deepest.constData(), true,
         [](const Composition& c) { EXPECT_EQ(c.firstLayer()->name(), "A"); }},
        {"nested one level deeper", tooDeep.constData(), false, nullptr},
        {"nested 5000 deep", farTooDeep.constData(), false, nullptr},
        {"no layers", "<preset/>", true,
         [](const Composition& c) { EXPECT_TRUE(c.layers().isEmpty()); }},
        {"layer without attributes", "<preset><layer/></preset>", true,
         [](const Composition& c) {
             // With no attributes, the name is empty and both flags default to on.
             const Layer* l = c.firstLayer();
             EXPECT_EQ(l->name(), "");
             EXPECT_TRUE(l->isFilterEnabled());
             EXPECT_TRUE(l->isMaskEnabled());
             EXPECT_FALSE(l->effect());
         }},
        {"disabled flags", "<preset><layer filterEnabled=\"0\" maskEnabled=\"yes\"/></preset>",
         true,
         [](const Composition& c) {
             EXPECT_FALSE(c.firstLayer()->isFilterEnabled());
             EXPECT_FALSE(c.firstLayer()->isMaskEnabled());  // only "1" is on
         }},
        {"unknown filter",
         "<preset><layer name=\"L\"><effect filter=\"Nope\"><parameter id=\"Probe.gain\">5"
         "</parameter></effect></layer></preset>",
         true,
         [](const Composition& c) {
             // An unknown filter drops the effect and its parameters, but the layer itself and its
             // name are kept.
             EXPECT_FALSE(c.firstLayer()->effect());
             EXPECT_FALSE(c.firstLayer()->filter());
             EXPECT_EQ(c.firstLayer()->name(), "L");
         }},
        {"masks are dropped: no mask type exists",
         "<preset><layer name=\"L\"><mask type=\"test\"/><mask/></layer></preset>", true,
         [](const Composition& c) { EXPECT_TRUE(c.firstLayer()->masks().isEmpty()); }},
        {"unknown ids and garbage values keep the defaults",
         "<preset><layer name=\"L\"><effect filter=\"Probe Filter\">"
         "<parameter id=\"Probe.nothing\">1</parameter><parameter>2</parameter>"
         "<parameter id=\"Probe.gain\">lots</parameter>"
         "<parameter id=\"Probe.margin\">nan</parameter>"
         "<parameter id=\"Probe.stop\">maybe</parameter>"
         "<parameter id=\"Probe.view\">Sideways</parameter>"
         "<parameter id=\"Probe.tint\">#zzzzzz</parameter>"
         "<parameter id=\"Probe.center\">(1,2,3)</parameter>"
         "<parameter id=\"Probe.curve\">!!not base64!!</parameter>"
         "<parameter id=\"ChromaticAberration.redAmount\">50</parameter>"
         "</effect></layer></preset>",
         true,
         [](const Composition& c) {
             // The loop starts at index 1, so the first parameter is not checked. The ids that are
             // unknown, missing or belong to another effect's parameter must change nothing.
             const Effect& e = *c.firstLayer()->effect();
             for (int i = 1; i < e.parameterCount(); ++i) {
                 const Parameter* p = e.parameter(i);
                 // A group's open state has no default to compare with.
                 if (p->type() != fx::ParamGroup) {
                     EXPECT_TRUE(p->isDefault()) << p->id().toStdString();
                 }
             }
         }},
        {"values out of range are clamped, list items by text",
         "<preset><layer><effect filter=\"Probe Filter\">"
         "<parameter id=\"Probe.gain\">150</parameter>"
         "<parameter id=\"Probe.margin\">-4</parameter>"
         "<parameter id=\"Probe.view\">Original</parameter>"
         "<parameter id=\"Probe.center\">(0.5,-0.5)</parameter>"
         "</effect></layer></preset>",
         true,
         [](const Composition& c) {
             const Effect& e = *c.firstLayer()->effect();
             // Gain 150 is clamped to its maximum of 100, and margin -4 is clamped to its minimum
             // of 0. The point (0.5, -0.5) is expected to come through unchanged.
             EXPECT_EQ(e.parameter("Probe.gain")->value(), 100.0);
             EXPECT_EQ(e.parameter("Probe.margin")->value(), 0);
             EXPECT_EQ(e.parameter("Probe.view")->value(), "Original");
             EXPECT_EQ(e.parameter("Probe.center")->value(), QPointF(0.5, -0.5));
         }},
        {"a second effect element is ignored",
         "<preset><layer><effect filter=\"Chromatic Aberration\"/>"
         "<effect filter=\"Probe Filter\"/></layer></preset>",
         true,
         [](const Composition& c) {
             // Only the first effect element is used, so the layer gets the chromatic aberration
             // effect and the probe is ignored.
             EXPECT_EQ(c.firstLayer()->effect()->name(), "ChromaticAberration");
         }},
    };
    // Each case reads into a composition that already holds "Kept". A refused text must leave that
    // single layer untouched. An accepted one must keep it first, and then the check runs on a
    // fresh composition, where firstLayer is the read layer.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Composition c;
        auto* kept = new Layer("Kept");
        c.insertLayer(kept);
        const bool reads = PresetDocument::read(k.text, c);
        EXPECT_EQ(reads, k.reads);
        if (!reads) {
            EXPECT_EQ(c.layers(), QList<Layer*>{kept});  // nothing changed
            continue;
        }
        EXPECT_EQ(c.firstLayer(), kept);
        Composition loaded;
        // The result was already checked above, so it is not tested again here.
        PresetDocument::read(k.text, loaded);
        k.check(loaded);
    }
    // ".preset" files are read from a device, with the same limit.
    QBuffer file;
    // The same too-deep text is given through a QIODevice to exercise the device overload of
    // parse, which must apply the same depth limit.
    file.setData(tooDeep);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    EXPECT_FALSE(PresetDocument::parse(file, document));
}

TEST_F(PresetXmlTest, LoadingTellsTheModuleOfItsNotifyingParameters) {
    Composition c;
    // The text sets only Probe.gain, so Probe.echo can take the value 30 only from the module's
    // change notification, which halves gain 60.
    ASSERT_TRUE(PresetDocument::read(
        "<preset><layer><effect filter=\"Probe Filter\"><parameter id=\"Probe.gain\">60"
        "</parameter></effect></layer></preset>",
        c));
    // The probe sets its echo to half the gain when it hears of the gain.
    EXPECT_EQ(c.firstLayer()->effect()->parameter("Probe.echo")->value(), 30.0);
}

TEST_F(PresetXmlTest, AnEffectWithoutFilterIsWrittenWithAnEmptyName) {
    Composition c;
    auto* l = new Layer("Loose");
    // The probe effect is attached with an empty FilterPtr, so the layer has an effect but no
    // filter.
    l->setEffectRef(EffectRef(effects->createEffect("Probe"), FilterPtr()));
    c.insertLayer(l);
    QDomDocument doc = PresetDocument::build(c);
    const QDomElement effect =
        doc.documentElement().firstChildElement("layer").firstChildElement("effect");
    ASSERT_FALSE(effect.isNull());
    EXPECT_TRUE(effect.hasAttribute("filter"));
    EXPECT_EQ(effect.attribute("filter"), "");
    // Read back, a filter that is not in the catalogue leaves the layer without effect.
    Composition back;
    ASSERT_TRUE(PresetDocument::read(doc.toByteArray(), back));
    EXPECT_FALSE(back.firstLayer()->effect());
    // Writing the read composition again produces no effect element at all.
    EXPECT_FALSE(PresetDocument::toXml(back).contains("<effect"));
}

TEST_F(PresetXmlTest, PresetFilesAreWrittenWholeOrNotAtAll) {
    Composition c;
    buildTwoLayers(c);
    const QString path = appDir.path() + "/look.preset";
    QString error;
    ASSERT_TRUE(PresetDocument::saveFile(path, c, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    EXPECT_TRUE(PresetDocument::parse(file, doc));
    file.close();
    // The saved file has exactly as many bytes as toXml produces for the same composition.
    EXPECT_EQ(file.size(), PresetDocument::toXml(c).size());

    // A folder where the file should go: an error, and the folder as it was.
    const QString blocked = appDir.path() + "/blocked.preset";
    // A directory takes the file's path, so saving there must fail and fill in the error text.
    QDir().mkpath(blocked);
    EXPECT_FALSE(PresetDocument::saveFile(blocked, c, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(blocked).isDir());

    QBuffer device;
    device.open(QIODevice::WriteOnly);
    // Writing to any device gives exactly the toXml bytes.
    EXPECT_TRUE(PresetDocument::write(device, c));
    EXPECT_EQ(device.data(), PresetDocument::toXml(c));
}

}  // namespace
