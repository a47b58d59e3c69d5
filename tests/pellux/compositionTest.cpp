/*
 * Checks how a composition keeps its layers in an ordered, doubly linked chain, which signals it
 * and its layers emit and in what order, and how it tracks the active layer, the viewed layers and
 * the crop. It also checks how a layer takes an effect from a preset and keeps a list of masks.
 * Each test builds its own composition and records signals through CompositionLog and LayerLog,
 * then compares the recorded sequence exactly. Layers are made with new and handed over; clear()
 * deletes them, while a layer taken out with removeLayer is deleted by the test itself.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "pellux/composition.h"
#include "pellux/layer.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "tests/pellux/modelFixture.h"
#include "tests/pellux/testMask.h"

namespace {

using vtest::kTestCatalogue;

// Every signal of a composition, in the order they came.
struct CompositionLog {
    // Each entry names the signal, with the layer's name where one is passed, or "-" when no layer
    // is active.
    explicit CompositionLog(Composition& c) {
        QObject::connect(&c, &Composition::cleared, [this] { log << "cleared"; });
        QObject::connect(&c, &Composition::changed, [this] { log << "changed"; });
        QObject::connect(&c, &Composition::layerAdded,
                         [this](Layer* l) { log << "added:" + l->name(); });
        QObject::connect(&c, &Composition::layerRemoved,
                         [this](Layer* l) { log << "removed:" + l->name(); });
        QObject::connect(&c, &Composition::viewSelectionChanged, [this] { log << "view"; });
        QObject::connect(&c, &Composition::layerActivated,
                         [this](Layer* l) { log << "active:" + (l ? l->name() : "-"); });
        QObject::connect(&c, &Composition::cropChanged, [this] { log << "crop"; });
    }
    // Returns what was recorded and empties the log, so each check sees only the signals since the
    // previous take.
    QStringList take() { return std::exchange(log, {}); }
    QStringList log;
};

// The begin and end of changes a layer announces.
struct LayerLog {
    // The index passed with activeMaskChanged is recorded as is, including -1 while no mask is
    // active.
    explicit LayerLog(Layer* l) {
        QObject::connect(l, &Layer::beginChange, [this] { log << "begin"; });
        QObject::connect(l, &Layer::changed, [this] { log << "changed"; });
        QObject::connect(l, &Layer::maskChanged, [this] { log << "mask"; });
        QObject::connect(l, &Layer::stateChanged, [this] { log << "state"; });
        QObject::connect(l, &Layer::renamed, [this] { log << "renamed"; });
        QObject::connect(l, &Layer::activeMaskChanged,
                         [this](int i) { log << QString("active:%1").arg(i); });
    }
    QStringList take() { return std::exchange(log, {}); }
    QStringList log;
};

class CompositionTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Each test starts from the test catalogue, which supplies the filters looked up by name
        // below.
        writeFactory(kTestCatalogue);
        startCatalogue();
    }
};

TEST_F(CompositionTest, LayersAreChainedInListOrder) {
    Composition c;
    // The composition made while none exists becomes the instance.
    EXPECT_EQ(Composition::instance(), &c);
    auto* a = new Layer("A");
    auto* b = new Layer("B");
    auto* mid = new Layer("Mid");
    // A layer outside any composition reports position -1.
    EXPECT_EQ(a->position(), -1);
    CompositionLog log(c);
    c.insertLayer(a);
    // An index of -1 appends and 1 inserts between, so a, b then mid at 1 gives a, mid, b.
    c.insertLayer(b, -1);
    c.insertLayer(mid, 1);
    EXPECT_EQ(c.layers(), (QList<Layer*>{a, mid, b}));
    EXPECT_EQ(c.firstLayer(), a);
    EXPECT_EQ(c.lastLayer(), b);
    for (int i = 0; i < 3; ++i) {
        Layer* l = c.layers()[i];
        EXPECT_EQ(l->position(), i);
        EXPECT_EQ(l->composition(), &c);
        EXPECT_EQ(l->previous(), i ? c.layers()[i - 1] : nullptr);
        EXPECT_EQ(l->next(), i < 2 ? c.layers()[i + 1] : nullptr);
    }
    EXPECT_FALSE(a->hasPrevious());
    EXPECT_TRUE(b->hasPrevious());
    // Each insertion emits layerAdded and then changed.
    EXPECT_EQ(log.take(),
              (QStringList{"added:A", "changed", "added:B", "changed", "added:Mid", "changed"}));
    // Inserting a layer that is already there is ignored, whatever index is given.
    c.insertLayer(mid, 0);  // already in: stays where it is
    EXPECT_EQ(c.layers(), (QList<Layer*>{a, mid, b}));

    // Every layer hears of a change of the list, the bottom one first.
    LayerLog la(a), lb(b);
    // Here the layer below the removed one gets beginChange and changed, while the one above gets
    // only changed.
    c.removeLayer(mid);
    EXPECT_EQ(mid->composition(), nullptr);
    EXPECT_EQ(mid->position(), -1);
    EXPECT_EQ(mid->previous(), nullptr);  // out of the chain: no neighbours left
    EXPECT_EQ(mid->next(), nullptr);
    EXPECT_EQ(b->previous(), a);
    EXPECT_EQ(la.take(), (QStringList{"begin", "changed"}));
    EXPECT_EQ(lb.take(), QStringList{"changed"});
    EXPECT_EQ(log.take(), (QStringList{"removed:Mid", "changed"}));
    // After removeLayer the layer belongs to the caller again.
    delete mid;
}

TEST_F(CompositionTest, AddedLayersAreLinkedAsEachArrives) {
    Composition c;
    auto* first = new Layer("First");
    c.insertLayer(first);
    // What a listener sees of each layer as it is announced.
    QStringList seen;
    // When layerAdded fires, the layer's position and links must already be set, and the next
    // layer must not be linked yet.
    QObject::connect(&c, &Composition::layerAdded, [&](Layer* l) {
        seen << QString("%1@%2 after %3, next %4")
                    .arg(l->name())
                    .arg(l->position())
                    .arg(l->previous() ? l->previous()->name() : "-")
                    .arg(l->next() ? l->next()->name() : "-");
    });
    auto* a = new Layer("A");
    auto* b = new Layer("B");
    // Layers already in the chain, and repeats in the list, are added once.
    c.addLayers({a, first, b, a, nullptr});
    // The nullptr, the repeat of A and the already present First are skipped, so only A and B are
    // announced, once each.
    EXPECT_EQ(seen, (QStringList{"A@1 after First, next -", "B@2 after A, next -"}));
    EXPECT_EQ(c.layers(), (QList<Layer*>{first, a, b}));
    for (int i = 0; i < 3; ++i) {
        Layer* l = c.layers()[i];
        EXPECT_EQ(l->position(), i);
        EXPECT_EQ(l->previous(), i ? c.layers()[i - 1] : nullptr);
        EXPECT_EQ(l->next(), i < 2 ? c.layers()[i + 1] : nullptr);
    }
    // A layer taken out may come back, at the end.
    c.removeLayer(a);
    // A layer added again goes to the end: first, b, a, with a at position 2.
    c.addLayers({a});
    EXPECT_EQ(c.layers(), (QList<Layer*>{first, b, a}));
    EXPECT_EQ(a->previous(), b);
    EXPECT_EQ(b->next(), a);
    EXPECT_EQ(a->position(), 2);
}

TEST_F(CompositionTest, ActiveAndViewedLayers) {
    Composition c;
    auto* a = new Layer("A");
    auto* b = new Layer("B");
    c.addLayers({a, b});
    CompositionLog log(c);
    // Activating the same layer twice, or viewing the same list twice, signals only once; view(b)
    // then narrows the view and signals again.
    c.activate(b);
    c.activate(b);
    EXPECT_EQ(c.activeLayer(), b);
    EXPECT_TRUE(b->isActive());
    c.view(QList<Layer*>{a, b});
    c.view(QList<Layer*>{a, b});
    EXPECT_TRUE(a->isViewed() && b->isViewed());
    c.view(b);
    EXPECT_FALSE(a->isViewed());
    EXPECT_EQ(log.take(), (QStringList{"active:B", "view", "view"}));

    // Removing the active, viewed layer empties the whole view.
    c.view(QList<Layer*>{a, b});
    log.take();
    // The active layer is cleared before the view, and both happen before removed and changed.
    c.removeLayer(b);
    EXPECT_EQ(c.activeLayer(), nullptr);
    EXPECT_TRUE(c.viewedLayers().isEmpty());
    EXPECT_FALSE(a->isViewed());
    EXPECT_EQ(log.take(), (QStringList{"active:-", "view", "removed:B", "changed"}));
    delete b;
}

TEST_F(CompositionTest, CropChangesOnlyBeyondRoundingNoise) {
    Composition c;
    c.insertLayer(new Layer("A"));
    CompositionLog log(c);
    LayerLog la(c.firstLayer());
    // Every edge lies within 1e-12 of the unit rectangle, which counts as no change: no crop
    // signal, and the layer hears nothing.
    c.setCrop(QRectF(1e-12, 1e-12, 1 - 1e-12, 1 + 1e-12));
    EXPECT_TRUE(log.take().isEmpty());
    // A real change emits cropChanged, and each layer is told changed.
    c.setCrop(QRectF(0.25, 0, 0.5, 1));
    EXPECT_EQ(c.crop(), QRectF(0.25, 0, 0.5, 1));
    EXPECT_EQ(log.take(), QStringList{"crop"});
    EXPECT_EQ(la.take(), QStringList{"changed"});
}

TEST_F(CompositionTest, ClearDeletesEveryLayerQuietly) {
    Composition c;
    QPointer<Layer> a = new Layer("A"), b = new Layer("B");
    c.addLayers({a, b});
    c.activate(b);
    c.view(b);
    c.setCrop(QRectF(0, 0, 0.5, 0.5));
    CompositionLog log(c);
    // clear() deletes the layers, so the QPointers turn null, and it resets the crop to the unit
    // rectangle; it emits view, active:-, cleared and changed, but no layerRemoved.
    c.clear();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c.layers().isEmpty());
    EXPECT_EQ(c.crop(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(log.take(), (QStringList{"view", "active:-", "cleared", "changed"}));
}

TEST_F(CompositionTest, FirstCompositionStaysCurrentAndALayerDeletedElsewhereIsForgotten) {
    auto first = std::make_unique<Composition>();
    {
        // A second composition neither takes over the instance nor resets it when destroyed.
        Composition second;
        EXPECT_EQ(Composition::instance(), first.get());
    }
    EXPECT_EQ(Composition::instance(), first.get());
    auto* a = new Layer("A");
    auto* b = new Layer("B");
    first->addLayers({a, b});
    first->activate(a);
    first->view(a);
    // Deleting a layer directly drops it from the list, the active layer and the view, and b is
    // relinked as position 0 with no previous layer.
    delete a;
    EXPECT_EQ(first->layers(), QList<Layer*>{b});
    EXPECT_EQ(first->activeLayer(), nullptr);
    EXPECT_TRUE(first->viewedLayers().isEmpty());
    EXPECT_EQ(b->previous(), nullptr);
    EXPECT_EQ(b->position(), 0);
    // Destroying the composition that is the instance sets the instance to null.
    first.reset();
    EXPECT_EQ(Composition::instance(), nullptr);
}

TEST_F(CompositionTest, EffectReferenceAndPresets) {
    Composition c;
    auto* bottom = new Layer("Original");
    auto* top = new Layer("Current");
    c.addLayers({bottom, top});
    LayerLog lb(bottom), lt(top);
    const FilterPtr probeFilter = filters->filter("Probe Filter");

    // The layer takes the filter's name without emitting renamed; the layer above hears only
    // changed.
    bottom->setPreset(probeFilter->defaultPreset());
    EXPECT_EQ(bottom->name(), "Probe Filter");  // named after the filter, without renamed()
    EXPECT_EQ(bottom->filter(), probeFilter);
    const EffectPtr effect = bottom->effect();
    ASSERT_TRUE(effect);
    EXPECT_EQ(lb.take(), (QStringList{"begin", "changed", "state"}));
    EXPECT_EQ(lt.take(), QStringList{"changed"});

    // The same reference again: nothing.
    bottom->setEffectRef(bottom->effectRef());
    EXPECT_TRUE(lb.take().isEmpty());

    // A preset of the same filter changes values of the same effect object.
    bottom->setPreset(probeFilter->presets()[0]);
    EXPECT_EQ(bottom->effect(), effect);
    EXPECT_EQ(effect->parameter("Probe.gain")->value(), 20.0);
    EXPECT_EQ(effect->parameter("Probe.margin")->value(), 0);
    EXPECT_EQ(lb.take(), (QStringList{"begin", "changed"}));  // through the effect's signals
    EXPECT_EQ(lt.take(), QStringList{"changed"});

    // Another filter's preset makes a new effect; the old one no longer reaches the layer.
    bottom->setPreset(filters->filter("Chromatic Aberration")->defaultPreset());
    EXPECT_NE(bottom->effect(), effect);
    EXPECT_EQ(bottom->name(), "Chromatic Aberration");
    lb.take();
    effect->setValue("Probe.gain", 55);
    EXPECT_TRUE(lb.take().isEmpty());

    // A null preset removes the effect and the name.
    bottom->setPreset(PresetPtr());
    EXPECT_FALSE(bottom->effect());
    EXPECT_FALSE(bottom->filter());
    EXPECT_EQ(bottom->name(), "");
    EXPECT_EQ(lb.take(), (QStringList{"begin", "changed", "state"}));

    // Setting the same name twice emits renamed once.
    bottom->setName("Renamed");
    bottom->setName("Renamed");
    EXPECT_EQ(lb.take(), QStringList{"renamed"});
}

TEST_F(CompositionTest, MasksReportTheirChangesUpTheChain) {
    // Neither of these names makes a mask.
    EXPECT_FALSE(Mask::create("test"));
    EXPECT_FALSE(Mask::create(""));
    Composition c;
    auto* bottom = new Layer("A");
    auto* top = new Layer("B");
    c.addLayers({bottom, top});
    LayerLog lb(bottom), lt(top);
    MaskPtr m1(new TestMask(0, 0, 1, 1)), m2(new TestMask(0, 0, 1, 1)),
        m3(new TestMask(0, 0, 1, 1));
    QList<MaskPtr> added, removed;
    QObject::connect(bottom, &Layer::maskAdded, [&](MaskPtr m) { added << m; });
    QObject::connect(bottom, &Layer::maskRemoved, [&](MaskPtr m) { removed << m; });

    // The mask's owner gets begin, changed and mask; the layer above only changed.
    bottom->addMask(m1);
    EXPECT_EQ(lb.take(), (QStringList{"begin", "changed", "mask"}));
    EXPECT_EQ(lt.take(), QStringList{"changed"});
    bottom->setActiveMask(0);
    // Without an index the mask is appended; with index 0 it goes first, giving m3, m1, m2, and
    // active index 0 now points at m3.
    bottom->addMask(m2);  // after the active one
    bottom->addMask(m3, 0);
    EXPECT_EQ(bottom->masks(), (QList<MaskPtr>{m3, m1, m2}));
    EXPECT_EQ(added, (QList<MaskPtr>{m1, m2, m3}));
    EXPECT_EQ(bottom->activeMask(), 0);  // adding does not move the active index
    lb.take();
    lt.take();

    // The two calls together yield a single begin, changed, mask sequence.
    m2->triggerChange();
    m2->change();
    EXPECT_EQ(lb.take(), (QStringList{"begin", "changed", "mask"}));
    EXPECT_EQ(lt.take(), QStringList{"changed"});

    // The active index keeps pointing at the same mask when one before it goes.
    bottom->setActiveMask(2);
    lb.take();
    // With active index 2 (m2), removing index 0 moves the active index to 1 so it still points at
    // m2, and active:1 is emitted between begin and changed.
    bottom->removeMask(0);
    EXPECT_EQ(bottom->activeMask(), 1);
    EXPECT_EQ(bottom->masks()[1], m2);
    EXPECT_EQ(lb.take(), (QStringList{"begin", "active:1", "changed", "mask"}));
    // Removing the active mask at index 1 makes index 0 active.
    bottom->removeMask(1);  // the active one: the one before becomes active
    EXPECT_EQ(bottom->activeMask(), 0);
    EXPECT_EQ(removed, (QList<MaskPtr>{m3, m2}));
    lb.take();
    // A removed mask is disconnected from the layer.
    m2->change();  // a removed mask no longer concerns the layer
    EXPECT_TRUE(lb.take().isEmpty());

    // While the mask is replaced, the active index drops to -1 and comes back to 0 after the mask
    // signal.
    bottom->replaceMask(0, m3);
    EXPECT_EQ(bottom->masks(), QList<MaskPtr>{m3});
    EXPECT_EQ(bottom->activeMask(), 0);
    EXPECT_EQ(lb.take(), (QStringList{"begin", "active:-1", "changed", "mask", "active:0"}));
    // An index beyond the list is ignored without signals.
    bottom->removeMask(5);  // no such mask: nothing
    EXPECT_TRUE(lb.take().isEmpty());
}

}  // namespace
