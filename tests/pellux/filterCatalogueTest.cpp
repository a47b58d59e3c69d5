/*
 * Tests how the filter manager reads, sets aside and saves its catalogue, using the ModelTest
 * fixture. Each test writes a factory file and often a user file, starts the catalogue, and then
 * checks the filters in memory, the critical messages, any set-aside copy and the bytes a save
 * writes. Some tests call startCatalogue again partway through to read back what a save wrote, so
 * the order of writes, starts and saves inside a test matters. The helpers read files back, list
 * filter names and compare DOM trees without regard to attribute order.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QRegularExpression>

#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "tests/pellux/modelFixture.h"

namespace {

using vtest::kTestCatalogue;

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// the same; tests that must tell them apart check existence separately.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The expected lists in these tests are alphabetical, e.g. "Attribute wins" before "From child",
// so the keys are expected in sorted order.
QStringList names(const FilterMgr& m) {
    return m.filters().keys();
}

class FilterCatalogueTest : public vtest::ModelTest {};

// One filter whose name tells which file it came from.
QByteArray catalogueNamed(const char* name) {
    // The name goes in through %1 without escaping, so callers pass plain words such as "User" and
    // "Factory" that keep the XML well formed.
    return QStringLiteral(
               R"(<filters><filter name="%1" category="Tests" effect="Probe"/></filters>)")
        .arg(name)
        .toUtf8();
}

// The user's catalogue that does not read is renamed beside it, whatever is wrong with it, and
// the message names both files; the shipped catalogue is shown.
TEST_F(FilterCatalogueTest, AnUnreadableUserCatalogueIsSetAsideAndTheFactoryOneShown) {
    // Besides being the readable case, this is the base for the nesting case, which inserts 5000
    // opening and 5000 closing x elements before the closing filters tag.
    const QByteArray readable = catalogueNamed("User");
    QByteArray strayByte = kTestCatalogue;
    strayByte.insert(strayByte.indexOf("<preset name=\"Hard\""), '<');
    // From the cases, a missing user file and a folder at its path are both "no user file": the
    // factory catalogue shows, no message is raised and nothing is moved. Well-formed XML with the
    // wrong root, or a catalogue with no filter, is set aside just like a parse failure.
    const struct {
        const char* what;
        QByteArray user;   // written as the user's file; "<dir>" makes it a folder
        bool factoryUsed;  // otherwise the user's own filter "User" is the catalogue
        bool setAside;     // the file is unreadable: moved aside with one message
        const char* reason;
    } cases[] = {
        {"no user file", "<none>", true, false, ""},
        {"a folder in its place", "<dir>", true, false, ""},
        {"empty file", "", true, true, "Premature end of document"},
        {"cut short", QByteArray(kTestCatalogue).left(200), true, true, "\nLine: "},
        {"one stray byte", strayByte, true, true, "\nLine: 7  Column: "},
        {"not XML at all", "\xff\xfe garbage", true, true, "\nLine: 1  Column: "},
        {"wrong root", "<presets><filter name=\"User\" effect=\"Probe\"/></presets>", true, true,
         "root element"},
        {"empty catalogue", "<filters/>", true, true, "no filter of an effect"},
        {"nested too deeply",
         QByteArray(readable).replace(
             "</filters>",
             QByteArray("<x>").repeated(5000) + QByteArray("</x>").repeated(5000) + "</filters>"),
         true, true, "\nLine: 1  Column: "},
        {"readable", readable, false, false, ""},
    };
    // The factory catalogue is the same for every case; only the user file varies.
    writeFactory(catalogueNamed("Factory"));
    // The set-aside copy sits beside the user file. It is removed before each case, so it always
    // gets this plain name and never a numbered one.
    const QString aside = QFileInfo(userPath()).dir().filePath("filters.damaged.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // File, copy and any folder left by the "<dir>" case are all cleared first, so no case
        // depends on the ones before it.
        QFile::remove(userPath());
        QFile::remove(aside);
        QDir(userPath()).removeRecursively();
        if (c.user == "<dir>")
            QDir().mkpath(userPath());
        else if (c.user != "<none>")
            writeUser(c.user);
        // Cleared per case so that the size check below counts only this start's messages.
        messages->critical.clear();
        startCatalogue();
        EXPECT_EQ(names(*filters), QStringList{c.factoryUsed ? "Factory" : "User"});
        // Starting never counts as a change, even when the user file is moved aside.
        EXPECT_EQ(filters->changeCount(), 0);
        if (!c.setAside) {
            EXPECT_TRUE(messages->critical.isEmpty());
            EXPECT_TRUE(filters->setAsidePath().isEmpty());
            // Starting leaves a folder in place and creates no file where there was none.
            EXPECT_EQ(QFileInfo(userPath()).exists(), c.user != "<none>");
            continue;
        }
        // ASSERT rather than EXPECT, so that indexing [0] below always has a message to read.
        ASSERT_EQ(messages->critical.size(), 1);
        const QString& message = messages->critical[0];
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Could not read user filters file '%1'.\n").arg(userPath())))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("kept as '%1'").arg(aside)))
            << message.toStdString();
        EXPECT_EQ(filters->setAsidePath(), aside);
        // The user file is gone from its name, and the copy holds exactly the bytes written, the
        // empty case included.
        EXPECT_FALSE(QFileInfo::exists(userPath()));
        EXPECT_EQ(readAll(aside), c.user);

        // The next kept change writes a new file and leaves the old one where it was put.
        filters->setModified();
        // After a set-aside, a save writes a new user file equal to toXml and leaves the copy
        // untouched.
        ASSERT_TRUE(filters->saveUserFilters());
        EXPECT_EQ(readAll(userPath()), filters->toXml());
        EXPECT_EQ(readAll(aside), c.user);
    }
}

// Three starts on three damaged files: the first copy takes the plain name, and later ones get -2
// and -3 instead of replacing it. setAsidePath reports the latest.
TEST_F(FilterCatalogueTest, AnEarlierSetAsideFileIsNeverReplaced) {
    writeFactory(catalogueNamed("Factory"));
    const QDir dir = QFileInfo(userPath()).dir();
    // Each string is cut short, so none of them parses.
    for (const char* damage : {"<filters", "<filters><", "<filters><filter"}) {
        writeUser(damage);
        startCatalogue();
    }
    EXPECT_EQ(readAll(dir.filePath("filters.damaged.xml")), "<filters");
    EXPECT_EQ(readAll(dir.filePath("filters.damaged-2.xml")), "<filters><");
    EXPECT_EQ(readAll(dir.filePath("filters.damaged-3.xml")), "<filters><filter");
    EXPECT_EQ(filters->setAsidePath(), dir.filePath("filters.damaged-3.xml"));
}

// What this version cannot use is still the user's: it goes back into the file as it was read.
TEST_F(FilterCatalogueTest, FiltersAndParametersThisVersionLacksAreWrittenBack) {
    writeFactory(catalogueNamed("Factory"));
    // The third filter has no name and an unknown effect, yet it is still written back, as the
    // effect list below shows.
    writeUser(R"(<filters>
 <filter name="Later Effect" category="Future" effect="NotYetMade" help="later">
  <preset name="Theirs" default="1"><parameter id="NotYetMade.depth">7</parameter></preset>
  <extra keep="yes">text</extra>
 </filter>
 <filter name="Probe Filter" category="Tests" effect="Probe">
  <preset name="Mine"><parameter id="Probe.gain">20</parameter><parameter id="Probe.fromLater">(1,2)</parameter></preset>
 </filter>
 <filter category="Tests" effect="AlsoUnknown"/>
</filters>)");
    startCatalogue();
    EXPECT_TRUE(messages->critical.isEmpty());
    // Only the filter whose effect this version knows appears in memory.
    EXPECT_EQ(names(*filters), QStringList{"Probe Filter"});
    filters->setModified();
    ASSERT_TRUE(filters->saveUserFilters());

    QDomDocument written;
    ASSERT_TRUE(written.setContent(readAll(userPath())));
    const QDomElement root = written.documentElement();
    QStringList effectsWritten;
    for (QDomElement e = root.firstChildElement("filter"); !e.isNull();
         e = e.nextSiblingElement("filter"))
        effectsWritten << e.attribute("effect");
    // The known filter comes first, followed by the kept ones in the order they appeared in the
    // file.
    EXPECT_EQ(effectsWritten, (QStringList{"Probe", "NotYetMade", "AlsoUnknown"}));
    const QDomElement later = root.firstChildElement("filter").nextSiblingElement("filter");
    EXPECT_EQ(later.attribute("name"), "Later Effect");
    EXPECT_EQ(later.attribute("help"), "later");
    EXPECT_EQ(later.firstChildElement("preset").firstChildElement("parameter").text(), "7");
    EXPECT_EQ(later.firstChildElement("extra").text(), "text");

    // Read again and saved again, nothing is lost either.
    startCatalogue();
    const PresetPtr mine = filters->filter("Probe Filter")->presets().value(0);
    ASSERT_TRUE(mine);
    // An id the Probe effect does not know still survives on a known filter's preset, as its text
    // value.
    EXPECT_EQ(mine->values().value("Probe.fromLater").toString(), "(1,2)");
    const QByteArray first = readAll(userPath());
    ASSERT_TRUE(filters->saveUserFilters());
    // A second save is byte-identical to the first, so reading and writing round-trips without
    // drift.
    EXPECT_EQ(readAll(userPath()), first);

    // Restoring the factory catalogue is the user's choice to drop them.
    ASSERT_TRUE(filters->restoreFactoryDefaults());
    // After the restore, the reloaded factory catalogue has no trace of the kept unknown filters.
    filters->reloadFactoryFilters();
    EXPECT_FALSE(filters->toXml().contains("NotYetMade"));
}

// An element as text that does not depend on the order of attributes: its name, its attributes
// sorted, then its children in order (text trimmed).
QString canonical(const QDomNode& node) {
    // Text is trimmed so that indentation changes made by a save do not count as differences.
    if (node.isText()) return node.nodeValue().trimmed();
    const QDomElement e = node.toElement();
    // Nodes that are neither text nor element, such as comments, contribute nothing.
    if (e.isNull()) return QString();
    QStringList attributes;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << map.item(i).nodeName() + "=" + map.item(i).nodeValue();
    // Sorting makes attribute order irrelevant: effect="x" name="y" and name="y" effect="x" give
    // the same string.
    attributes.sort();
    QString out = "<" + e.tagName() + " " + attributes.join(' ') + ">";
    for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) out += canonical(c);
    return out + "</" + e.tagName() + ">";
}

// A later version's catalogue whose filters are all of effects this one lacks is no damage: it
// reads (with no filter for this version) and stays where it is, without a word, and a save
// writes its filters back as they were read.
TEST_F(FilterCatalogueTest, ACatalogueOfOnlyUnknownEffectsIsReadAndKept) {
    writeFactory(catalogueNamed("Factory"));
    const QByteArray later = R"(<filters>
 <filter name="Later" category="Future" effect="NotYetMade" help="later">
  <preset name="Theirs" default="1"><parameter id="NotYetMade.depth">7</parameter></preset>
 </filter>
 <filter name="Also later" category="Future" effect=""><effect>AlsoUnknown</effect><extra keep="yes">text</extra></filter>
</filters>)";
    writeUser(later);
    startCatalogue();
    EXPECT_TRUE(messages->critical.isEmpty());
    // No filter in memory, yet no message and no copy. This differs from the "<filters/>" case
    // above, which is set aside.
    EXPECT_TRUE(filters->filters().isEmpty());
    EXPECT_TRUE(filters->setAsidePath().isEmpty());
    // Starting does not rewrite the file.
    EXPECT_EQ(readAll(userPath()), later);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(userPath()).dir().filePath("filters.damaged.xml")));

    ASSERT_TRUE(filters->saveUserFilters());
    QDomDocument original, written;
    ASSERT_TRUE(original.setContent(later));
    ASSERT_TRUE(written.setContent(readAll(userPath())));
    // Compared through canonical, because a save may reorder attributes or change whitespace.
    EXPECT_EQ(canonical(written.documentElement()), canonical(original.documentElement()));
    // And read again, it is still the same catalogue.
    startCatalogue();
    EXPECT_TRUE(messages->critical.isEmpty());
    EXPECT_TRUE(filters->filters().isEmpty());
    EXPECT_TRUE(filters->setAsidePath().isEmpty());
}

TEST_F(FilterCatalogueTest, ParseErrorNamesTheFileLineAndColumn) {
    // Here the factory file is the malformed one. The message says "filters file" without "user",
    // ends with the parser's text and position, and the catalogue stays empty.
    writeFactory("<filters>\n <filter name=\"A\">\n</filters>\n");
    startCatalogue();
    ASSERT_EQ(messages->critical.size(), 1);
    EXPECT_EQ(messages->critical[0],
              QStringLiteral("Could not read filters file '%1'.\n"
                             "Opening and ending tag mismatch.\nLine: 3  Column: 10")
                  .arg(factoryPath()));
    EXPECT_TRUE(filters->filters().isEmpty());
}

TEST_F(FilterCatalogueTest, WhatEachFilterElementGives) {
    // Each element tests one rule. A filter without a name, an unknown effect or no effect is
    // dropped, and so is any element other than filter. A missing category becomes "". A non-empty
    // effect attribute wins over the effect child, and an empty one falls back to the trimmed
    // child text.
    writeFactory(R"(<filters>
 <filter name="Plain" category="Tests" effect="Probe"/>
 <filter name="From child" category="Tests" effect=""><effect> Probe </effect></filter>
 <filter name="Attribute wins" category="Lens" effect="ChromaticAberration"><effect>Probe</effect></filter>
 <filter category="Tests" effect="Probe"><preset name="Lost"/></filter>
 <filter name="No category" effect="Probe"/>
 <filter name="Unknown" category="Tests" effect="NoSuchEffect"/>
 <filter name="No effect" category="Tests"/>
 <filter name="Twice" category="First" effect="Probe"><preset name="One"/></filter>
 <filter name="Twice" category="Second" effect="ChromaticAberration"><preset name="Two"/></filter>
 <filter name="Presets" category="Tests" effect="Probe" help="own_topic">
  <preset><parameter id="Probe.gain">10</parameter></preset>
  <preset name="Marked" default="1"><parameter id="Probe.gain">20</parameter><parameter id="Probe.gain">30</parameter></preset>
  <preset name="Also marked" default="1"/>
  <preset name="Not marked" default="yes"><parameter>5</parameter><parameter id="">6</parameter></preset>
 </filter>
 <other name="Ignored" effect="Probe"/>
</filters>)");
    startCatalogue();
    EXPECT_TRUE(messages->critical.isEmpty());
    EXPECT_EQ(names(*filters), (QStringList{"Attribute wins", "From child", "No category", "Plain",
                                            "Presets", "Twice"}));
    EXPECT_EQ(filters->filter("From child")->effectId(), "Probe");
    EXPECT_EQ(filters->filter("Attribute wins")->effectId(), "ChromaticAberration");
    EXPECT_EQ(filters->filter("No category")->category(), "");

    // A duplicate name keeps the first filter, in the name map and the categories alike.
    const FilterPtr twice = filters->filter("Twice");
    EXPECT_EQ(twice->category(), "First");
    EXPECT_EQ(twice->presets().first()->name(), "One");
    // The second "Twice" leaves no trace, not even an empty "Second" category.
    EXPECT_FALSE(filters->categories().contains("Second"));
    int listed = 0;
    for (const auto& list : filters->categories()) listed += list.size();
    // Every filter is listed in exactly one category, with none counted twice.
    EXPECT_EQ(listed, filters->filters().size());

    // A filter without presets has a default named after it, outside its list.
    const FilterPtr plain = filters->filter("Plain");
    EXPECT_TRUE(plain->presets().isEmpty());
    EXPECT_EQ(plain->defaultPreset()->name(), "Plain");
    EXPECT_EQ(plain->defaultPreset()->effectId(), "Probe");
    // The topic is derived from the name when help is absent; "Chromatic Aberration" gives
    // "chromatic_aberration" in a later test.
    EXPECT_EQ(plain->helpTopic(), "plain");

    const FilterPtr presets = filters->filter("Presets");
    EXPECT_EQ(presets->helpTopic(), "own_topic");
    ASSERT_EQ(presets->presets().size(), 4);
    const PresetPtr unnamed = presets->presets()[0];
    EXPECT_EQ(unnamed->name(), "Presets");  // a preset without a name takes the filter's
    EXPECT_EQ(unnamed->filterName(), "Presets");
    EXPECT_EQ(unnamed->effectId(), "Probe");
    EXPECT_EQ(unnamed->values().value("Probe.gain"), QVariant(QStringLiteral("10")));
    EXPECT_EQ(presets->presets()[1]->values().value("Probe.gain").toString(), "30");  // last wins
    // Only default="1" marks a preset: "yes" on the fourth does not, and of two marks the later
    // wins.
    EXPECT_EQ(presets->defaultPreset(), presets->presets()[2]);  // the later mark wins
    // Both a parameter without an id attribute and one with an empty id are dropped.
    EXPECT_TRUE(presets->presets()[3]->values().isEmpty());      // values without ids are dropped
}

TEST_F(FilterCatalogueTest, FirstPresetIsTheDefaultWhenNoneIsMarked) {
    writeFactory(R"(<filters><filter name="F" category="T" effect="Probe">
        <preset name="A"/><preset name="B" default="0"/></filter></filters>)");
    startCatalogue();
    const FilterPtr f = filters->filter("F");
    EXPECT_EQ(f->defaultPreset()->name(), "A");
    // Looks up the owning filter from a preset. A null preset and a preset naming an unknown
    // filter both give a null filter.
    EXPECT_EQ(filters->filter(f->presets()[1]), f);
    EXPECT_FALSE(filters->filter(PresetPtr()));
    EXPECT_FALSE(filters->filter(PresetPtr(new Preset("X", "Probe", "Nowhere"))));
}

TEST_F(FilterCatalogueTest, SavedCatalogueIsSortedAndReadsBackTheSame) {
    writeFactory(kTestCatalogue);
    startCatalogue();
    const FilterPtr probeFilter = filters->filter("Probe Filter");
    // Every kind of value a preset can carry, points and byte blocks included.
    PresetPtr all(new Preset("All", "Probe", "Probe Filter"));
    all->setValue("Probe.view", QStringLiteral("Original"));
    all->setValue("Probe.margin", 3);
    all->setValue("Probe.gain", 12.5);
    all->setValue("Probe.stop", true);
    all->setValue("Probe.tint", QColor(255, 0, 128));
    all->setValue("Probe.center", QPointF(0.25, -0.125));
    all->setValue("Probe.texture", QStringLiteral("/images/grain.png"));
    all->setValue("Probe.curve", QByteArray("\x01\x02\x03\x04", 4));
    probeFilter->addPreset(all, false);
    filters->addFilter(FilterPtr(new Filter("Bare", "Tests", "Probe")));
    filters->setModified();

    ASSERT_TRUE(filters->saveUserFilters());
    // Saving leaves the counter alone; only starting the catalogue again or restoring the factory
    // catalogue brings it to 0.
    EXPECT_EQ(filters->changeCount(), 1);  // saving does not reset the counter
    EXPECT_TRUE(filters->hasUserFilters());
    const QByteArray text = readAll(userPath());
    EXPECT_EQ(text, filters->toXml());
    // The file starts with a DOCTYPE line and has no XML declaration.
    EXPECT_TRUE(text.startsWith("<!DOCTYPE filters>\n<filters>\n <filter ")) << text.constData();
    EXPECT_FALSE(text.contains("<?xml"));
    // One blank per level; a parameter's value inline.
    EXPECT_TRUE(text.contains(">\n  <preset "));
    EXPECT_TRUE(text.contains(">\n   <parameter id=\"Probe.gain\">80</parameter>\n"));
    EXPECT_TRUE(text.contains(">(0.25,-0.125)</parameter>"));
    EXPECT_EQ(text.count("default=\"1\""), 2);  // Probe Filter and Chromatic Aberration
    // Filters by name, presets in list order, parameters by id; a filter without presets
    // writes none.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(text));
    QStringList order;
    for (QDomElement f = doc.documentElement().firstChildElement(); !f.isNull();
         f = f.nextSiblingElement()) {
        order << f.attribute("name") + "/" + f.attribute("help");
        for (QDomElement p = f.firstChildElement("preset"); !p.isNull();
             p = p.nextSiblingElement("preset")) {
            order << p.attribute("name");
            for (QDomElement v = p.firstChildElement(); !v.isNull(); v = v.nextSiblingElement())
                order << v.attribute("id");
        }
    }
    // Filters are ordered by name, with help derived from it. Presets keep list order, so "All"
    // comes after "Soft" and "Hard", and each preset's parameters are sorted by id. "Bare" has no
    // preset elements at all.
    EXPECT_EQ(order,
              (QStringList{"Bare/bare", "Chromatic Aberration/chromatic_aberration", "Fringe",
                           "ChromaticAberration.redAmount", "Probe Filter/probe_filter", "Soft",
                           "Probe.gain", "Hard", "Probe.gain", "Probe.margin", "All",
                           "Probe.center", "Probe.curve", "Probe.gain", "Probe.margin",
                           "Probe.stop", "Probe.texture", "Probe.tint", "Probe.view"}));

    // The next run reads the user's file alone, and every value comes back.
    writeFactory(catalogueNamed("Factory"));
    startCatalogue();
    EXPECT_EQ(filters->changeCount(), 0);
    EXPECT_FALSE(filters->filter("Factory"));
    EXPECT_EQ(filters->toXml(), text);
    const PresetPtr back = filters->filter("Probe Filter")->presets().last();
    const EffectRef ref = effects->createEffect(back);
    ASSERT_TRUE(ref.effect);
    EXPECT_EQ(ref.filter, filters->filter("Probe Filter"));
    for (auto it = all->values().cbegin(); it != all->values().cend(); ++it) {
        const Parameter* p = ref.effect->parameter(it.key());
        ASSERT_TRUE(p) << it.key().toStdString();
        // Compared through normalized, because the file stores text and the effect converts each
        // value to its parameter's type.
        EXPECT_EQ(p->value(), p->normalized(it.value())) << it.key().toStdString();
    }
}

TEST_F(FilterCatalogueTest, ADeletedDefaultIsNotWrittenAsTheDefault) {
    writeFactory(kTestCatalogue);
    startCatalogue();
    const FilterPtr f = filters->filter("Probe Filter");
    f->removePreset(f->defaultPreset());  // "Hard"
    filters->setModified();
    ASSERT_TRUE(filters->saveUserFilters());
    startCatalogue();
    const FilterPtr back = filters->filter("Probe Filter");
    ASSERT_EQ(back->presets().size(), 1);
    // With "Hard" gone, nothing is marked, so the first remaining preset becomes the default.
    EXPECT_EQ(back->defaultPreset()->name(), "Soft");
}

TEST_F(FilterCatalogueTest, AFailedSaveIsReportedAndChangesNothing) {
    writeFactory(kTestCatalogue);
    startCatalogue();
    filters->setModified();
    // Nothing can replace a folder that stands where the file belongs.
    QDir().mkpath(userPath() + "/keep");
    EXPECT_FALSE(filters->saveUserFilters());
    ASSERT_EQ(messages->critical.size(), 1);
    EXPECT_TRUE(messages->critical[0].startsWith(
        QStringLiteral("Could not save user filters file '%1'.\n").arg(userPath())))
        << messages->critical[0].toStdString();
    // Beyond the fixed prefix, the message carries a reason.
    EXPECT_GT(messages->critical[0].size(),
              QStringLiteral("Could not save user filters file '%1'.\n").arg(userPath()).size());
    EXPECT_EQ(filters->changeCount(), 1);
    // After the failed save, the counter still shows the change and the folder is intact.
    EXPECT_TRUE(QDir(userPath() + "/keep").exists());
    // No half-written temporary file is left beside it.
    EXPECT_EQ(QDir(Globals::userDataDir()).entryList(QDir::Files), QStringList());
}

TEST_F(FilterCatalogueTest, SavingReplacesALongerOldFileWhole) {
    writeFactory(kTestCatalogue);
    // The old file is longer than what the save writes, by a 20000-byte comment.
    writeUser(QByteArray(kTestCatalogue) + "<!--" + QByteArray(20000, 'x') + "-->\n");
    startCatalogue();
    ASSERT_TRUE(filters->saveUserFilters());
    // An exact match proves no tail of the longer old file remains.
    EXPECT_EQ(readAll(userPath()), filters->toXml());
}

TEST_F(FilterCatalogueTest, ChangeCounterAndFactoryRestore) {
    writeFactory(kTestCatalogue);
    startCatalogue();
    EXPECT_EQ(filters->changeCount(), 0);
    EXPECT_FALSE(filters->hasUserFilters());
    // Restoring with no user file still succeeds.
    EXPECT_TRUE(filters->restoreFactoryDefaults());  // no file: no error
    filters->setModified();
    filters->setModified();
    EXPECT_EQ(filters->changeCount(), 2);
    ASSERT_TRUE(filters->saveUserFilters());
    EXPECT_TRUE(filters->hasUserFilters());
    // Restoring removes the user file and resets the counter, but keeps the filters in memory.
    EXPECT_TRUE(filters->restoreFactoryDefaults());
    EXPECT_EQ(filters->changeCount(), 0);
    EXPECT_FALSE(filters->hasUserFilters());
    EXPECT_EQ(filters->filters().size(), 2);  // the catalogue in memory stays
    EXPECT_TRUE(messages->critical.isEmpty());
}

TEST_F(FilterCatalogueTest, ManagerIsTheSingletonOfTheRun) {
    writeFactory(kTestCatalogue);
    startCatalogue();
    EXPECT_EQ(FilterMgr::instance(), filters.get());
    EXPECT_EQ(EffectMgr::instance(), effects.get());
    EXPECT_EQ(names(*filters), (QStringList{"Chromatic Aberration", "Probe Filter"}));
    EXPECT_EQ(filters->categories().keys(), (QStringList{"Lens", "Tests"}));
    // Destroying the manager clears the instance pointer.
    filters.reset();
    EXPECT_EQ(FilterMgr::instance(), nullptr);
}

}  // namespace
