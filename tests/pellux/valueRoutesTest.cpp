// What the user sets is what is kept, on the way through the parameter model, the undo history
// and presets made from the effect: a group's open state never reaches a value that shares its
// key, undo gives back what a list's handler wrote over, a preset made from the effect brings
// back every value its handlers would change, and colours are held as they are stored.

#include <gtest/gtest.h>

#include <QColor>
#include <QDomDocument>
#include <cmath>

#include "effects/registrations.h"
#include "pellux/effectMgr.h"
#include "pellux/effectRef.h"
#include "pellux/parameter.h"
#include "pellux/parameterItem.h"
#include "pellux/parameterModel.h"
#include "pellux/preset.h"
#include "pellux/setParameterCommand.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "pellux/valueText.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/qtApp.h"

namespace {

class ValueRoutesTest : public testing::Test {
protected:
    void SetUp() override {
        vtest::useTestFolders();
        fx::registerEffectModules();
        globals = std::make_unique<TestGlobals>();
        effects = std::make_unique<EffectMgr>();
        ui = std::make_unique<UiMgr>();
        undo = std::make_unique<UndoMgr>();
    }
    void TearDown() override {
        undo.reset();
        ui.reset();
        effects.reset();
        globals.reset();
    }

    EffectPtr make(const char* id) const { return effects->createEffect(QString::fromLatin1(id)); }
    static QVariant value(const EffectPtr& e, const QString& id) {
        const Parameter* p = e->parameter(id);
        return p ? p->value() : QVariant();
    }
    // One change as the window makes it: a command on the undo history.
    void change(const EffectPtr& e, const QString& id, const QVariant& v) {
        undo->execute(CommandPtr(new SetParameterCommand(e, id, v)));
    }
    // A preset kept in a catalogue and read again: values as text.
    static PresetPtr asRead(const PresetPtr& preset) {
        PresetPtr read(new Preset(preset->name(), preset->effectId(), preset->filterName()));
        for (auto it = preset->values().cbegin(); it != preset->values().cend(); ++it)
            read->setValue(it.key(), valueText::toText(it.value()));
        return read;
    }

    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler memoryScope{&memory};
    std::unique_ptr<TestGlobals> globals;
    std::unique_ptr<EffectMgr> effects;
    std::unique_ptr<UiMgr> ui;
    std::unique_ptr<UndoMgr> undo;
};

// Split Field keys its softness "blur" like its blur group: opening or closing the group in the
// tree writes nothing and records nothing, whatever the softness.
TEST_F(ValueRoutesTest, OpeningOrClosingAGroupLeavesTheValueThatSharesItsKey) {
    for (const double softness : {0.0, 20.0, 100.0}) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(testing::Message() << softness << (open ? " opened" : " closed"));
            undo->clear();
            const EffectPtr effect = make("SplitField");
            ASSERT_TRUE(effect);
            effect->parameter(QStringLiteral("SplitField.blur"))->setValue(softness);
            ParameterModel model;
            model.setEffect(EffectRef(effect, FilterPtr()));
            const Parameter* group = nullptr;
            QModelIndex groupIndex;
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, 1);
                const Parameter* p = model.itemFromIndex(index)->parameter();
                if (p->type() == fx::ParamGroup && p->id() == "SplitField.blur")
                    group = p, groupIndex = index;
            }
            ASSERT_TRUE(group);
            const QVariant groupState = group->value();
            model.setData(groupIndex, !open, Qt::EditRole);
            model.setData(groupIndex, open, Qt::EditRole);
            EXPECT_EQ(group->value(), groupState) << "the open state is the view's";
            EXPECT_EQ(value(effect, "SplitField.blur").toDouble(), softness);
            EXPECT_TRUE(undo->undoStack().empty());

            // Kept and read back, the softness comes back, the group's state stays out of it.
            const PresetPtr kept = asRead(effect->currentPreset());
            const EffectPtr later = make("SplitField");
            later->applyPreset(kept);
            EXPECT_EQ(value(later, "SplitField.blur").toDouble(), softness);
            QDomDocument document;
            QDomElement element = document.createElement("effect");
            effect->save(element);
            // The saved text names the softness once, and the group not at all.
            int named = 0;
            for (QDomElement child = element.firstChildElement("parameter"); !child.isNull();
                 child = child.nextSiblingElement("parameter"))
                named += child.attribute("id") == "SplitField.blur";
            EXPECT_EQ(named, 1);
            const EffectPtr loaded = make("SplitField");
            loaded->load(element);
            EXPECT_EQ(value(loaded, "SplitField.blur").toDouble(), softness);
        }
    }
}

// A swatch list's handler writes the swatch's colour, and "Custom" its default: undoing the
// choice of a swatch gives back the colour the user had set.
TEST_F(ValueRoutesTest, UndoingASwatchChoiceGivesBackTheUsersColour) {
    const struct {
        const char* effect;
        const char* list;
        const char* colour;
        int swatch;
    } cases[] = {
        {"ColorCompensating", "ColorCompensating.presets", "ColorCompensating.color", 3},
        {"ColorConversion", "ColorConversion.presets", "ColorConversion.color", 6},
        {"LGels", "LGels.presets", "LGels.color", 10},
        {"Flashing", "Flashing.sPresets", "Flashing.sColor", 2},
        {"Flashing", "Flashing.hPresets", "Flashing.hColor", 4},
    };
    const QColor mine(0x40, 0x80, 0xc0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        undo->clear();
        const EffectPtr effect = make(c.effect);
        ASSERT_TRUE(effect);
        change(effect, c.colour, mine);
        ASSERT_EQ(value(effect, c.colour).value<QColor>(), mine);
        change(effect, c.list, c.swatch);
        ASSERT_NE(value(effect, c.colour).value<QColor>(), mine);
        const QVariant swatchColour = value(effect, c.colour);
        undo->undo();
        EXPECT_EQ(value(effect, c.list).toString(), "Custom");
        EXPECT_EQ(value(effect, c.colour).value<QColor>(), mine);
        undo->redo();
        EXPECT_TRUE(valueText::same(value(effect, c.colour), swatchColour));
        undo->undo();
        undo->undo();
        EXPECT_TRUE(
            valueText::same(value(effect, c.colour), effect->parameter(c.colour)->defaultValue()));
    }
}

// Old Photo's process list writes its own tint, saturation, brightness and gamma: a preset made
// from the effect keeps a value set back to its default under a process, so that applying the
// preset does not hand it to the process.
TEST_F(ValueRoutesTest, APresetMadeFromTheEffectKeepsWhatTheProcessWouldWriteOver) {
    const struct {
        const char* process;
        QMap<QString, QVariant> set;
    } cases[] = {
        {"Cyanotype", {{"OldPhoto.sat", 0.0}}},
        {"Sepia", {{"OldPhoto.tint", QColor(136, 122, 114)}}},
        {"Palladium", {{"OldPhoto.bri", 0.0}, {"OldPhoto.gam", 0.0}}},
        {"Sepia", {{"OldPhoto.sat", 40.0}, {"OldPhoto.con", 0.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        const EffectPtr effect = make("OldPhoto");
        ASSERT_TRUE(effect);
        effect->setValue("OldPhoto.preset", QString::fromLatin1(c.process));
        for (auto it = c.set.cbegin(); it != c.set.cend(); ++it) effect->setValue(it.key(), *it);
        const PresetPtr kept = asRead(effect->currentPreset());
        for (const EffectPtr& later : {make("OldPhoto"), effect}) {
            later->applyPreset(kept);
            EXPECT_EQ(value(later, "OldPhoto.preset").toString(), c.process);
            for (auto it = c.set.cbegin(); it != c.set.cend(); ++it)
                EXPECT_TRUE(valueText::same(value(later, it.key()),
                                            later->parameter(it.key())->normalized(*it)))
                    << it.key().toStdString() << " is "
                    << valueText::toText(value(later, it.key())).toStdString();
        }
    }
}

// Colours are held with 8 bits per channel, as their text stores them: every colour of every
// module, fresh or as a list fills it in, reads back from its text to the same record values.
TEST_F(ValueRoutesTest, EveryColourIsHeldAsItsTextStoresIt) {
    int colours = 0;
    for (const EffectPtr& prototype : effects->prototypes()) {
        const EffectPtr effect = prototype->clone();
        for (int i = 1; i < effect->parameterCount(); ++i) {
            Parameter* p = effect->parameter(i);
            if (!p || p->type() != fx::ParamColor) continue;
            ++colours;
            const double* held = p->record()->v.color.value;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(held[c] * 255.0, std::round(held[c] * 255.0))
                    << p->id().toStdString() << " channel " << c;
            const EffectPtr other = prototype->clone();
            Parameter* q = other->parameter(i);
            q->setValue(QColor(Qt::black));
            q->setValue(valueText::toText(p->value()));
            EXPECT_TRUE(std::equal(held, held + 3, q->record()->v.color.value))
                << p->id().toStdString();
            EXPECT_FALSE(p->wouldChange(QColor(p->value().value<QColor>().rgb())))
                << p->id().toStdString();
        }
    }
    EXPECT_GT(colours, 20);
    // A colour with finer bits than 8 is taken on the 8-bit grid.
    const EffectPtr defog = make("Defog");
    Parameter* colour = defog->parameter(QStringLiteral("Defog.color"));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->value().value<QColor>().name(), "#e6e6e6");
    colour->setValue(QColor::fromRgbF(0.3f, 0.5f, 0.7f));
    EXPECT_EQ(colour->record()->v.color.value[0], 77 / 255.0);
    EXPECT_FALSE(colour->wouldChange(QString("#4d80b3")));
}

// What a list's handler fills in is what the saved text gives back: every item of every
// notifying list of every module, chosen in a fresh effect, saved and loaded into another,
// leaves every value as the record held it (a size filled in as 1.5 into a range of whole
// pixels would render as one size and be recorded as another).
TEST_F(ValueRoutesTest, EveryListFillsOnlyValuesItsTextGivesBack) {
    int items = 0;
    for (const EffectPtr& prototype : effects->prototypes()) {
        for (int i = 1; i < prototype->parameterCount(); ++i) {
            const Parameter* list = prototype->parameter(i);
            if (!list || list->type() != fx::ParamList || !list->notifiesChange() ||
                list->id().isEmpty())
                continue;
            for (int item = 0; item < list->record()->v.list.count; ++item) {
                ++items;
                const EffectPtr chosen = prototype->clone();
                chosen->setValue(list->id(), item);
                QDomDocument document;
                QDomElement element = document.createElement("effect");
                chosen->save(element);
                const EffectPtr replayed = prototype->clone();
                replayed->load(element);
                for (int k = 1; k < chosen->parameterCount(); ++k) {
                    const Parameter* held = chosen->parameter(k);
                    const Parameter* read = replayed->parameter(k);
                    if (!held || held->id().isEmpty() || held->type() == fx::ParamGroup) continue;
                    EXPECT_TRUE(valueText::same(held->storedValue(), read->storedValue()))
                        << list->id().toStdString() << " item " << item << ": "
                        << held->id().toStdString() << " holds "
                        << valueText::toText(held->storedValue()).toStdString()
                        << ", its text gives "
                        << valueText::toText(read->storedValue()).toStdString();
                }
            }
        }
    }
    EXPECT_GT(items, 100);
}

}  // namespace
