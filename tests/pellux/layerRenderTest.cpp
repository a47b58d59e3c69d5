/*
 * A 200x150 scene image feeds an ImageHandler whose 120x120 picture is the source of each layer
 * chain. Each layer renders its effect over the output of the layer below. Its LayerObserver
 * caches the result for one size and emits beginChange and changed when it goes stale. rendered()
 * applies a preset's effect alone to a copy, which gives the expected pictures. The probe's render
 * count tells a cache hit from a new render. The tests cover invalidation, stopped renders,
 * reentrant requests, edits during a render, disabled filters, a missing source, long chains on a
 * small stack, observer lifetime, and masks at 8 and 16 bits.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QThread>

#include "pellux/composition.h"
#include "pellux/imageHandler.h"
#include "pellux/layer.h"
#include "pellux/layerObserver.h"
#include "pellux/preset.h"
#include "tests/pellux/modelFixture.h"
#include "tests/pellux/probeModule.h"
#include "tests/pellux/testMask.h"
#include "tests/support/pictures.h"

namespace {

using vtest::kTestCatalogue;
using vtest::maxDifference;
using vtest::sample;

// SetUp asserts that this equals the image handler's proxy size, so observers of this size render
// at the source's own size.
const QSize kThumb(120, 120);

class LayerRenderTest : public vtest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        writeFactory(kTestCatalogue);
        startCatalogue();
        images = std::make_unique<ImageHandler>();
        ASSERT_EQ(images->proxySize(), kThumb);
        images->setImage(&scene);
        // The probe's call log is shared across tests, so it is emptied here and every render
        // count starts at 0.
        probe::calls().clear();
    }
    void TearDown() override {
        // The composition and its layers go before the image handler they render from.
        composition.reset();
        images.reset();
        ModelTest::TearDown();
    }

    PresetPtr preset(const char* filter, int index = -1) const {
        const FilterPtr f = filters->filter(filter);
        // An index of -1 takes the filter's default preset; any other value indexes presets() as
        // given.
        return index < 0 ? f->defaultPreset() : f->presets()[index];
    }
    // Two layers: `bottom` and `top`, each given the preset when there is one.
    void makeTwoLayers(const PresetPtr& bottomPreset, const PresetPtr& topPreset) {
        // Replaces any earlier composition; addLayers puts bottom below top, so top renders on
        // bottom's output.
        composition = std::make_unique<Composition>();
        bottom = new Layer("Original");
        top = new Layer("Current");
        if (bottomPreset) bottom->setPreset(bottomPreset);
        if (topPreset) top->setPreset(topPreset);
        composition->addLayers({bottom, top});
    }
    // The image handler's thumbnail picture, as a copy.
    fx::PixelBufferPtr source() const { return images->proxy(kThumb)->buffer()->clone(); }
    // The effect of the preset rendered alone over a copy of `input`.
    fx::PixelBufferPtr rendered(const PresetPtr& p, const fx::PixelBuffer& input) {
        // Renders the preset's effect alone, over the whole buffer, on a copy of the input, with
        // no layers involved.
        const EffectRef ref = effects->createEffect(p);
        const fx::PixelBufferPtr out = input.clone();
        ProxyPtr proxy(new Proxy("", &scene, out, kThumb));
        vtest::TestCaller caller;
        EXPECT_TRUE(ref.effect->render(proxy, out->bounds, out->bounds, caller));
        return out;
    }

    // A 200x150 scene; the handler's 120x120 thumbnail of it is what every test uses as its
    // source.
    vtest::SceneImage scene{200, 150};
    std::unique_ptr<ImageHandler> images;
    std::unique_ptr<Composition> composition;
    Layer* bottom = nullptr;
    Layer* top = nullptr;
};

// How often an observer told that its picture is out of date.
struct ObserverLog {
    // The lambdas capture this, so the log must outlive any signal the observer still emits.
    explicit ObserverLog(const LayerObserverPtr& o) {
        QObject::connect(o.get(), &LayerObserver::beginChange, [this] { ++begins; });
        QObject::connect(o.get(), &LayerObserver::changed, [this] { ++changes; });
    }
    int begins = 0, changes = 0;
};

TEST_F(LayerRenderTest, TheTopObserverRendersTheSourceThroughTheChain) {
    // The bottom layer has no preset and passes the source through unchanged.
    makeTwoLayers(PresetPtr(), preset("Probe Filter"));  // "Hard": margin 2
    const fx::PixelBufferPtr input = source();
    vtest::TestCaller caller;

    const ProxyPtr below = bottom->observer(kThumb)->proxy(caller, false);
    ASSERT_TRUE(below);
    EXPECT_EQ(maxDifference(*below->buffer(), *input), 0);  // no effect: the source itself

    const LayerObserverPtr observer = top->observer(kThumb);
    const ProxyPtr out = observer->proxy(caller, false);
    ASSERT_TRUE(out);
    const fx::PixelBufferPtr expected = rendered(preset("Probe Filter"), *input);
    // Shows that the probe really alters the picture, so the equality below proves that the effect
    // was applied.
    EXPECT_GT(maxDifference(*expected, *input), 0);
    EXPECT_EQ(maxDifference(*out->buffer(), *expected), 0);
    // The image handler's own picture is untouched.
    EXPECT_EQ(maxDifference(*images->proxy(kThumb)->buffer(), *input), 0);

    // Cached: the same picture again without a render; a copy is the caller's own each time.
    const int renders = probe::count("render");
    // Without a copy, the observer returns its cached proxy itself; with a copy, each call returns
    // a new proxy with its own buffer, and writing into one leaves the cache as it was.
    EXPECT_EQ(observer->proxy(caller, false), out);
    const ProxyPtr copy1 = observer->proxy(caller, true), copy2 = observer->proxy(caller, true);
    EXPECT_NE(copy1, out);
    EXPECT_NE(copy1, copy2);
    EXPECT_NE(copy1->buffer(), out->buffer());
    EXPECT_EQ(maxDifference(*copy1->buffer(), *expected), 0);
    vtest::setSample(*copy1->buffer(), 0, 0, 0, 7);
    EXPECT_EQ(maxDifference(*observer->proxy(caller, false)->buffer(), *expected), 0);
    EXPECT_EQ(probe::count("render"), renders);
}

TEST_F(LayerRenderTest, TheChainStartsFromTheCachedOutputBelow) {
    makeTwoLayers(preset("Probe Filter"), preset("Chromatic Aberration"));
    vtest::TestCaller caller;
    const LayerObserverPtr lower = bottom->observer(kThumb);
    const ProxyPtr lowerOut = lower->proxy(caller, false);
    ASSERT_TRUE(lowerOut);
    // Rendering the bottom layer runs the probe once; the top layer then starts from that cached
    // output, so the count stays 1.
    EXPECT_EQ(probe::count("render"), 1);

    const ProxyPtr out = top->observer(kThumb)->proxy(caller, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(probe::count("render"), 1);  // the probe's output came from the cache
    const fx::PixelBufferPtr expected =
        rendered(preset("Chromatic Aberration"), *lowerOut->buffer());
    EXPECT_EQ(maxDifference(*out->buffer(), *expected), 0);

    // Without the cache below, the whole chain renders, to the same picture.
    lower->invalidate();
    top->observer(kThumb)->invalidate();
    const ProxyPtr again = top->observer(kThumb)->proxy(caller, false);
    // Only probe renders are counted: 2 is the earlier probe render plus the one the chain now
    // repeats.
    EXPECT_EQ(probe::count("render"), 2);
    EXPECT_EQ(maxDifference(*again->buffer(), *expected), 0);
}

TEST_F(LayerRenderTest, AnEditInvalidatesExactlyTheCachesAboveIt) {
    makeTwoLayers(preset("Probe Filter"), preset("Chromatic Aberration"));
    vtest::TestCaller caller;
    const LayerObserverPtr lower = bottom->observer(kThumb), upper = top->observer(kThumb);
    const LayerObserverPtr upperSmall = top->observer(QSize(48, 48));
    ObserverLog lowerLog(lower), upperLog(upper), smallLog(upperSmall);
    ASSERT_TRUE(lower->proxy(caller, false) && upper->proxy(caller, false));

    // Editing the top layer leaves the lower cache and its signals alone, drops the upper cache
    // with one beginChange and one changed, and also signals the 48x48 observer.
    top->effect()->setValue("ChromaticAberration.redAmount", 60);
    EXPECT_TRUE(lower->cachedProxy());
    EXPECT_FALSE(upper->cachedProxy());
    EXPECT_EQ(lowerLog.begins + lowerLog.changes, 0);
    EXPECT_EQ(upperLog.begins, 1);
    EXPECT_EQ(upperLog.changes, 1);
    EXPECT_EQ(smallLog.changes, 1);  // every observer of the layer, whatever its size

    ASSERT_TRUE(upper->proxy(caller, false));
    // Editing the bottom layer drops both caches, since the upper render starts from the lower
    // output.
    bottom->effect()->setValue("Probe.margin", 1);
    EXPECT_FALSE(lower->cachedProxy());
    EXPECT_FALSE(upper->cachedProxy());
    EXPECT_EQ(lowerLog.begins, 1);
    EXPECT_EQ(lowerLog.changes, 1);
    EXPECT_EQ(upperLog.changes, 2);

    // The same value again is no change.
    ASSERT_TRUE(upper->proxy(caller, false));
    bottom->effect()->setValue("Probe.margin", 1);
    EXPECT_TRUE(upper->cachedProxy());

    // A change of the list reaches every layer.
    composition->insertLayer(new Layer("Third"));
    EXPECT_FALSE(upper->cachedProxy());
    EXPECT_EQ(lowerLog.changes, 2);
}

TEST_F(LayerRenderTest, AStoppedRenderLeavesNothingCached) {
    makeTwoLayers(PresetPtr(), preset("Probe Filter"));
    // For both answers of the caller, a stopped render yields no proxy and caches nothing; a
    // caller that does not stop then renders and caches normally.
    top->effect()->setValue("Probe.stop", true);  // the probe asks its caller at the start
    const LayerObserverPtr observer = top->observer(kThumb);
    for (const bool answerCanceled : {true, false}) {
        SCOPED_TRACE(answerCanceled ? "caller reports the cancel" : "caller only stops");
        vtest::TestCaller stopping;
        stopping.stop = true;
        stopping.answerCanceled = answerCanceled;
        EXPECT_FALSE(observer->proxy(stopping, false));
        EXPECT_FALSE(observer->cachedProxy());
    }
    vtest::TestCaller going;
    EXPECT_TRUE(observer->proxy(going, false));  // the next request renders again
    EXPECT_TRUE(observer->cachedProxy());
}

TEST_F(LayerRenderTest, ARequestDuringItsOwnRenderGetsNothing) {
    makeTwoLayers(PresetPtr(), preset("Probe Filter"));
    top->effect()->setValue("Probe.stop", true);
    const LayerObserverPtr observer = top->observer(kThumb);
    vtest::TestCaller caller;
    int nested = 0;
    // The marker starts non-null, so the final check proves that the nested request really
    // returned null.
    ProxyPtr inner(new Proxy("marker", nullptr, fx::PixelBufferPtr(), QSize()));
    // Asks the same observer again from inside its own render's progress callback; the outer
    // render still succeeds.
    caller.onProgress = [&] {
        ++nested;
        inner = observer->proxy(caller, true);
    };
    EXPECT_TRUE(observer->proxy(caller, false));
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(inner);
}

TEST_F(LayerRenderTest, ARenderOvertakenByAnEditIsNotKept) {
    makeTwoLayers(PresetPtr(), preset("Probe Filter"));
    top->effect()->setValue("Probe.stop", true);
    const LayerObserverPtr observer = top->observer(kThumb);
    vtest::TestCaller caller;
    // An edit during the render makes the observer drop that result: the request returns null and
    // nothing is cached, while the next request renders anew and caches its result.
    caller.onProgress = [&] { top->effect()->setValue("Probe.margin", 1); };
    EXPECT_FALSE(observer->proxy(caller, false));
    EXPECT_FALSE(observer->cachedProxy());
    caller.onProgress = nullptr;
    const ProxyPtr fresh = observer->proxy(caller, false);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(observer->cachedProxy(), fresh);
}

TEST_F(LayerRenderTest, DisabledFilterAndMissingPictures) {
    Composition c;
    QDomDocument doc;
    // A layer loaded with filterEnabled="0" outputs the source unchanged, and the probe never
    // renders although the layer names its filter.
    doc.setContent(
        QByteArray("<layer filterEnabled=\"0\"><effect filter=\"Probe Filter\">"
                   "<parameter id=\"Probe.margin\">4</parameter></effect></layer>"));
    auto* disabled = new Layer;
    disabled->load(doc.documentElement());
    c.insertLayer(disabled);
    vtest::TestCaller caller;
    const ProxyPtr out = disabled->observer(kThumb)->proxy(caller, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(maxDifference(*out->buffer(), *source()), 0);
    EXPECT_EQ(probe::count("render"), 0);

    // No source picture: nothing to render.
    images->close();
    // The cached picture from before the close is dropped first; only then does the missing source
    // make the request return null.
    disabled->observer(kThumb)->invalidate();
    EXPECT_FALSE(disabled->observer(kThumb)->proxy(caller, false));
}

TEST_F(LayerRenderTest, AChainOfManyLayersRendersOnASmallStack) {
    // Preset XML may hold any number of layers. Rendering them must not take a stack frame
    // per layer: hosts may call on a thread with a small stack, here 256 KB.
    composition = std::make_unique<Composition>();
    QList<Layer*> layers;
    // 20000 layers; only the bottom one has an effect, so the top of the chain must equal the
    // probe applied once to the source.
    for (int i = 0; i < 20000; ++i) layers << new Layer;
    layers.first()->setPreset(preset("Probe Filter"));  // at the far end of the chain
    composition->addLayers(layers);
    const fx::PixelBufferPtr input = source();
    const ProxyPtr target(new Proxy("", &scene, input->clone(), kThumb));
    vtest::TestCaller caller;
    bool complete = false;
    const std::unique_ptr<QThread> thread(QThread::create(
        [&] { complete = composition->renderChain(target, target->buffer()->bounds, caller); }));
    // A 256 KB stack, which a render taking a frame per layer would overflow.
    thread->setStackSize(256 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait());
    EXPECT_TRUE(complete);
    EXPECT_EQ(maxDifference(*target->buffer(), *rendered(preset("Probe Filter"), *input)), 0);
}

TEST_F(LayerRenderTest, ObserversAreKeptPerSizeAndOutliveTheirLayer) {
    makeTwoLayers(PresetPtr(), preset("Probe Filter"));
    // Observers are kept per size; a second argument of true gives the observer of the layer
    // below, which the bottom layer lacks.
    LayerObserverPtr a = top->observer(kThumb);
    EXPECT_EQ(top->observer(kThumb), a);
    EXPECT_NE(top->observer(QSize(64, 64)), a);
    EXPECT_EQ(top->observer(kThumb, true), bottom->observer(kThumb));
    EXPECT_FALSE(bottom->observer(kThumb, true));
    EXPECT_EQ(top->findObserver(QSize(64, 64), MaskPtr()), LayerObserverPtr());  // let go above
    EXPECT_EQ(a->layer(), top);
    EXPECT_EQ(a->size(), kThumb);

    ObserverLog log(a);
    vtest::TestCaller caller;
    ASSERT_TRUE(a->proxy(caller, false));
    // Once its layer is removed and deleted, the observer has no layer, drops its cache, signals
    // at least one change and returns null.
    composition->removeLayer(top);
    delete top;
    EXPECT_EQ(a->layer(), nullptr);
    EXPECT_FALSE(a->cachedProxy());
    EXPECT_GE(log.changes, 1);
    EXPECT_FALSE(a->proxy(caller, false));
}

// After removeLayer, top renders on the plain source: its own effect only, with no probe render
// from the layer it used to sit on.
TEST_F(LayerRenderTest, ALayerThatLeftTheChainRendersOnTheSourceAlone) {
    makeTwoLayers(preset("Probe Filter"), preset("Chromatic Aberration"));
    composition->removeLayer(top);
    vtest::TestCaller caller;
    const ProxyPtr out = top->observer(kThumb)->proxy(caller, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(probe::count("render"), 0);
    EXPECT_EQ(maxDifference(*out->buffer(), *rendered(preset("Chromatic Aberration"), *source())),
              0);
    delete top;
}

// Masked tests run once per bit depth given by the parameter.
class MaskedLayerTest : public LayerRenderTest, public ::testing::WithParamInterface<int> {};

TEST_P(MaskedLayerTest, TheEffectShowsWhereTheMaskCoversAndTheCoverageBecomesAlpha) {
    scene.bitDepth = GetParam();
    // Full coverage in the alpha channel reads 255 at 8 bits and 0x8000 at 16 bits, as the
    // assertions expect.
    const int full = GetParam() == 8 ? 255 : 0x8000;
    makeTwoLayers(PresetPtr(), preset("Probe Filter"));
    // Covers the left half; addMask takes ownership, and the raw pointer is kept only to ask for
    // the mask's observer below.
    auto* mask = new TestMask(0, 0, 0.5, 1);  // the left half
    top->addMask(MaskPtr(mask));
    vtest::TestCaller caller;
    const fx::PixelBufferPtr input = source();
    const fx::PixelBufferPtr filtered = rendered(preset("Probe Filter"), *input);
    const ProxyPtr out = top->observer(kThumb)->proxy(caller, false);
    ASSERT_TRUE(out);
    const fx::PixelBuffer& b = *out->buffer();
    const int half = b.width / 2;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            // Colour comes from the filtered picture where the mask covers and from the input
            // elsewhere, and alpha is full on the left and 0 on the right.
            const fx::PixelBuffer& from = x < half ? *filtered : *input;
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(sample(b, x, y, ch), sample(from, x, y, ch)) << x << "," << y;
            ASSERT_EQ(sample(b, x, y, 3), x < half ? full : 0) << x << "," << y;
        }

    // The mask's own coverage, through an observer of the mask.
    const ProxyPtr coverage = top->observer(kThumb, MaskPtr(mask), false)->proxy(caller, false);
    ASSERT_TRUE(coverage);
    EXPECT_EQ(coverage->buffer()->channels, 1);
    EXPECT_EQ(sample(*coverage->buffer(), 0, 0, 0), full);

    // Masks disabled: the effect everywhere.
    QDomDocument doc;
    doc.setContent(QByteArray("<layer maskEnabled=\"0\"/>"));
    top->load(doc.documentElement());
    // Loading maskEnabled="0" alone does not drop the cache here; invalidate() forces a new
    // render, which shows the effect over the whole picture.
    top->invalidate();
    EXPECT_EQ(maxDifference(*top->observer(kThumb)->proxy(caller, false)->buffer(), *filtered), 0);
}

// A mask covering nothing gives alpha 0 everywhere and leaves colour as the input, and the probe
// does not render at all.
TEST_P(MaskedLayerTest, AMaskThatCoversNothingClearsAlpha) {
    scene.bitDepth = GetParam();
    makeTwoLayers(PresetPtr(), preset("Probe Filter"));
    top->addMask(MaskPtr(new TestMask(0, 0, 0, 0)));
    vtest::TestCaller caller;
    const fx::PixelBufferPtr input = source();
    const ProxyPtr out = top->observer(kThumb)->proxy(caller, false);
    ASSERT_TRUE(out);
    for (int y = 0; y < input->height; ++y)
        for (int x = 0; x < input->width; ++x) {
            ASSERT_EQ(sample(*out->buffer(), x, y, 3), 0);
            // Zeroing the input's alpha as well lets maxDifference compare all channels, colour
            // included.
            vtest::setSample(*input, x, y, 3, 0);
        }
    EXPECT_EQ(maxDifference(*out->buffer(), *input), 0);
    EXPECT_EQ(probe::count("render"), 0);
}

// With no effect, the mask only writes alpha: 0 in the upper half, full in the lower, with colour
// untouched.
TEST_P(MaskedLayerTest, WithoutAnEffectTheMaskOnlySetsAlpha) {
    scene.bitDepth = GetParam();
    const int full = GetParam() == 8 ? 255 : 0x8000;
    makeTwoLayers(PresetPtr(), PresetPtr());
    top->addMask(MaskPtr(new TestMask(0, 0.5, 1, 1)));  // the lower half
    vtest::TestCaller caller;
    const fx::PixelBufferPtr input = source();
    const ProxyPtr out = top->observer(kThumb)->proxy(caller, false);
    ASSERT_TRUE(out);
    const int half = input->height / 2;
    for (int y = 0; y < input->height; ++y)
        for (int x = 0; x < input->width; ++x) {
            ASSERT_EQ(sample(*out->buffer(), x, y, 3), y < half ? 0 : full);
            vtest::setSample(*input, x, y, 3, y < half ? 0 : full);
        }
    EXPECT_EQ(maxDifference(*out->buffer(), *input), 0);
}

// Instantiates each masked test for 8-bit and 16-bit scenes.
INSTANTIATE_TEST_SUITE_P(Depths, MaskedLayerTest, ::testing::Values(8, 16));

}  // namespace
