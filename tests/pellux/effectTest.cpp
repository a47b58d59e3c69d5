/*
 * Tests the effect that wraps a chain of module instances. It exposes each module record as a
 * parameter under "module.key". Clones, presets and saved XML carry its values, it sends signals
 * when values change, and it renders into a proxy. A render is checked three ways: whole through a
 * proxy, band by band with margins taken from sourceRect, and against the module run alone by the
 * harness. Equal results show that banding and chaining change no pixel. Memory goes through a
 * scoped counting handler, so tests can refuse allocations and count live blocks.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QDomDocument>
#include <functional>
#include <new>

#include "effects/modules.h"
#include "pellux/effectRef.h"
#include "pellux/inputParameter.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/proxy.h"
#include "pellux/valueText.h"
#include "tests/pellux/probeEffect.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

using vtest::maxDifference;
using vtest::PictureCaller;

// Counts an effect's change signals.
struct Signals {
    // The lambdas capture this. A copy of a Signals would keep reading counts that only the
    // original receives.
    explicit Signals(Effect* e) {
        QObject::connect(e, &Effect::beginChange, [this] { ++begin; });
        QObject::connect(e, &Effect::changed, [this] { ++changed; });
    }
    int begin = 0, changed = 0;
};

// An effect over one Chromatic Aberration instance.
struct AberrationEffect {
    AberrationEffect() {
        auto* e = new FilterEffect("ChromaticAberration");
        effect = e;
        e->addPlugin("ChromaticAberration", chromaticAberrationDescriptor.create());
    }
    // The effect is released first, while scope still installs memory as the handler. Its blocks
    // are then freed under the same handler that counted them.
    ~AberrationEffect() { effect.reset(); }
    void set(const char* key, const QVariant& v) {
        effect->setValue(QStringLiteral("ChromaticAberration.") + key, v);
    }
    // Distortions on all three channels, off-centre, so that the source tiles are needed.
    void setBusy() {
        set("redAmount", 80);
        set("redPosX", 30);
        set("greenAmount", -45);
        set("greenSqueeze", 0.5);
        set("greenY", 3);
        set("blueAmount", 100);
        set("bluePosY", 100);
    }

    // Declared before effect, so the handler is in place when the constructor body allocates the
    // effect.
    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler scope{&memory};
    EffectPtr effect;
};

// The same settings in a module instance of its own, rendered by the harness.
fx::PixelBufferPtr harnessRender(Effect& effect, const fx::PixelBuffer& picture) {
    vtest::EffectInstance instance(chromaticAberrationDescriptor);
    // Index 0 is the input parameter, so copying starts at 1. Only range parameters are copied, by
    // their record keys, into the harness instance.
    for (int i = 1; i < effect.parameterCount(); ++i) {
        const Parameter* p = effect.parameter(i);
        if (p->type() == fx::ParamRange) instance.set(p->record()->key, p->record()->v.range.value);
    }
    return vtest::renderWhole(instance.get(), picture);
}

// The whole picture in one render through the effect (a reduced proxy of itself, mode 1).
fx::PixelBufferPtr renderThrough(Effect& effect, const fx::PixelBuffer& picture,
                                 bool* finished = nullptr, PictureCaller* caller = nullptr) {
    // The render writes into a clone, so the caller's picture stays untouched for the comparison.
    fx::PixelBufferPtr buffer = picture.clone();
    ProxyPtr proxy(new Proxy("whole", nullptr, buffer, QSize(picture.width, picture.height)));
    PictureCaller own(picture, 1);
    // A caller passed in replaces the local one, so a test can stop the render or count its
    // progress.
    const bool done = effect.render(proxy, picture.bounds, buffer->bounds, caller ? *caller : own);
    if (finished) *finished = done;
    return buffer;
}

// Band by band as the final render does it: margins from sourceRect, a region proxy per band
// over the band grown by the margins, the band's inner part kept.
fx::PixelBufferPtr renderBands(Effect& effect, const fx::PixelBuffer& picture, int bandHeight) {
    // Ceiling division: 70 rows in bands of 33 give (70 + 32) / 33 = 3 bands, the last one 4 rows
    // tall.
    const int bands = (picture.height + bandHeight - 1) / bandHeight;
    PictureCaller caller(picture, bands);
    fx::Rect grown;
    // sourceRect is asked for one band at the origin. How far the bottom grows past bandHeight is
    // the margin, clamped at zero. For example, modules with margins 1 and 2 grow the bottom from
    // 8 to 11, which gives a margin of 3.
    effect.sourceRect(grown, ProxyPtr(), fx::Rect{0, 0, bandHeight, picture.width}, caller);
    const int margin = std::max(0, grown.bottom - bandHeight);
    fx::PixelBufferPtr out = picture.clone();
    for (int top = 0; top < picture.height; top += bandHeight) {
        const fx::Rect band{top, 0, std::min(top + bandHeight, picture.height), picture.width};
        // Each band spans the full width, so left and right are clamped straight back to the
        // picture's edges. Only rows are added, and fewer of them at the top and bottom edges.
        const fx::Rect read{std::max(0, band.top - margin), std::max(0, band.left - margin),
                            std::min(picture.height, band.bottom + margin),
                            std::min(picture.width, band.right + margin)};
        fx::PixelBufferPtr buffer(
            new fx::PixelBuffer(read.width(), read.height(), 4, picture.bytesPerChannel));
        buffer->blit(picture, read, fx::Point{0, 0});
        ProxyPtr proxy(new Proxy("", nullptr, buffer, QSize(picture.width, picture.height)));
        proxy->setRegion(band);
        EXPECT_TRUE(effect.render(proxy, band, buffer->bounds, caller));
        // Only the band's own rows are copied back, shifted by where the read began. For band rows
        // 33 to 66 with a margin of 3, the read starts at row 30, so buffer rows 3 to 36 land on
        // picture rows 33 to 66.
        out->blit(*buffer,
                  fx::Rect{band.top - read.top, band.left - read.left, band.bottom - read.top,
                           band.right - read.left},
                  fx::Point{band.left, band.top});
    }
    return out;
}

TEST(FilterEffect, WrapsEveryRecordUnderItsId) {
    AberrationEffect ca;
    Effect& e = *ca.effect;
    EXPECT_EQ(e.name(), "ChromaticAberration");
    // The count includes the input parameter at index 0 and the keyless group ends.
    ASSERT_EQ(e.parameterCount(), 26);
    for (int i = 0; i < e.parameterCount(); ++i) {
        const Parameter* p = e.parameter(i);
        if (p->record()->key) {
            EXPECT_EQ(p->id(), "ChromaticAberration." + QString(p->record()->key));
            EXPECT_EQ(e.parameter(p->id()), p);
        } else {
            EXPECT_TRUE(p->id().isNull());  // group ends
        }
    }
    EXPECT_EQ(e.parameter("ChromaticAberration.nothing"), nullptr);
    EXPECT_EQ(e.parameter(""), nullptr);
    // Indices outside 0 to 25 give null on either side.
    EXPECT_EQ(e.parameter(-1), nullptr);
    EXPECT_EQ(e.parameter(26), nullptr);
    EXPECT_EQ(e.inputCount(), 1);
    // The only input is also parameter 0, so the main parameter is the first record after it.
    EXPECT_EQ(e.input(0), e.parameter(0));
    EXPECT_NE(dynamic_cast<InputParameter*>(e.input(0)), nullptr);
    EXPECT_EQ(e.input(1), nullptr);
    EXPECT_EQ(e.mainParameter(), e.parameter(1));
    EXPECT_TRUE(e.hasFlag40());  // a lens-geometry module
    EXPECT_TRUE(e.parameter(0)->record() != nullptr);
}

TEST(FilterEffect, AdoptingAnInstanceNotifiesItsNotifyingRecords) {
    probe::calls().clear();
    ProbeEffect fx;
    // Adopting the instance alone sends the gain record one change notice, before any value is
    // set.
    EXPECT_EQ(probe::count("changed:" + std::to_string(probe::kGain)), 1);
    EXPECT_TRUE(fx->parameter(0)->record() - fx["gain"]->record() != 0);
    EXPECT_FALSE(fx->hasFlag40());
    // A null instance is refused, and the parameter count stays as it was.
    EXPECT_FALSE(fx->addPlugin("Null", nullptr));
    EXPECT_EQ(fx->parameterCount(), probe::kCount);
}

TEST(FilterEffect, ClonesHaveTheModuleDefaults) {
    probe::calls().clear();
    ProbeEffect fx;
    fx.effect->setValue("Probe.gain", 40);
    fx.effect->setValue("Probe.view", "Original");
    // The clone starts from the module's defaults, not from the gain of 40 and "Original" set
    // above. Groups are exempt from the default check.
    EffectPtr copy = fx.effect->clone();
    EXPECT_EQ(probe::count("clone"), 1);
    EXPECT_EQ(copy->name(), "Probe");
    EXPECT_EQ(copy->parameterCount(), fx->parameterCount());
    for (int i = 1; i < copy->parameterCount(); ++i) {
        EXPECT_EQ(copy->parameter(i)->id(), fx->parameter(i)->id());
        EXPECT_TRUE(copy->parameter(i)->isDefault() || copy->parameter(i)->type() == fx::ParamGroup)
            << copy->parameter(i)->id().toStdString();
    }
    copy->setValue("Probe.gain", 10);
    // Changing the clone leaves the original's gain at 40.
    EXPECT_EQ(fx["gain"]->value(), QVariant(40.0));
    copy.reset();
    EXPECT_EQ(probe::count("destroy"), 1);
    // Once the clone is gone, its instance's block has been released too.
    EXPECT_EQ(fx.memory.liveBlocks(), 1u);  // only the original's instance
}

TEST(FilterEffect, CurrentPresetHoldsWhatDiffersFromTheDefaults) {
    ProbeEffect fx;
    fx.effect->setValue("Probe.gain", 40);  // the module sets echo to 20 as well
    fx.effect->setValue("Probe.center", QPointF(0.5, 0.5));
    const PresetPtr p = fx.effect->currentPreset();
    EXPECT_EQ(p->name(), "Probe");
    EXPECT_EQ(p->effectId(), "Probe");
    EXPECT_EQ(p->filterName(), "Probe");
    // Keys come in sorted order. echo is listed although only gain was set, because the module
    // changed it along with gain.
    EXPECT_EQ(p->values().keys(),
              (QStringList{"Probe.center", "Probe.echo", "Probe.gain", "Probe.more"}));
    EXPECT_EQ(p->values()["Probe.more"], QVariant(true));  // a group's open state

    FilterPtr filter(new Filter("Probe Soft", "Tests", "Probe"));
    // With a filter attached, the preset takes the filter's name both as its own name and as its
    // filter name. An empty EffectRef gives no preset at all.
    const PresetPtr named = EffectRef(fx.effect, filter).currentPreset();
    EXPECT_EQ(named->name(), "Probe Soft");
    EXPECT_EQ(named->filterName(), "Probe Soft");
    EXPECT_FALSE(EffectRef().currentPreset());
}

TEST(Effect, ApplyPresetSetsNamedValuesAndResetsTheRest) {
    ProbeEffect fx;
    fx.effect->setValue("Probe.margin", 7);
    fx.effect->setValue("Probe.center", QPointF(0.3, 0.3));
    fx.effect->setValue("Probe.texture", "mine.png");
    // Counting starts here, so the setup values above send no counted signals.
    Signals s(fx.effect.get());

    PresetPtr preset(new Preset("P", "Probe", "Probe"));
    preset->setValue("Probe.gain", QString("40"));  // text, as read from a catalogue
    preset->setValue("Probe.tint", QString("#ff0000"));
    preset->setValue("Probe.center", QString("(0.1,-0.2)"));
    preset->setValue("Probe.unknown", 5);  // skipped, never dereferenced
    preset->setValue("Other.gain", 5);
    fx.effect->applyPreset(preset);
    // Applying a preset sends a single beginChange and a single changed, however many values it
    // holds.
    EXPECT_EQ(s.begin, 1);
    EXPECT_EQ(s.changed, 1);
    // The text "40" from the preset is converted to the number 40.
    EXPECT_EQ(fx["gain"]->value(), QVariant(40.0));
    EXPECT_EQ(fx["echo"]->value(), QVariant(20.0));  // set by the module
    EXPECT_EQ(fx["tint"]->value().value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(valueText::same(fx["center"]->value(), QPointF(0.1, -0.2)));
    // margin and texture were set before but are missing from the preset, so applying it resets
    // them.
    EXPECT_TRUE(fx["margin"]->isDefault());
    EXPECT_TRUE(fx["texture"]->isDefault());
    // After applying, no parameter is left marked as changed, whether by the user or by the
    // effect.
    for (int i = 1; i < fx->parameterCount(); ++i) {
        EXPECT_FALSE(fx->parameter(i)->isChanged());
        EXPECT_FALSE(fx->parameter(i)->isChangedByEffect());
    }

    // A preset of no values restores every default.
    fx.effect->applyPreset(PresetPtr(new Preset("Probe", "Probe")));
    for (int i = 1; i < fx->parameterCount(); ++i) {
        const Parameter* p = fx->parameter(i);
        if (p->type() != fx::ParamGroup) {
            EXPECT_TRUE(p->isDefault()) << p->id().toStdString();
        }
    }
    // A null preset sends no signal, so changed stays at 2, one for each real apply.
    fx.effect->applyPreset(PresetPtr());  // nothing to apply
    EXPECT_EQ(s.changed, 2);
}

TEST(Effect, CurrentPresetAppliedToAFreshEffectGivesTheSameValues) {
    ProbeEffect fx, other;
    fx.effect->setValue("Probe.gain", 12.5);
    fx.effect->setValue("Probe.view", "Original");
    fx.effect->setValue("Probe.center", QPointF(-0.375, 0.0625));
    fx.effect->setValue("Probe.tint", QColor(1, 2, 3));
    fx.effect->setValue("Probe.curve", QByteArray("xyz"));
    fx.effect->setValue("Probe.more", false);
    const PresetPtr preset = fx.effect->currentPreset();
    other.effect->applyPreset(preset);
    // The round trip covers a number, a text choice, a point, a colour, a byte array and a group's
    // state.
    EXPECT_TRUE(other.effect->currentPreset()->hasSameValues(*preset));
    EXPECT_EQ(other["curve"]->value(), QVariant(QByteArray("xyz")));
}

// Applying a preset and taking one from the effect both make an effect of their own: when the
// host refuses the memory for it, the refusal reaches the run's handler and the effect is left
// as it was, never silently half done.
TEST(Effect, RefusedMemoryWhileApplyingOrTakingAPresetIsReported) {
    ProbeEffect fx;
    fx.effect->setValue("Probe.gain", 40);
    PresetPtr preset(new Preset("P", "Probe", "Probe"));
    preset->setValue("Probe.gain", 12.5);
    // Each step runs with every allocation refused. Refusal is turned off before the values are
    // read.
    const std::function<void()> steps[] = {
        [&] { fx.effect->applyPreset(preset); },
        [&] { fx.effect->currentPreset(); },
    };
    for (const auto& step : steps) {
        fx.memory.refuseFrom(0);
        EXPECT_THROW(step(), std::bad_alloc);
        fx.memory.refuseFrom(-1);
        // Gain stays at 40, and echo at the 20 the module set with it, so the refused step changed
        // nothing.
        EXPECT_EQ(fx["gain"]->value(), QVariant(40.0));
        EXPECT_EQ(fx["echo"]->value(), QVariant(20.0));
    }
}

TEST(Effect, SetValueSignalsOnlyRealChanges) {
    probe::calls().clear();
    ProbeEffect fx;
    Signals s(fx.effect.get());
    fx.effect->setValue("Probe.gain", 0.0);  // the current value
    fx.effect->setValue("Probe.gain", "0");  // the same, as text
    fx.effect->setValue("Probe.gain", -20);  // clamps to the current value
    fx.effect->setValue("Probe.gain", "junk");
    fx.effect->setValue("Probe.nothing", 3);  // no such parameter
    // None of the five calls above changes a value, so neither signal fires.
    EXPECT_EQ(s.begin, 0);
    EXPECT_EQ(s.changed, 0);
    EXPECT_EQ(probe::count("changed:3"), 1);  // from adoption only

    // A real change sends one of each signal, and the module hears it: changed:3 rises to 2.
    fx.effect->setValue("Probe.gain", 30);
    EXPECT_EQ(s.begin, 1);
    EXPECT_EQ(s.changed, 1);
    EXPECT_EQ(probe::count("changed:3"), 2);
    fx.effect->setValue("Probe.echo", 5);  // does not notify
    // echo still raises the effect's changed count, but the module gets no notice for record 4.
    EXPECT_EQ(s.changed, 2);
    EXPECT_EQ(probe::count("changed:4"), 0);

    fx.effect->setValue("Probe.more", false);  // a group: set without signals
    EXPECT_EQ(fx["more"]->value(), QVariant(false));
    EXPECT_EQ(s.changed, 2);
    // invalidate sends both signals with no value changed, bringing begin to 2 and changed to 3.
    fx.effect->invalidate();
    EXPECT_EQ(s.changed, 3);
    EXPECT_EQ(s.begin, 2);
}

TEST(Effect, SaveAndLoadParameters) {
    ProbeEffect fx, other;
    fx.effect->setValue("Probe.gain", 33.5);
    fx.effect->setValue("Probe.center", QPointF(0.25, -0.125));
    fx.effect->setValue("Probe.view", "Original");
    // A byte array that contains a zero byte, to check that it survives the text round trip.
    fx.effect->setValue("Probe.curve", QByteArray("\x00\x01", 2));
    QDomDocument doc;
    QDomElement root = doc.createElement("effect");
    EXPECT_TRUE(fx.effect->save(root));
    // One element per parameter with an id, group ends left out.
    EXPECT_EQ(root.elementsByTagName("parameter").size(), probe::kCount - 1);

    // Unknown ids and values that do not convert are passed over.
    QDomElement junk = doc.createElement("parameter");
    junk.setAttribute("id", "Probe.nothing");
    junk.appendChild(doc.createTextNode("1"));
    root.appendChild(junk);
    QDomElement noId = doc.createElement("parameter");
    noId.appendChild(doc.createTextNode("1"));
    root.appendChild(noId);

    // Calls are cleared, so only the notices sent during the load are counted.
    probe::calls().clear();
    Signals s(other.effect.get());
    EXPECT_TRUE(other.effect->load(root));
    // The load sends no changed signal from the effect.
    EXPECT_EQ(s.changed, 0);
    EXPECT_EQ(probe::count("changed:3"), 1);  // notifying parameters hear of the load
    // Every parameter after the input reads back as the same text, including those that were never
    // set.
    for (int i = 1; i < fx->parameterCount(); ++i)
        EXPECT_EQ(valueText::toText(other->parameter(i)->value()),
                  valueText::toText(fx->parameter(i)->value()))
            << fx->parameter(i)->id().toStdString();

    QDomElement empty = doc.createElement("effect");
    probe::calls().clear();
    // An element with no parameters changes no value and returns true, yet the gain record is
    // notified once.
    EXPECT_TRUE(other.effect->load(empty));
    EXPECT_EQ(other["gain"]->value(), QVariant(33.5));
    EXPECT_EQ(probe::count("changed:3"), 1);

    QDomElement garbage = doc.createElement("effect");
    for (const char* key : {"gain", "center", "tint", "stop", "view"}) {
        QDomElement e = doc.createElement("parameter");
        e.setAttribute("id", QString("Probe.") + key);
        e.appendChild(doc.createTextNode("@@"));
        garbage.appendChild(e);
    }
    // None of the "@@" texts converts, so each value stays as loaded: gain 33.5, center (0.25,
    // -0.125), view "Original".
    other.effect->load(garbage);
    EXPECT_EQ(other["gain"]->value(), QVariant(33.5));
    EXPECT_TRUE(valueText::same(other["center"]->value(), QPointF(0.25, -0.125)));
    EXPECT_EQ(other["view"]->value(), QVariant(QString("Original")));
}

TEST(FilterEffect, RendersChromaticAberrationIntoAProxy) {
    // The 8-bit and 16-bit cases: 1 and 2 bytes per channel.
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        AberrationEffect ca;
        ca.setBusy();
        const fx::PixelBufferPtr picture = vtest::makeScene(90, 70, bytes);
        bool finished = false;
        const fx::PixelBufferPtr whole = renderThrough(*ca.effect, *picture, &finished);
        EXPECT_TRUE(finished);
        // The busy settings must visibly change the picture, or the equalities below would show
        // nothing.
        EXPECT_GT(maxDifference(*whole, *picture), 0);
        // The effect's render matches the module run alone in the harness, pixel for pixel.
        EXPECT_EQ(maxDifference(*whole, *harnessRender(*ca.effect, *picture)), 0);
        // Bands of a region proxy each read the picture around them through the source
        // tiles, and together give the whole render.
        for (int band : {16, 33, 70}) {
            // 16 and 33 leave a short last band, while 70 makes a single band.
            const fx::PixelBufferPtr banded = renderBands(*ca.effect, *picture, band);
            EXPECT_EQ(maxDifference(*banded, *whole), 0)
                << band << ": " << vtest::firstDifference(*banded, *whole);
        }
    }
}

TEST(FilterEffect, AnInactiveEffectCopiesTheSourceThrough) {
    AberrationEffect ca;
    const fx::PixelBufferPtr picture = vtest::makeScene(40, 30, 2);
    bool finished = false;
    // With every value at its default, the render copies the source unchanged and still reports
    // finished.
    EXPECT_EQ(maxDifference(*renderThrough(*ca.effect, *picture, &finished), *picture), 0);
    EXPECT_TRUE(finished);
    ca.setBusy();
    ca.set("view", "Original");
    // view set to "Original" copies the source through, even with the busy distortions set.
    EXPECT_EQ(maxDifference(*renderThrough(*ca.effect, *picture, &finished), *picture), 0);
    EXPECT_TRUE(finished);
}

TEST(FilterEffect, CancelStopsTheRenderAndIsReported) {
    AberrationEffect ca;
    ca.setBusy();
    const fx::PixelBufferPtr picture = vtest::makeScene(64, 200, 1);
    PictureCaller caller(*picture, 1);
    // The caller asks to stop after its first progress report.
    caller.stopAfterProgress(1);
    bool finished = true;
    renderThrough(*ca.effect, *picture, &finished, &caller);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(caller.canceled);
    // Exactly one progress report is made before the render stops.
    EXPECT_EQ(caller.progressCalls(), 1);
    // The cancel is sticky: the same caller gets nothing more rendered.
    renderThrough(*ca.effect, *picture, &finished, &caller);
    EXPECT_FALSE(finished);
}

TEST(FilterEffect, MarginsAddUpAlongTheChain) {
    ProbeEffect fx;
    fx->addPlugin("Second", probe::descriptor.create());
    fx.effect->setValue("Probe.margin", 2);
    fx.effect->setValue("Second.margin", 3);
    const fx::PixelBufferPtr picture = vtest::makeScene(60, 40, 1);
    PictureCaller caller(*picture, 2);
    fx::Rect grown;
    fx.effect->sourceRect(grown, ProxyPtr(), fx::Rect{10, 20, 20, 30}, caller);
    // The margins add up, 2 + 3 = 5 on every side. Rows 10 to 20 and columns 20 to 30 grow to rows
    // 5 to 25 and columns 15 to 35.
    EXPECT_EQ(grown, (fx::Rect{5, 15, 25, 35}));
    fx.effect->setValue("Second.margin", 0);
    fx.effect->sourceRect(grown, ProxyPtr(), fx::Rect{10, 20, 20, 30}, caller);
    // With the second module at 0, only the first module's margin of 2 remains.
    EXPECT_EQ(grown, (fx::Rect{8, 18, 22, 32}));
}

TEST(FilterEffect, ChainedModulesReadTheOutputBeforeThem) {
    const fx::PixelBufferPtr picture = vtest::makeScene(50, 45, 2);
    ProbeEffect two;
    two->addPlugin("Second", probe::descriptor.create());
    two.effect->setValue("Probe.margin", 1);
    two.effect->setValue("Second.margin", 2);
    ProbeEffect one;
    one.effect->setValue("Probe.margin", 3);
    // Two square maximum filters of radius 1 and 2 make one of radius 3.
    EXPECT_EQ(
        maxDifference(*renderThrough(*two.effect, *picture), *renderThrough(*one.effect, *picture)),
        0);
    // And band by band with the margins from sourceRect the result is the same.
    const fx::PixelBufferPtr banded = renderBands(*two.effect, *picture, 8);
    const fx::PixelBufferPtr whole = renderThrough(*one.effect, *picture);
    EXPECT_EQ(maxDifference(*banded, *whole), 0) << vtest::firstDifference(*banded, *whole);
}

TEST(FilterEffect, AStopDuringTheFirstModuleEndsBeforeTheSecondPrepares) {
    ProbeEffect fx;
    fx->addPlugin("Second", probe::descriptor.create());
    fx.effect->setValue("Probe.stop", true);
    const fx::PixelBufferPtr picture = vtest::makeScene(20, 20, 1);
    PictureCaller caller(*picture, 1);
    caller.stopAfterProgress(1);
    probe::calls().clear();
    bool finished = true;
    renderThrough(*fx.effect, *picture, &finished, &caller);
    EXPECT_FALSE(finished);
    // The log holds only the first module's three calls. The second module never prepares.
    EXPECT_EQ(probe::calls(), (std::vector<std::string>{"prepare", "isActive", "render"}));
}

TEST(FilterEffect, AnInactiveOnlyModuleLeavesTheBufferAndSucceeds) {
    ProbeEffect fx;
    fx.effect->setValue("Probe.margin", 2);
    fx.effect->setValue("Probe.view", "Original");
    const fx::PixelBufferPtr picture = vtest::makeScene(20, 20, 1);
    probe::calls().clear();
    bool finished = false;
    EXPECT_EQ(maxDifference(*renderThrough(*fx.effect, *picture, &finished), *picture), 0);
    EXPECT_TRUE(finished);
    // With the only module inactive, rendering is skipped after one isActive check, and the margin
    // of 2 changes no pixel.
    EXPECT_EQ(probe::count("render"), 0);
    EXPECT_EQ(probe::count("isActive"), 1);
}

TEST(FilterEffect, RefusesWhatItCannotRender) {
    ProbeEffect fx;
    fx.effect->setValue("Probe.margin", 1);
    const fx::PixelBufferPtr picture = vtest::makeScene(10, 10, 1);
    PictureCaller caller(*picture, 1);
    // A null proxy, a proxy with no buffer and a three-channel buffer are each refused.
    EXPECT_FALSE(fx.effect->render(ProxyPtr(), picture->bounds, picture->bounds, caller));
    ProxyPtr empty(new Proxy("", nullptr, fx::PixelBufferPtr(), QSize(10, 10)));
    EXPECT_FALSE(fx.effect->render(empty, picture->bounds, picture->bounds, caller));
    ProxyPtr threeChannels(
        new Proxy("", nullptr, fx::PixelBufferPtr(new fx::PixelBuffer(10, 10, 3, 1)), QSize()));
    EXPECT_FALSE(fx.effect->render(threeChannels, picture->bounds, picture->bounds, caller));

    // A rectangle outside the buffer renders nothing and is not a failure; one that reaches
    // past the buffer is cut to it.
    fx::PixelBufferPtr buffer = picture->clone();
    ProxyPtr proxy(new Proxy("", nullptr, buffer, QSize(10, 10)));
    EXPECT_TRUE(fx.effect->render(proxy, picture->bounds, fx::Rect{20, 20, 30, 30}, caller));
    EXPECT_EQ(maxDifference(*buffer, *picture), 0);
    // The rectangle from -5 to 50 is cut to the 10 by 10 buffer, so the probe renders over the
    // whole picture and changes it.
    EXPECT_TRUE(fx.effect->render(proxy, picture->bounds, fx::Rect{-5, -5, 50, 50}, caller));
    EXPECT_GT(maxDifference(*buffer, *picture), 0);
}

}  // namespace

namespace {

// The Blur module links its two sizes while "gang" is on; setting them up marks the first size
// as changed by the module before any edit.
TEST(FilterEffect, AFreshEffectCarriesNoChangeMarks) {
    // The handler is installed before the prototype is made. Locals are destroyed in reverse
    // order, so the handler outlives the prototype.
    vtest::CountingMemoryHandler memory;
    vtest::ScopedMemoryHandler scope(&memory);
    RefPtr<FilterEffect> prototype(new FilterEffect("FastBlur"));
    ASSERT_TRUE(prototype->addPlugin("FastBlur", blurDescriptor.create()));
    // The prototype and a fresh clone of it are checked alike.
    for (const EffectPtr& e : {EffectPtr(prototype), prototype->clone()}) {
        for (int i = 0; i < e->parameterCount(); ++i) {
            EXPECT_FALSE(e->parameter(i)->isChanged()) << i;
            EXPECT_FALSE(e->parameter(i)->isChangedByEffect()) << i;
        }
        // Applied in id order while the gang is still on, every value lands as written.
        PresetPtr smear(new Preset("Smear", "FastBlur", "Blur"));
        smear->setValue("FastBlur.blurX", "60");
        smear->setValue("FastBlur.blurY", "0");
        smear->setValue("FastBlur.gang", "false");
        e->applyPreset(smear);
        // blurY stays 0 although blurX was set to 60 while the gang was still on.
        EXPECT_EQ(e->parameter("FastBlur.blurX")->value(), 60.0);
        EXPECT_EQ(e->parameter("FastBlur.blurY")->value(), 0.0);
        EXPECT_EQ(e->parameter("FastBlur.gang")->value(), false);
    }
}

}  // namespace
