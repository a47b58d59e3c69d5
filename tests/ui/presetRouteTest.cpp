// Every preset of the shipped catalogue (data/filters.xml and the preset catalogues of
// data/presets/, a sample of each long swatch book) on every route the window gives it: chosen
// in the Presets dock, shown in the parameter tree or the effect's own panel with every group
// opened and closed, chosen again over itself and over the filter's other presets, and kept with
// "Add Preset" to be chosen in a later session. Each route must give the values of the silent
// load of the preset into a new effect, and opening the window records nothing. One application
// for the whole catalogue: no pixels are rendered, only values compared.

#include <QDomDocument>
#include <QMap>
#include <QStackedWidget>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "effectkit/effectUI.h"
#include "pellux/effectMgr.h"
#include "pellux/effectRef.h"
#include "pellux/filter.h"
#include "pellux/filterMgr.h"
#include "pellux/parameter.h"
#include "pellux/parameterItem.h"
#include "pellux/parameterModel.h"
#include "pellux/preset.h"
#include "pellux/uiMgr.h"
#include "pellux/undoMgr.h"
#include "pellux/valueText.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/memoryHandlers.h"
#include "tests/ui/catalogueTest.h"
#include "ui/nimbraUI.h"
#include "ui/parameterView.h"

namespace vtest {
namespace {

// A swatch book offers tens of presets, each applied over each other one: eight spread over
// the book walk its rows without walking each.
constexpr int kLongList = 12;
constexpr int kSample = 8;

class PresetRouteTest : public CatalogueTest {
protected:
    void TearDown() override {
        panels.clear();
        view.reset();
        CatalogueTest::TearDown();
    }

    // The values of every parameter with an id that is not a group, as "id=text".
    static std::vector<std::string> values(const Effect& effect) {
        std::vector<std::string> out;
        for (int i = 1; i < effect.parameterCount(); ++i) {
            const Parameter* p = effect.parameter(i);
            if (!p || p->id().isEmpty() || p->type() == fx::ParamGroup ||
                p->type() == fx::ParamGroupEnd || p->type() == fx::ParamInput)
                continue;
            // As stored: an integer range may hold a fraction its value rounds.
            out.push_back((p->id() + "=" + valueText::toText(p->storedValue())).toStdString());
        }
        return out;
    }

    // The preset as the preset XML holds it, read back into a new effect: the silent replay.
    EffectPtr silentLoad(const Filter& filter, const Preset& preset) const {
        EffectPtr effect = effects->createEffect(filter.effectId());
        if (!effect) return effect;
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("effect"));
        document.appendChild(element);
        for (auto it = preset.values().cbegin(); it != preset.values().cend(); ++it) {
            QDomElement child = document.createElement(QStringLiteral("parameter"));
            child.setAttribute(QStringLiteral("id"), it.key());
            child.appendChild(document.createTextNode(valueText::toText(it.value())));
            element.appendChild(child);
        }
        effect->load(element);
        return effect;
    }

    // A preset kept in a user's catalogue and read in a later session: its values as text.
    static PresetPtr keptAndRead(const Preset& preset) {
        PresetPtr read(new Preset(preset.name(), preset.effectId(), preset.filterName()));
        for (auto it = preset.values().cbegin(); it != preset.values().cend(); ++it)
            read->setValue(it.key(), valueText::toText(it.value()));
        return read;
    }

    // Shows the effect as the window does (the tree, or the effect's own panel: one of each for
    // the whole walk, as the window keeps them), opens and closes every group of the tree,
    // shows and hides the panel, and lets the effect go.
    void showInWindow(const FilterPtr& filter, const EffectPtr& effect) {
        ParameterModel* model = Globals::instance()->parameterModel();
        if (!view) {
            view = std::make_unique<ParameterView>();
            view->resize(400, 600);
            view->show();
        }
        model->setEffect(EffectRef(effect, filter));
        QCoreApplication::processEvents();
        const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (model->rowCount(index) == 0) continue;
                view->collapse(index);
                view->expand(index);
                walk(index);
                view->collapse(index);
                view->expand(index);
            }
        };
        walk(QModelIndex());
        if (!panels.contains(effect->name())) {
            panels.insert(effect->name(),
                          std::shared_ptr<EffectUI>(createEffectUI(effect->name())));
        }
        if (EffectUI* panel = panels.value(effect->name()).get()) {
            panel->attach(model);
            if (auto* widget = dynamic_cast<QWidget*>(panel)) {
                widget->show();
                QCoreApplication::processEvents();
                widget->hide();
            }
            panel->attach(nullptr);
        }
        model->setEffect(EffectRef());
    }

    std::unique_ptr<ParameterView> view;
    QMap<QString, std::shared_ptr<EffectUI>> panels;
};

TEST_F(PresetRouteTest, EveryRouteOfEveryShippedPresetGivesTheSilentLoadsValues) {
    ASSERT_FALSE(filters->filters().isEmpty());
    int walked = 0;
    for (const FilterPtr& filter : filters->filters()) {
        const EffectPtr fresh = effects->createEffect(filter->effectId());
        ASSERT_TRUE(fresh) << filter->name().toStdString();
        // A new effect holds its records' defaults.
        for (int i = 1; i < fresh->parameterCount(); ++i) {
            const Parameter* p = fresh->parameter(i);
            if (!p || p->type() == fx::ParamGroup || p->type() == fx::ParamGroupEnd ||
                p->type() == fx::ParamInput || p->type() == fx::ParamCustom)
                continue;
            EXPECT_TRUE(valueText::same(p->value(), p->defaultValue()))
                << filter->name().toStdString() << ": " << p->id().toStdString() << " is "
                << valueText::toText(p->value()).toStdString() << ", default "
                << valueText::toText(p->defaultValue()).toStdString();
        }

        QList<PresetPtr> presets = filter->presets();
        if (presets.size() > kLongList) {
            QList<PresetPtr> sample;
            for (int k = 0; k < kSample; ++k)
                sample << presets[k * (presets.size() - 1) / (kSample - 1)];
            presets = sample;
        }
        for (const PresetPtr& preset : presets) {
            const std::string name =
                filter->name().toStdString() + " / " + preset->name().toStdString();
            SCOPED_TRACE(name);
            ++walked;
            const EffectPtr silent = silentLoad(*filter, *preset);
            ASSERT_TRUE(silent);
            const std::vector<std::string> expected = values(*silent);

            // Chosen in the Presets dock, then shown in the window.
            const EffectPtr effect = fresh->clone();
            effect->applyPreset(preset);
            EXPECT_EQ(values(*effect), expected) << "chosen";
            showInWindow(filter, effect);
            EXPECT_EQ(values(*effect), expected) << "shown in the window";
            EXPECT_TRUE(undo->undoStack().empty()) << "opening the window recorded a step";
            // "Reset to Defaults" with the preset chosen finds nothing to do.
            {
                ParameterModel* model = Globals::instance()->parameterModel();
                model->setEffect(EffectRef(effect, filter));
                ui->selectPreset(preset);
                model->resetToDefaults();
                EXPECT_TRUE(undo->undoStack().empty()) << "reset to the preset shown recorded";
                ui->selectPreset(PresetPtr());
                model->setEffect(EffectRef());
            }
            undo->clear();

            // Chosen again over itself and over each other preset of the filter.
            effect->applyPreset(preset);
            EXPECT_EQ(values(*effect), expected) << "chosen again";
            for (const PresetPtr& other : presets) {
                if (other == preset) continue;
                effect->applyPreset(other);
                effect->applyPreset(preset);
                EXPECT_EQ(values(*effect), expected) << "after " << other->name().toStdString();
            }

            // Kept with "Add Preset" and chosen for a new effect in a later session.
            const PresetPtr kept = keptAndRead(*EffectRef(effect, filter).currentPreset());
            const EffectPtr later = fresh->clone();
            later->applyPreset(kept);
            EXPECT_EQ(values(*later), expected) << "kept and chosen";
            EXPECT_EQ(values(*silentLoad(*filter, *kept)), expected) << "kept and replayed";
        }
    }
    EXPECT_GT(walked, 100);
}

}  // namespace
}  // namespace vtest
