#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>

#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "tests/pellux/modelFixture.h"

// Preset catalogues: series of values, ranges and folders of line-based preset files that
// attach presets to the filters of the catalogue.
// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

class PresetCatalogueTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        writeFactory(vtest::kTestCatalogue);
        QDir().mkpath(presetsDir());
    }
    // The folder that start-up reads, and one of catalogues that tests read themselves.
    QString presetsDir() const { return appDir.path() + "/data/presets"; }
    QString ownDir() const { return appDir.path() + "/catalogues"; }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
    // A catalogue of builders for the probe filter; returns its path.
    QString catalogue(const QByteArray& builders, const QString& name = "test.xml",
                      bool readAtStartUp = false) {
        const QString path = (readAtStartUp ? presetsDir() : ownDir()) + "/" + name;
        write(path, "<presets>\n" + builders + "\n</presets>\n");
        return path;
    }
    // The probe filter's presets added after the two of the factory catalogue.
    QList<PresetPtr> added() const { return filters->filter("Probe Filter")->presets().mid(2); }
    QStringList addedNames() const {
        QStringList out;
        for (const PresetPtr& p : added()) out << p->name();
        return out;
    }
    // Reads one catalogue into a freshly loaded catalogue of filters.
    void load(const QString& path) {
        startCatalogue();
        filters->loadPresets(path);
    }
};

QByteArray rangeBuilder(const QByteArray& rangeAttributes, const char* id = "Probe.gain") {
    return "<presetBuilder filter=\"Probe Filter\"><parameter id=\"" + QByteArray(id) +
           "\"><range " + rangeAttributes + "/></parameter></presetBuilder>";
}

TEST_F(PresetCatalogueTest, RangesMakeEvenlySpacedPresetsWithinTheCap) {
    struct Case {
        const char* attributes;
        const char* id;
        std::vector<double> values;
    };
    const Case cases[] = {
        {R"(start="0" end="1" steps="5")", "Probe.gain", {0, 0.25, 0.5, 0.75, 1}},
        {R"(start="10" end="4" steps="3")", "Probe.gain", {10, 7, 4}},
        {R"(start="3" end="9" steps="0")", "Probe.gain", {3}},
        {R"(start="3" end="9")", "Probe.gain", {3}},
        {R"(start="3" end="9" steps="-2")", "Probe.gain", {3}},
        {R"(start="3" end="9" steps="two")", "Probe.gain", {3}},
        {R"(start="x" end="10" steps="2")", "Probe.gain", {0, 10}},  // no number reads as 0
        {R"(start="1.5e1" end="20" steps="2")", "Probe.gain", {15, 20}},
        {R"(start="inf" end="1" steps="2")", "Probe.gain", {}},
        {R"(start="0" end="nan" steps="2")", "Probe.gain", {}},
        {R"(start="-1e308" end="1e308" steps="2")", "Probe.gain", {}},
        {R"(start="0" end="1" steps="1001")", "Probe.gain", {}},         // over the cap
        {R"(start="0" end="1" steps="99999999999")", "Probe.gain", {}},  // beyond an int
        {R"(start="0" end="1" steps="2")", "Probe.view", {}},            // a list
        {R"(start="0" end="1" steps="2")", "Probe.none", {}},            // no such parameter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        load(catalogue(rangeBuilder(c.attributes, c.id)));
        const QList<PresetPtr> presets = added();
        ASSERT_EQ(size_t(presets.size()), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            const QVariant v = presets[int(i)]->values().value("Probe.gain");
            EXPECT_EQ(v.metaType().id(), QMetaType::Double);
            EXPECT_DOUBLE_EQ(v.toDouble(), c.values[i]);
            EXPECT_EQ(presets[int(i)]->effectId(), "Probe");
            EXPECT_EQ(presets[int(i)]->filterName(), "Probe Filter");
        }
        EXPECT_EQ(filters->changeCount(), 0);  // ranges are no change of the user's
    }
    load(catalogue(rangeBuilder(R"(start="0" end="1" steps="5")")));
    EXPECT_EQ(addedNames(), (QStringList{"Probe Filter (Gain=0)", "Probe Filter (Gain=0.25)",
                                         "Probe Filter (Gain=0.5)", "Probe Filter (Gain=0.75)",
                                         "Probe Filter (Gain=1)"}));
    load(catalogue(rangeBuilder(R"(start="0" end="1" steps="1000")")));
    EXPECT_EQ(added().size(), 1000);
}

TEST_F(PresetCatalogueTest, OneCatalogueAddsNoMoreThanItsCapOfPresets) {
    // A few kilobytes of full ranges would otherwise make millions of presets.
    const int cap = FilterMgr::kMaxCataloguePresets;
    const QByteArray full = rangeBuilder(R"(start="0" end="1" steps="1000")");
    const QByteArray small = rangeBuilder(R"(start="0" end="1" steps="2")");
    load(catalogue(full.repeated(cap / 1000 - 1) +
                   rangeBuilder(R"(start="0" end="1" steps="999")") + small +
                   R"(<presetBuilder filter="Probe Filter"><parameter id="Probe.gain">
        <values><value>5</value><value>6</value></values></parameter></presetBuilder>)"));
    // One place was left: too few for the small range, which adds none, enough for one value.
    EXPECT_EQ(added().size(), cap);
    EXPECT_EQ(added().last()->name(), "5");
    EXPECT_EQ(filters->changeCount(), 1);
    // Every catalogue has a cap of its own.
    filters->loadPresets(catalogue(small, "next.xml"));
    EXPECT_EQ(added().size(), cap + 2);
}

TEST_F(PresetCatalogueTest, ValuesMakeOnePresetEachWithPrefixSuffixCustomAndDefault) {
    load(catalogue(R"(
 <presetBuilder filter="Probe Filter" effect="">
  <parameter id="Probe.margin"><value>4</value></parameter>
  <parameter id="Probe.gain">
   <values custom="0" prefix="Gain " suffix="!">
    <value>Mine</value>
    <value>10</value>
    <value default="1">30</value>
    <value>abc</value>
    <value>60</value>
   </values>
  </parameter>
  <parameter id="Probe.echo"><value>9</value></parameter>
  <parameter id="Probe.echo"><range start="1" end="2" steps="2"/></parameter>
 </presetBuilder>)"));
    // "abc" is no gain: passed over.
    EXPECT_EQ(addedNames(), (QStringList{"Gain Mine!", "Gain 10!", "Gain 30!", "Gain 60!",
                                         "Probe Filter (Echo=1)", "Probe Filter (Echo=2)"}));
    const QList<PresetPtr> p = added();
    // The custom first entry keeps the parameter as it is; fixed values read before are in.
    EXPECT_FALSE(p[0]->values().contains("Probe.gain"));
    EXPECT_EQ(p[0]->values().value("Probe.margin"), "4");
    EXPECT_EQ(p[1]->values().value("Probe.gain"), "10");
    // The fixed echo follows the values in the document: not in their presets ...
    EXPECT_FALSE(p[1]->values().contains("Probe.echo"));
    // ... but in every range preset, where it even replaces the range's own value.
    EXPECT_EQ(p[4]->values().value("Probe.echo"), "9");
    EXPECT_EQ(p[4]->values().value("Probe.margin"), "4");
    // The builder's empty effect attribute does not leave the presets without an effect.
    for (const PresetPtr& preset : p) EXPECT_EQ(preset->effectId(), "Probe");
    EXPECT_EQ(filters->filter("Probe Filter")->defaultPreset(), p[2]);
    EXPECT_EQ(filters->changeCount(), 4);  // one per preset from the list
}

TEST_F(PresetCatalogueTest, CustomOtherThanZeroSetsTheFirstValueToo) {
    load(catalogue(R"(<presetBuilder filter="Probe Filter"><parameter id="Probe.gain">
        <values custom="1"><value>5</value></values></parameter></presetBuilder>)"));
    ASSERT_EQ(added().size(), 1);
    EXPECT_EQ(added()[0]->values().value("Probe.gain"), "5");
}

TEST_F(PresetCatalogueTest, ValuesPresetsApplyToTheFiltersEffect) {
    load(catalogue(R"(<presetBuilder filter="Probe Filter" effect="ChromaticAberration">
        <parameter id="Probe.gain"><values><value>35</value></values></parameter>
        </presetBuilder>)"));
    ASSERT_EQ(added().size(), 1);
    const EffectRef ref = effects->createEffect(added()[0]);
    ASSERT_TRUE(ref.effect);
    EXPECT_EQ(ref.effect->name(), "Probe");
    EXPECT_EQ(ref.effect->parameter(QString("Probe.gain"))->value().toDouble(), 35.0);
}

TEST_F(PresetCatalogueTest, UnusableCataloguesAndBuildersAddNothingAndSayNothing) {
    const QByteArray cases[] = {
        "<presets><presetBuilder filter=",  // not XML
        "<filters><presetBuilder filter=\"Probe Filter\"><parameter id=\"Probe.gain\"><values>"
        "<value>5</value></values></parameter></presetBuilder></filters>",  // another root
        "<presets><presetBuilder filter=\"No Such Filter\"><parameter id=\"Probe.gain\">"
        "<values><value>5</value></values></parameter></presetBuilder></presets>",
        "<presets><presetBuilder filter=\"Probe Filter\"><parameter id=\"Probe.nothing\">"
        "<values><value>5</value></values></parameter></presetBuilder></presets>",
        "<presets><presetBuilder filter=\"Probe Filter\"><parameter id=\"Probe.gain\">"
        "<values><value>much</value></values><value>lots</value></parameter>"
        "</presetBuilder></presets>",
        "",
        // A usable builder, but the text is nested far deeper than any catalogue.
        "<presets><presetBuilder filter=\"Probe Filter\"><parameter id=\"Probe.gain\">"
        "<values><value>5</value></values></parameter></presetBuilder>" +
            QByteArray("<x>").repeated(5000) + QByteArray("</x>").repeated(5000) + "</presets>",
    };
    for (const QByteArray& xml : cases) {
        SCOPED_TRACE(xml.toStdString());
        const QString path = ownDir() + "/bad.xml";
        write(path, xml);
        load(path);
        EXPECT_TRUE(added().isEmpty());
        EXPECT_EQ(filters->changeCount(), 0);
    }
    load(ownDir() + "/missing.xml");
    EXPECT_TRUE(added().isEmpty());
    EXPECT_TRUE(messages->critical.isEmpty());
}

class PresetDirTest : public PresetCatalogueTest {
protected:
    QString folder() const { return ownDir() + "/probe"; }
    void file(const QString& name, const QByteArray& text) { write(folder() + "/" + name, text); }
    PresetPtr presetNamed(const QString& name) const {
        for (const PresetPtr& p : added())
            if (p->name() == name) return p;
        return PresetPtr();
    }
};

TEST_F(PresetDirTest, OnePresetPerMatchingFileInNameOrder) {
    file("b.txt", "gain 10\n");
    file("A.txt", "gain 20\n");
    file("soft.old.txt", "gain 30\n");
    file("c.dat", "gain 40\n");
    file("empty.txt", "");
    QDir().mkpath(folder() + "/sub.txt");  // a folder: passed over
    // The parameter elements of a builder with a folder are not read.
    load(catalogue(R"(<presetBuilder filter="Probe Filter" dir="probe" pattern="*.txt">
        <parameter id="Probe.gain"><values><value>5</value></values></parameter>
        </presetBuilder>)"));
    EXPECT_EQ(addedNames(), (QStringList{"A", "b", "empty", "soft"}));
    EXPECT_TRUE(presetNamed("empty")->values().isEmpty());  // added all the same
    EXPECT_EQ(presetNamed("soft")->values().value("Probe.gain").toDouble(), 30.0);
    EXPECT_EQ(filters->changeCount(), 4);
}

TEST_F(PresetDirTest, FolderIsRelativeToTheCatalogueOrAbsoluteOrTheCataloguesOwn) {
    file("one.txt", "gain 10\n");
    const QByteArray builders[] = {
        R"(<presetBuilder filter="Probe Filter" dir="probe" pattern="one.*"/>)",
        "<presetBuilder filter=\"Probe Filter\" dir=\"" + folder().toUtf8() +
            "\" pattern=\"one.*\"/>",
        R"(<presetBuilder filter="Probe Filter" pattern="one.*"/>)",
    };
    for (const QByteArray& b : builders) {
        SCOPED_TRACE(b.toStdString());
        // The third finds the file beside its catalogue, in the same folder.
        const QString path = b.contains("dir=") ? catalogue(b) : folder() + "/catalogue.xml";
        if (!b.contains("dir=")) write(path, "<presets>" + b + "</presets>");
        load(path);
        EXPECT_EQ(addedNames(), QStringList{"one"});
    }
}

TEST_F(PresetDirTest, LinesGiveValuesByTypeAndOddLinesArePassedOver) {
    file("p.txt",
         "gain 40\n"
         "margin  7\n"         // two blanks: three parts
         "echo\n"              // a key alone
         "tint (2,0,0)\n"      // clamped: full red
         "stop yes\n"          // not "1": false, the default, so not set
         "view 1\n"            // an item index
         "more 0\n"            // a group: no value of its type
         "center (0.5,0.5)\n"  // a point: no value of its type
         "unknown 5\n"         // not a parameter of the effect
         "echo abc\n"          // no number
         "margin 3 \n"         // a blank after the value: three parts
         "echo 12\r\n");       // the line end trimmed
    load(catalogue(R"(<presetBuilder filter="Probe Filter" dir="probe" pattern="*.txt"/>)"));
    const PresetPtr p = presetNamed("p");
    ASSERT_TRUE(p);
    const QMap<QString, QVariant>& v = p->values();
    EXPECT_EQ(v.keys(), (QStringList{"Probe.echo", "Probe.gain", "Probe.tint", "Probe.view"}));
    EXPECT_EQ(v.value("Probe.gain").toDouble(), 40.0);
    EXPECT_EQ(v.value("Probe.echo").toDouble(), 12.0);
    EXPECT_EQ(v.value("Probe.tint").value<QColor>(), QColor::fromRgbF(1, 0, 0));
    EXPECT_EQ(v.value("Probe.view"), "Original");
}

TEST_F(PresetDirTest, ValuesEqualToTheDefaultAndBadIndicesAndColoursAreNotSet) {
    struct Case {
        const char* line;
        bool set;
    };
    const Case cases[] = {
        {"gain 0", false},  // the default
        {"view 0", false},  // the default item
        {"view 2", false},  // outside the list
        {"view -1", false},
        {"view one", false},
        {"tint (0.25,0.5,0.75)", false},  // the default colour
        {"tint (1,0)", false},
        {"tint 1,0,0", false},  // without brackets the first and last digit go
        {"tint ()", false},
        {"tint (", false},
        {"tint (1,nan,0)", false},
        {"tint (0,1,0)", true},
        {"stop 1", true},
        {"gain nan", false},
        {"gain inf", false},
        {"gain -5", false},  // what it gives when applied is the default
        {"gain 150", true},  // outside the range: clamped when applied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QDir(folder()).removeRecursively();
        file("p.txt", QByteArray(c.line) + "\n");
        load(catalogue(R"(<presetBuilder filter="Probe Filter" dir="probe" pattern="*.txt"/>)"));
        ASSERT_EQ(added().size(), 1);
        EXPECT_EQ(added()[0]->values().size(), c.set ? 1 : 0);
    }
}

// A line longer than any read buffer is one line: its end must not turn into a setting.
TEST_F(PresetDirTest, LongLineIsOneLine) {
    file("long.txt", "note " + QByteArray(506, 'a') + "gain 99\nmargin 3\n");
    load(catalogue(R"(<presetBuilder filter="Probe Filter" dir="probe" pattern="*.txt"/>)"));
    ASSERT_EQ(added().size(), 1);
    EXPECT_EQ(added()[0]->values().keys(), QStringList{"Probe.margin"});
}

TEST_F(PresetDirTest, OversizedFileIsNoPresetFile) {
    file("huge.txt", "gain 10\n" + QByteArray(FilterMgr::kMaxPresetFileBytes, '\n'));
    file("small.txt", "gain 10\n");
    load(catalogue(R"(<presetBuilder filter="Probe Filter" dir="probe" pattern="*.txt"/>)"));
    EXPECT_EQ(addedNames(), QStringList{"small"});
}

TEST_F(PresetCatalogueTest, StartUpReadsEveryCatalogueInNameOrderAfterTheFactoryOne) {
    auto values = [](const char* v) {
        return "<presetBuilder filter=\"Probe Filter\"><parameter id=\"Probe.gain\"><values>"
               "<value>" +
               QByteArray(v) + "</value></values></parameter></presetBuilder>";
    };
    catalogue(values("2"), "b.xml", true);
    catalogue(values("1"), "A.xml", true);
    catalogue(values("3"), "c.XML", true);  // the pattern ignores case
    write(presetsDir() + "/notes.txt", "gain 1\n");
    startCatalogue();
    EXPECT_EQ(addedNames(), (QStringList{"1", "2", "3"}));
    // What start-up read is the catalogue as shipped: nothing to save on closing.
    EXPECT_EQ(filters->changeCount(), 0);
}

TEST_F(PresetCatalogueTest, UsersOwnCatalogueReplacesThePresetCatalogues) {
    catalogue(R"(<presetBuilder filter="Probe Filter"><parameter id="Probe.gain"><values>
        <value>7</value></values></parameter></presetBuilder>)",
              "test.xml", true);
    writeUser(vtest::kTestCatalogue);
    startCatalogue();
    EXPECT_TRUE(added().isEmpty());
}

}  // namespace
