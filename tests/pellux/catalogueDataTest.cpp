#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "effects/registrations.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/valueText.h"
#include "tests/pellux/modelFixture.h"
#include "tests/support/testPaths.h"

// The catalogue that ships beside the plug-in, as the build copied it.
namespace {

const QString kShipped = QString(VORLIX_BUILT_DATA_DIR) + "/filters.xml";

class ShippedCatalogueTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        fx::registerEffectModules();
        effects = std::make_unique<EffectMgr>();  // every module of the plug-in
        Globals::setApplicationDir(QString(VORLIX_BUILT_DATA_DIR) + "/..");
        filters = std::make_unique<FilterMgr>();
    }
};

TEST_F(ShippedCatalogueTest, EveryFilterLoadsAndEveryEffectHasOne) {
    ASSERT_TRUE(QFile::exists(kShipped));
    EXPECT_TRUE(messages->critical.isEmpty()) << messages->critical.join("\n").toStdString();
    QFile file(kShipped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file, true));
    ASSERT_EQ(doc.documentElement().tagName(), "filters");
    // No filter element was dropped: every one names a registered effect, once.
    EXPECT_EQ(doc.documentElement().elementsByTagName("filter").size(), filters->filters().size());
    // Each filter ships 4 to 8 presets of its own (the preset catalogues add more), or none when
    // it is a swatch book whose swatches come as a preset catalogue; at most one is the default.
    for (QDomElement f = doc.documentElement().firstChildElement("filter"); !f.isNull();
         f = f.nextSiblingElement("filter")) {
        SCOPED_TRACE(f.attribute("name").toStdString());
        EXPECT_TRUE(effects->prototypes().contains(f.attribute("effect")))
            << "unregistered effect " << f.attribute("effect").toStdString();
        int presets = 0, defaults = 0;
        for (QDomElement p = f.firstChildElement("preset"); !p.isNull();
             p = p.nextSiblingElement("preset")) {
            ++presets;
            if (p.attribute("default") == "1") ++defaults;
        }
        if (presets == 0) {
            const FilterPtr loaded = filters->filter(f.attribute("name"));
            EXPECT_TRUE(loaded && !loaded->presets().isEmpty()) << "no presets at all";
        } else {
            EXPECT_GE(presets, 4);
            EXPECT_LE(presets, 8);
        }
        EXPECT_LE(defaults, 1);
    }

    QSet<QString> covered;
    for (const FilterPtr& f : filters->filters()) {
        covered.insert(f->effectId());
        EXPECT_FALSE(f->category().isEmpty()) << f->name().toStdString();
        EXPECT_FALSE(f->presets().isEmpty()) << f->name().toStdString();
        EXPECT_TRUE(f->presets().contains(f->defaultPreset())) << f->name().toStdString();
    }
    for (const QString& id : effects->prototypes().keys())
        EXPECT_TRUE(covered.contains(id)) << "no filter for the effect " << id.toStdString();
}

TEST_F(ShippedCatalogueTest, EveryPresetValueNamesAParameterAndConverts) {
    for (const FilterPtr& f : filters->filters()) {
        const EffectPtr effect = effects->effect(f->effectId());
        ASSERT_TRUE(effect);
        for (const PresetPtr& preset : f->presets()) {
            const QMap<QString, QVariant>& values = preset->values();
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                SCOPED_TRACE(QStringLiteral("%1 / %2 / %3")
                                 .arg(f->name(), preset->name(), it.key())
                                 .toStdString());
                const Parameter* p = effect->parameter(it.key());
                ASSERT_TRUE(p);
                const QVariant v = p->normalized(it.value());
                ASSERT_TRUE(v.isValid());
                // Not clamped: the text means the value the preset shows.
                if (p->type() == fx::ParamRange) {
                    EXPECT_EQ(v.toDouble(), it.value().toString().toDouble());
                }
            }
            // Applied, the preset holds every value as written (no linked parameter overrides
            // another) and differs from the plain effect.
            const EffectRef ref = effects->createEffect(preset);
            ASSERT_TRUE(ref.effect);
            EXPECT_EQ(ref.filter, f);
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                const Parameter* p = ref.effect->parameter(it.key());
                // An integer range reports its value as an integer: compared as numbers.
                if (p->type() == fx::ParamRange) {
                    EXPECT_EQ(p->value().toDouble(), p->normalized(it.value()).toDouble())
                        << preset->name().toStdString() << " " << it.key().toStdString();
                    continue;
                }
                EXPECT_TRUE(valueText::same(p->value(), p->normalized(it.value())))
                    << preset->name().toStdString() << " " << it.key().toStdString();
            }
            EXPECT_FALSE(ref.effect->currentPreset()->values().isEmpty())
                << preset->name().toStdString();
        }
    }
}

// Every shipped preset catalogue is read, and each of its builders adds presets to a filter of
// the catalogue: a misspelt filter or parameter would silently add nothing.
TEST_F(ShippedCatalogueTest, EveryPresetCatalogueAddsPresetsToItsFilters) {
    const QFileInfoList files =
        QDir(QString(VORLIX_BUILT_DATA_DIR) + "/presets").entryInfoList({"*.xml"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(&file, true));
        ASSERT_EQ(doc.documentElement().tagName(), "presets");
        for (QDomElement b = doc.documentElement().firstChildElement("presetBuilder"); !b.isNull();
             b = b.nextSiblingElement("presetBuilder")) {
            const QString name = b.attribute("filter");
            const FilterPtr filter = filters->filter(name);
            ASSERT_TRUE(filter) << name.toStdString();
            // One builder alone, on a filter that has only the factory presets.
            FilterMgr fresh;
            const int before = fresh.filter(name)->presets().size();
            QDomDocument single;
            QDomElement root = single.createElement("presets");
            single.appendChild(root);
            root.appendChild(single.importNode(b, true));
            QTemporaryDir dir;
            const QString path = dir.filePath("one.xml");
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(single.toByteArray());
            out.close();
            fresh.loadPresets(path);
            EXPECT_GT(fresh.filter(name)->presets().size(), before)
                << "a builder of " << name.toStdString() << " adds nothing";
        }
    }
}

}  // namespace
