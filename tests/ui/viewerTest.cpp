// The comparing viewer: geometry, zoom, compare layouts, the effect source's renders and the
// user's gestures on it.

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <new>

#include "effectkit/module.h"
#include "pellux/layer.h"
#include "pellux/layerObserver.h"
#include "pellux/parameter.h"
#include "pellux/statusMgr.h"
#include "pellux/stillSource.h"
#include "pellux/colorPickerProxy.h"
#include "pellux/job.h"
#include "pellux/jobQueue.h"
#include "tests/ui/pointProbe.h"
#include "tests/ui/windowTest.h"
#include "ui/effectSource.h"
#include "ui/qColorPot.h"
#include "ui/viewer.h"
#include "ui/viewerOverlay.h"
#include "ui/viewerView.h"

namespace vtest {
namespace {

// A picture with detail everywhere and a layer mask with a hole in the fourth byte.
QImage testPicture(int w, int h) {
    // The channels wrap through & 255, so the detail repeats across large pictures. For example,
    // pixel (40, 10) gets red 280 & 255 = 24, green 50 and blue 150.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels strictly right of and below the centre are transparent. For a 240x160 picture
            // that means x > 120 and y > 80, the bottom-right quarter.
            const int a = (x > w / 2 && y > h / 2) ? 0 : 255;
            image.setPixel(x, y, qRgba((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255, a));
        }
    return image;
}

// Each test gets the default composition from startRun. The view member owns any free-standing
// ViewerView, and TearDown destroys it before the base teardown removes the application.
class ViewerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        startRun();
        MainWindow::createDefaultComposition();
    }
    // A free-standing viewer view of a given size over the picture.
    ViewerView* makeView(StillSource* source, QSize size = {420, 340}) {
        // The source is set only after the view is shown and events are processed, so zoomToFit
        // works with the viewer's final size. A null source is allowed and leaves the viewer
        // empty.
        view = std::make_unique<ViewerView>();
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::processEvents();
        view->viewer()->setSource(source);
        view->viewer()->zoomToFit();
        return view.get();
    }
    void useBlur(const char* presetName = "Heavy") {
        composition->activeLayer()->setPreset(preset("Blur", presetName));
    }
    void usePointProbe() {
        EffectPtr e = effects->createEffect(QStringLiteral("Points"));
        // ASSERT_TRUE inside a void helper returns from the helper only; the calling test goes on.
        ASSERT_TRUE(e);
        composition->activeLayer()->setEffectRef(EffectRef(e, FilterPtr()));
    }
    // The view goes first because its viewer may still point at sources and the composition that
    // the base teardown destroys.
    void TearDown() override {
        view.reset();
        WindowTest::TearDown();
    }
    std::unique_ptr<ViewerView> view;
};

// The cases trace the centred geometry. A 100x80 picture in 200x200 at 1.0 sits at (50, 60). A
// 400x300 picture at 1.0 starts at (-100, -100) and shows source (100, 100) to 200x100. At 0.5 it
// becomes 200x150 at y = -25, so it shows source rows 50 onward, 200 high. A 101x81 picture at
// 0.25 truncates to 25x20 at (12, 15).
TEST_F(ViewerTest, GeometryFromPictureWidgetAndZoom) {
    struct Case {
        QSize picture, widget;
        float zoom;
        QRect image, visible, region;
    } cases[] = {
        {{100, 80}, {200, 200}, 1.0f, {50, 60, 100, 80}, {50, 60, 100, 80}, {0, 0, 100, 80}},
        {{400, 300}, {200, 100}, 1.0f, {-100, -100, 400, 300}, {0, 0, 200, 100},
         {100, 100, 200, 100}},
        {{400, 300}, {200, 100}, 0.5f, {0, -25, 200, 150}, {0, 0, 200, 100}, {0, 50, 400, 200}},
        {{101, 81}, {50, 50}, 0.25f, {12, 15, 25, 20}, {12, 15, 25, 20}, {0, 0, 101, 81}},
    };
    for (const Case& c : cases) {
        StillSource still(QImage(c.picture, QImage::Format_ARGB32));
        ImageViewer viewer;
        viewer.setZoomRange(0.05f, 2.0f);
        viewer.resize(c.widget);
        viewer.setSource(&still);
        viewer.zoom(c.zoom);
        viewer.updateView();
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(viewer.imageRect(), c.image);
        EXPECT_EQ(viewer.visibleRect(), c.visible);
        EXPECT_EQ(viewer.renderRegion(), c.region);
        // Source and view coordinates map back and forth.
        for (QPointF s : {QPointF(0, 0), QPointF(17.5, 33.25), QPointF(c.picture.width(), 5)}) {
            const QPointF back = viewer.viewToSource(viewer.sourceToView(s));
            EXPECT_NEAR(back.x(), s.x(), 1e-9);
            EXPECT_NEAR(back.y(), s.y(), 1e-9);
        }
    }
}

// The picture the handler selects reaches the viewer through the run's target source, and a
// closed picture leaves it empty.
TEST_F(ViewerTest, TheSelectedPictureComesFromTheTargetSource) {
    ViewerView* shown = makeView(nullptr);
    // Without a source the size stays empty until the handler announces a selected picture.
    EXPECT_TRUE(shown->viewer()->sourceSize().isEmpty());
    emit world->handler().imageSelected(&world->image());
    EXPECT_EQ(shown->viewer()->sourceSize(), world->source().size());
    globals->target = nullptr;
    world->handler().close();
    EXPECT_TRUE(shown->viewer()->sourceSize().isEmpty());
}

// The picture arrives while the window is still being laid out: it stays fitted as the viewer
// grows, until the user zooms; from then on a resize keeps the user's zoom.
TEST_F(ViewerTest, TheOpeningFitFollowsTheLayoutUntilTheUserZooms) {
    StillSource big(testPicture(1600, 1200));
    ViewerView* shown = makeView(nullptr, {300, 200});
    Viewer* viewer = shown->viewer();
    // The target source is pointed at the local picture before the selection signal, so the viewer
    // shows this 1600x1200 image rather than the world's.
    globals->target = &big;
    emit world->handler().imageSelected(&world->image());
    // The fit is the smallest of the maximum zoom and the two ratios of free space to picture
    // size. The free space is the widget minus a margin on each side.
    const auto fitOf = [viewer] {
        const QSize s = viewer->sourceSize(), m = viewer->margin();
        return std::min({viewer->maxZoom(), float(viewer->width() - 2 * m.width()) / s.width(),
                         float(viewer->height() - 2 * m.height()) / s.height()});
    };
    ASSERT_FALSE(viewer->sourceSize().isEmpty());
    const float small = viewer->zoomFactor();
    EXPECT_FLOAT_EQ(small, fitOf());
    shown->resize(700, 500);
    QApplication::processEvents();
    EXPECT_GT(viewer->zoomFactor(), small);
    EXPECT_FLOAT_EQ(viewer->zoomFactor(), fitOf());
    EXPECT_EQ(viewer->imageRect().center(), viewer->rect().center());

    // The button counts as a user zoom, after which resizing keeps the chosen factor instead of
    // fitting again.
    shown->zoomOutButton()->click();
    const float chosen = viewer->zoomFactor();
    shown->resize(400, 300);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(viewer->zoomFactor(), chosen) << "the user's zoom stays";
    // The view goes before the target is cleared and before the local source goes out of scope, so
    // neither the view nor globals is left pointing at a destroyed picture.
    view.reset();
    globals->target = nullptr;
}

TEST_F(ViewerTest, ZoomStepsWheelAndRange) {
    StillSource big(QImage(4000, 3000, QImage::Format_ARGB32));
    StillSource small(QImage(100, 80, QImage::Format_ARGB32));
    ImageViewer viewer;
    viewer.resize(400, 300);
    viewer.setZoomRange(0.05f, 2.0f);
    struct Step {
        StillSource* source;
        float start;
        int op;  // 0 in, 1 out, 2 wheel forward, 3 wheel back
        float expected;
    } steps[] = {
        {&big, 1.0f, 0, 1.25f},  {&big, 1.8f, 0, 2.0f},  {&big, 1.0f, 1, 0.8f},
        {&big, 0.05f, 1, 0.05f}, {&big, 1.0f, 2, 1.1f},  {&big, 1.0f, 3, 0.9f},
        {&big, 2.0f, 2, 2.0f},
        // Zooming out stops where the picture fills half the free area, even upwards.
        {&small, 1.0f, 1, 1.75f},
    };
    for (const Step& s : steps) {
        viewer.setSource(s.source);
        viewer.zoom(s.start);
        switch (s.op) {
            case 0: viewer.zoomIn(); break;
            case 1: viewer.zoomOut(); break;
            default: {
                // The wheel acts at the widget's centre, and 120 is one notch.
                const QPoint at(200, 150);
                QWheelEvent wheel(at, viewer.mapToGlobal(at), QPoint(),
                                  QPoint(0, s.op == 2 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(&viewer, &wheel);
            }
        }
        EXPECT_NEAR(viewer.zoomFactor(), s.expected, 1e-6) << s.start << " op " << s.op;
    }
    // Narrowing the range moves the zoom once.
    viewer.setZoomRange(0.05f, 10.0f);
    viewer.zoom(10.0f);
    QSignalSpy changed(&viewer, &ImageViewer::zoomChanged);
    viewer.setZoomRange(0.05f, 2.0f);
    EXPECT_FLOAT_EQ(viewer.zoomFactor(), 2.0f);
    EXPECT_EQ(changed.count(), 1);
}

// Zoom, fit and centring commands run on a viewer with no picture. The zoom must stay at its
// initial 1.0, the offset must stay finite, and the label must keep showing 100%.
TEST_F(ViewerTest, ZoomCommandsWithoutPictureKeepAFiniteZoom) {
    ViewerView v;
    // Only the scroller is sized, so the viewer gets room without the window being shown.
    v.scroller()->resize(300, 200);
    Viewer* viewer = v.viewer();
    viewer->zoomOut();
    viewer->zoomToFit();
    viewer->centerView(QPoint(10, 10));
    EXPECT_TRUE(std::isfinite(viewer->zoomFactor()));
    EXPECT_FLOAT_EQ(viewer->zoomFactor(), 1.0f);
    EXPECT_TRUE(std::isfinite(viewer->offsetX()));
    EXPECT_EQ(v.zoomLabel()->text(), QStringLiteral("100%"));
}

// A 300x200 picture puts the second view below the first with one margin between them. Portrait
// and square pictures put it to the right. In every case both halves are the same size.
TEST_F(ViewerTest, SideBySideStacksLandscapeAndPlacesPortraitLeftAndRight) {
    struct Case {
        QSize picture;
        bool stacked;
    } cases[] = {{{300, 200}, true}, {{200, 300}, false}, {{200, 200}, false}};
    for (const Case& c : cases) {
        StillSource still(testPicture(c.picture.width(), c.picture.height()));
        makeView(&still);
        Viewer* viewer = view->viewer();
        view->sideBySideButton()->setChecked(true);
        const QRect first = viewer->visibleRect();
        const QRect second = viewer->secondRect();
        EXPECT_EQ(first.size(), second.size());
        if (c.stacked) {
            EXPECT_EQ(second.left(), first.left());
            EXPECT_EQ(second.top(), first.bottom() + 1 + viewer->margin().height());
        } else {
            EXPECT_EQ(second.top(), first.top());
            EXPECT_EQ(second.left(), first.right() + 1 + viewer->margin().width());
        }
        // Centred in the free area, inside the margins.
        const QRect block = first.united(second);
        // The gaps to the left and right of the pair may differ by at most one pixel, which allows
        // for an odd leftover.
        EXPECT_LE(std::abs((block.left()) - (viewer->width() - 1 - block.right())), 1);
        EXPECT_GE(block.top(), viewer->margin().height());
        // Side by side, the zoom is whatever fits each half: the first half's width over the
        // picture's width.
        EXPECT_FLOAT_EQ(viewer->zoomFactor(), float(first.width()) / c.picture.width());
        // Zoom buttons, A/B and scroll bars are off side by side, on again after.
        EXPECT_FALSE(view->zoomInButton()->isEnabled());
        EXPECT_FALSE(view->zoom100Button()->isEnabled());
        EXPECT_FALSE(view->cycleButton()->isEnabled());
        EXPECT_FALSE(view->scroller()->horizontalBar()->isEnabled());
        view->sideBySideButton()->setChecked(false);
        EXPECT_TRUE(view->cycleButton()->isEnabled());
        EXPECT_TRUE(view->scroller()->horizontalBar()->isEnabled());
    }
}

TEST_F(ViewerTest, TheWheelLeavesTheZoomAloneSideBySide) {
    StillSource still(testPicture(300, 200));
    makeView(&still);
    Viewer* viewer = view->viewer();
    viewer->zoom(0.5f);
    view->sideBySideButton()->setChecked(true);
    const float fitted = viewer->zoomFactor();
    // Side by side, the wheel events at the centre are ignored. Leaving side by side brings back
    // the 0.5 the single view had, and one notch then gives 0.5 × 1.1 = 0.55.
    const QPoint at(viewer->width() / 2, viewer->height() / 2);
    for (int delta : {120, -120, 240}) {
        QWheelEvent wheel(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer, &wheel);
    }
    EXPECT_FLOAT_EQ(viewer->zoomFactor(), fitted);
    view->sideBySideButton()->setChecked(false);
    EXPECT_FLOAT_EQ(viewer->zoomFactor(), 0.5f) << "the zoom the single view left";
    // Out of side by side the wheel zooms again.
    QWheelEvent wheel(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer, &wheel);
    EXPECT_FLOAT_EQ(viewer->zoomFactor(), 0.55f);
}

// With a filter area set, only pixels inside it show the effect. Each case compares every
// displayed pixel against a full filtered render or against the plain picture, depending on where
// the pixel's source point falls.
TEST_F(ViewerTest, OutsideTheFilterAreaThePreviewShowsTheOriginal) {
    useBlur();
    StillSource still(testPicture(240, 160));
    EffectSource source;
    source.setInput(&still);
    source.setObserver(composition->activeLayer()->observer(still.size(), false));
    // fx::Rect is ordered top, left, bottom, right, so this is the whole 240x160 picture. The area
    // {40, 60, 120, 180} covers x 60 to 180 and y 40 to 120.
    const fx::Rect whole{0, 0, 160, 240};
    // Deep copies keep the two references independent of any buffer the source reuses for later
    // renders.
    const QImage everywhere = source.image(whole, QSize(240, 160), 1.0f).copy();
    const QImage original = source.unfilteredImage(whole, QSize(240, 160), 1.0f).copy();
    ASSERT_NE(everywhere, original) << "the effect changes the picture";
    const struct {
        fx::Rect area;
        fx::Rect region;
        float zoom;
    } cases[] = {
        {{40, 60, 120, 180}, whole, 1.0f},
        {{40, 60, 120, 180}, whole, 0.5f},
        {{40, 60, 120, 180}, {20, 100, 100, 220}, 1.0f},
        {{0, 0, 160, 120}, whole, 1.0f},
        {{50, 50, 50, 50}, whole, 1.0f},  // empty: nothing is written
    };
    for (const auto& c : cases) {
        still.setFilterArea(c.area);
        source.refresh();
        // The output is the region scaled by the zoom; the whole picture at 0.5 gives 120x80.
        const QSize size(int(c.region.width() * c.zoom), int(c.region.height() * c.zoom));
        const QImage shown = source.image(c.region, size, c.zoom);
        // The filtered reference is rendered with the filter area over the whole picture. The
        // case's area is then put back for the unfiltered read that follows.
        const QImage filtered = [&] {
            still.setFilterArea(whole);
            source.refresh();
            QImage all = source.image(c.region, size, c.zoom).copy();
            still.setFilterArea(c.area);
            return all;
        }();
        const QImage plain = source.unfilteredImage(c.region, size, c.zoom);
        ASSERT_EQ(shown.size(), size);
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Each output pixel samples the source at its centre. At zoom 0.5, x = 0 maps to
                // left + int(0.5 / 0.5) = left + 1.
                const int sx = c.region.left + int((x + 0.5) / c.zoom);
                const int sy = c.region.top + int((y + 0.5) / c.zoom);
                // An empty area contains nothing, so with it every pixel must equal the plain
                // picture.
                const bool inside = !c.area.isEmpty() && c.area.contains(fx::Point{sx, sy});
                const QRgb want = inside ? filtered.pixel(x, y) : plain.pixel(x, y);
                wrong += shown.pixel(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << c.area.left << "," << c.area.top << " zoom " << c.zoom;
    }
}

// The zoom buttons turn off at the limits and at 100%, and the label rounds 1/3 down to 33%. The
// two split buttons cannot both be checked.
TEST_F(ViewerTest, ButtonStatesFollowTheZoomLimitsAndSplitsExcludeEachOther) {
    StillSource still(testPicture(800, 600));
    makeView(&still);
    Viewer* viewer = view->viewer();
    viewer->zoom(2.0f);
    EXPECT_FALSE(view->zoomInButton()->isEnabled());
    EXPECT_EQ(view->zoomLabel()->text(), QStringLiteral("200%"));
    viewer->zoom(0.05f);
    EXPECT_FALSE(view->zoomOutButton()->isEnabled());
    viewer->zoom(1.0f);
    EXPECT_FALSE(view->zoom100Button()->isEnabled());
    viewer->zoom(1.0f / 3.0f);
    EXPECT_EQ(view->zoomLabel()->text(), QStringLiteral("33%"));

    view->horizontalSplitButton()->setChecked(true);
    EXPECT_EQ(viewer->compareMode(), CompareSplit);
    EXPECT_EQ(viewer->sashOrientation(), Qt::Horizontal);
    view->verticalSplitButton()->setChecked(true);
    EXPECT_FALSE(view->horizontalSplitButton()->isChecked());
    EXPECT_EQ(viewer->compareMode(), CompareSplit);
    EXPECT_EQ(viewer->sashOrientation(), Qt::Vertical);

    // The one-letter keys reach the viewer's commands.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // A button's shortcut clicks it animated: wait for the click to land, however late.
    const auto zoomBecomes = [&](float zoom) {
        return QTest::qWaitFor([&] { return std::abs(viewer->zoomFactor() - zoom) < 1e-6f; },
                               10000);
    };
    QTest::keyClick(view->windowHandle(), Qt::Key_I);
    EXPECT_TRUE(zoomBecomes(1.0f / 3.0f * 1.25f)) << viewer->zoomFactor();
    QTest::keyClick(view->windowHandle(), Qt::Key_H);
    EXPECT_TRUE(zoomBecomes(1.0f)) << viewer->zoomFactor();
    QTest::keyClick(view->windowHandle(), Qt::Key_O);
    EXPECT_TRUE(zoomBecomes(0.8f)) << viewer->zoomFactor();
    QTest::keyClick(view->windowHandle(), Qt::Key_F);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return viewer->renderRegion() == QRect(0, 0, 800, 600); }, 10000));
}

// At position 0.5, a horizontal sash over 201 pixels covers x 0 to 100, which is 101 columns. A
// vertical one over 101 rows covers y 0 to 50. Position 0 gives an empty rectangle, ending at -1,
// and position 1 gives the full width.
TEST_F(ViewerTest, SashRectangleHitLineAndSourceTiles) {
    EffectSource source;
    struct Sash {
        Qt::Orientation orientation;
        float position;
        QSize size;
        QRect expected;
    } sashes[] = {
        {Qt::Horizontal, 0.5f, {201, 50}, QRect(QPoint(0, 0), QPoint(100, 49))},
        {Qt::Vertical, 0.5f, {50, 101}, QRect(QPoint(0, 0), QPoint(49, 50))},
        {Qt::Horizontal, 0.0f, {100, 10}, QRect(QPoint(0, 0), QPoint(-1, 9))},
        {Qt::Horizontal, 1.0f, {100, 10}, QRect(QPoint(0, 0), QPoint(99, 9))},
    };
    for (const Sash& s : sashes) {
        source.sashOrientation = s.orientation;
        source.setSashPosition(s.position);
        EXPECT_EQ(source.sashRect(s.size), s.expected);
    }

    ImageViewer viewer;
    ViewerOverlay overlay(&viewer);
    // The segment runs from (10, 10) to (30, 10). The expected t is the distance from the start
    // over the length: √(10² + 2²)/20 ≈ 0.51 for a point 2 off the line, 0 and 1 for points near
    // the ends. A point 1 pixel past the end hits, while one 3 pixels past misses.
    struct Line {
        fx::Point p;
        bool hit;
        float t;
    } lines[] = {
        {{20, 10}, true, 0.5f},
        {{20, 12}, true, float(std::sqrt(104.0) / 20.0)},
        {{33, 10}, false, 0.0f},
        {{12, 10}, true, 0.0f},
        {{31, 10}, true, 1.0f},
    };
    for (const Line& l : lines) {
        float t = -1.0f;
        EXPECT_EQ(overlay.hitLine({10, 10}, {30, 10}, l.p, t), l.hit) << l.p.x << "," << l.p.y;
        if (l.hit) {
            EXPECT_NEAR(t, l.t, 1e-5);
        }
    }

    // Tiles are windows around the point, never whole rows of a wide picture.
    struct Tile {
        fx::Point point;
        float scale;
        QSize source;
        fx::Rect expected;
    } tiles[] = {
        {{100, 100}, 1.0f, {2000, 2000}, {0, 0, 512, 512}},
        {{1900, 1900}, 1.0f, {2000, 2000}, {1488, 1488, 2000, 2000}},
        {{60000, 1000}, 2.0f, {30000, 1000}, {244, 29488, 756, 30000}},
        {{5, 5}, 1.0f, {100, 50}, {0, 0, 50, 100}},
    };
    for (const Tile& t : tiles) {
        const fx::Rect r = EffectRenderInfo::tileSourceRect(t.point, t.scale, t.source);
        EXPECT_EQ(r.top, t.expected.top);
        EXPECT_EQ(r.left, t.expected.left);
        EXPECT_EQ(r.bottom, t.expected.bottom);
        EXPECT_EQ(r.right, t.expected.right);
    }
}

// The preview of a region equals the same region cut from a render of the whole picture at
// that scale: the margins are read and cut away exactly.
TEST_F(ViewerTest, PreviewEqualsTheRegionOfAWholeRender) {
    useBlur();
    StillSource still(testPicture(240, 160));
    EffectSource source;
    source.setInput(&still);
    source.setObserver(composition->activeLayer()->observer(still.size(), false));
    const EffectPtr effect = source.effect();
    ASSERT_TRUE(effect);
    for (float zoom : {1.0f, 0.5f}) {
        // The whole render is 240x160 at zoom 1 and 120x80 at zoom 0.5. At 0.5 the region becomes
        // a 60x40 cut starting at (30, 20).
        const QSize whole(int(240 * zoom), int(160 * zoom));
        const QImage all = source.renderPreview(effect, fx::Rect{0, 0, 160, 240}, whole, zoom);
        ASSERT_FALSE(all.isNull());
        const fx::Rect region{40, 60, 120, 180};
        const QSize size(int(region.width() * zoom), int(region.height() * zoom));
        const QImage part = source.renderPreview(effect, region, size, zoom);
        ASSERT_EQ(part.size(), size);
        const QImage expected =
            all.copy(int(region.left * zoom), int(region.top * zoom), size.width(), size.height());
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += (part.pixel(x, y) & 0xffffff) != (expected.pixel(x, y) & 0xffffff);
        EXPECT_EQ(differing, 0) << "zoom " << zoom;
    }
}

TEST_F(ViewerTest, RenderLeavesTheSourcePictureAloneAndShowsOpaquePixels) {
    useBlur();
    StillSource still(testPicture(120, 90));
    EffectSource source;
    source.setInput(&still);
    source.setObserver(composition->activeLayer()->observer(still.size(), false));
    const fx::Rect all{0, 0, 90, 120};
    // The source picture is read before and after the render, to show the render does not write
    // into it.
    const QImage before = still.image(all, QSize(120, 90), 1.0f).copy();
    const QImage shown = source.image(all, QSize(120, 90), 1.0f);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(still.image(all, QSize(120, 90), 1.0f), before);
    // Converting to RGB32 compares colours only, since the test picture's transparent quarter
    // would otherwise make the two differ by alpha alone.
    EXPECT_NE(shown.convertToFormat(QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32));
    // Every pixel must be opaque, including those over the picture's transparent bottom-right
    // quarter.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(qAlpha(shown.pixel(x, y)), 255) << x << "," << y;

    // Cached: asked again, nothing renders; unfiltered never renders.
    const int renders = source.renderCount();
    source.image(all, QSize(120, 90), 1.0f);
    source.showUnfiltered = true;
    const QImage plain = source.image(all, QSize(120, 90), 1.0f);
    EXPECT_EQ(source.renderCount(), renders);
    // (100, 80) lies in the transparent quarter of a 120x90 picture (x > 60, y > 45). The
    // unfiltered view still shows its colour, fully opaque.
    EXPECT_EQ(plain.pixel(100, 80) & 0xffffff, before.pixel(100, 80) & 0xffffff);
    EXPECT_EQ(qAlpha(plain.pixel(100, 80)), 255);
    source.showUnfiltered = false;

    // The split shows the unfiltered picture left of the sash, from the same cache.
    source.compareMode = CompareSplit;
    source.sashOrientation = Qt::Horizontal;
    const QImage split = source.image(all, QSize(120, 90), 1.0f);
    EXPECT_EQ(source.renderCount(), renders);
    // At 0.5 over 120 columns, x 0 to 59 lie left of the sash and must match the original with
    // opaque alpha. x = 60 must match the filtered render.
    for (int x : {0, 59})
        EXPECT_EQ(split.pixel(x, 10), before.pixel(x, 10) | 0xff000000u) << x;
    EXPECT_EQ(split.pixel(60, 10), shown.pixel(60, 10));
}

// The margins of a wide blur grow with the picture; the preview's reading stays within a few
// times the view.
TEST_F(ViewerTest, PreviewBeyondItsBudgetRendersAtAReducedScale) {
    useBlur();
    composition->activeLayer()->effect()->setValue(QStringLiteral("FastBlur.blurX"), 500.0);
    StillSource still(testPicture(1200, 1000));
    EffectSource source;
    source.setInput(&still);
    source.setObserver(composition->activeLayer()->observer(still.size(), false));
    // A 20x20 region at zoom 2, read with margins wide enough for a 500-pixel blur, exceeds the
    // budget, so the render scale drops below 1 while the output stays 40x40.
    const QImage small = source.image(fx::Rect{500, 500, 520, 520}, QSize(40, 40), 2.0f);
    EXPECT_EQ(small.size(), QSize(40, 40));
    EXPECT_LT(source.lastBudgetScale(), 1.0f);
}

// Over the budget the preview drops once, to the scale at which its reading fits the budget:
// not step by step down to a thumbnail, and never into an endless descent where rounding
// leaves the reduced render just above a budget of its own (a 24-megapixel picture at 200 %
// with Blur at its largest overflowed the stack that way).
TEST_F(ViewerTest, PreviewOverItsBudgetDropsOnceToTheScaleThatFits) {
    useBlur();
    composition->activeLayer()->effect()->setValue(QStringLiteral("FastBlur.blurX"), 300.0);
    composition->activeLayer()->effect()->setValue(QStringLiteral("FastBlur.blurY"), 300.0);
    StillSource still(testPicture(1200, 1000));
    EffectSource source;
    source.setInput(&still);
    source.setObserver(composition->activeLayer()->observer(still.size(), false));
    const EffectPtr effect = composition->activeLayer()->effect();
    struct Case {
        fx::Rect region;
        QSize size;
        float zoom;
    };
    for (const Case& c : {Case{{400, 500, 550, 700}, QSize(400, 300), 2.0f},
                          Case{{400, 500, 450, 560}, QSize(120, 100), 2.0f},
                          Case{{0, 0, 1000, 1200}, QSize(600, 500), 0.5f},
                          Case{{480, 580, 520, 620}, QSize(80, 80), 2.0f},
                          Case{{300, 300, 700, 900}, QSize(1200, 800), 2.0f}}) {
        // Each case works out the expected scale on its own. The effect widens the region by its
        // margins at scale 1, the result is clipped to the 1200x1000 picture, and the reading is
        // that area times zoom².
        fx::Rect needed = c.region;
        EffectRenderInfo margins(1.0f, &still);
        effect->sourceRect(needed, ProxyPtr(), c.region, margins);
        needed.intersect(fx::Rect{0, 0, 1000, 1200});
        const double reading = double(needed.width()) * needed.height() * c.zoom * c.zoom;
        // Output sizes below 256x256 still get the budget of a 256x256 view.
        const double budget = EffectSource::budgetFactor *
                              std::max(double(c.size.width()) * c.size.height(), 256.0 * 256.0);
        const QImage shown = source.renderPreview(effect, c.region, c.size, c.zoom);
        EXPECT_EQ(shown.size(), c.size);
        // Reducing the scale by s reduces the reading by s², so sqrt(budget / reading) lands the
        // reading exactly on the budget. For example, a reading four times the budget gives 0.5. A
        // 5 % tolerance covers rounding.
        const double expected = reading > budget ? std::sqrt(budget / reading) : 1.0;
        EXPECT_NEAR(source.lastBudgetScale(), expected, 0.05 * expected)
            << c.size.width() << "x" << c.size.height() << " at " << c.zoom;
    }
}

TEST_F(ViewerTest, RenderFailureShowsTheOriginalAndRestoresTheCursor) {
    usePointProbe();
    // With the Points effect at this centre the render fails. The test requires the original
    // pixels in its place, exactly one status message and no override cursor left behind.
    composition->activeLayer()->effect()->setValue(QStringLiteral("Points.center"), QPointF(0.45, 0));
    StillSource still(testPicture(80, 60));
    // The status manager exists before the render, so the spy catches the failure message.
    StatusMgr status(nullptr);
    QSignalSpy messages(&status, &StatusMgr::newStatus);
    EffectSource source;
    source.setInput(&still);
    source.setObserver(composition->activeLayer()->observer(still.size(), false));
    const QImage shown = source.image(fx::Rect{0, 0, 60, 80}, QSize(80, 60), 1.0f);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(3, 3), still.picture().pixel(3, 3) | 0xff000000u);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ViewerTest, HandleDragIsOneUndoStepAndSurvivesNoEffectChange) {
    usePointProbe();
    StillSource still(testPicture(200, 160));
    makeView(&still, {420, 340});
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
    Viewer* viewer = view->viewer();
    const EffectPtr effect = composition->activeLayer()->effect();
    // The handle's centre is taken in widget coordinates and rounded, so the press lands on it and
    // hovering reports handle 0.
    const QPoint centre = viewer->handleCentre(effect->parameter("Points.center")).toPoint();
    const QPoint corner = viewer->imageRect().topLeft();
    const size_t steps = undo->undoStack().size();
    QTest::mouseMove(viewer, centre);
    ASSERT_EQ(viewer->hoveredPoint(), 0);
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, centre);
    // The drag has two moves, yet it must leave one undo step. Dropping the handle on the image's
    // top-left corner gives about (-0.5, -0.5).
    QTest::mouseMove(viewer, (centre + corner) / 2);
    QTest::mouseMove(viewer, corner);
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, corner);
    const QPointF value = effect->parameter("Points.center")->value().toPointF();
    EXPECT_NEAR(value.x(), -0.5, 0.02);
    EXPECT_NEAR(value.y(), -0.5, 0.02);
    EXPECT_EQ(undo->undoStack().size(), steps + 1);
    EXPECT_FALSE(ui->isEditing());
    undo->undo();
    EXPECT_EQ(effect->parameter("Points.center")->value().toPointF(), QPointF(0, 0));

    // A new effect under a running drag ends it; nothing points at the old list.
    QTest::mouseMove(viewer, centre);
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(viewer, centre + QPoint(5, 5));
    // The effect is replaced while the button is still down; the moves and release that follow
    // must find no drag and no hovered handle.
    useBlur();
    QTest::mouseMove(viewer, centre + QPoint(9, 9));
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, centre + QPoint(9, 9));
    EXPECT_EQ(viewer->hoveredPoint(), -1);
    EXPECT_EQ(viewer->dragKind(), Viewer::DragNone);
    EXPECT_FALSE(ui->isEditing());
}

TEST_F(ViewerTest, HandlesOfWildValuesStayOffTheWidget) {
    usePointProbe();
    StillSource still(testPicture(200, 160));
    makeView(&still);
    Viewer* viewer = view->viewer();
    const EffectPtr effect = composition->activeLayer()->effect();
    int held = 0;
    // Values the parameter does not keep are skipped, but at least one must be stored. For each
    // stored value the handle must lie outside the widget, so the pointer at the centre hovers
    // over nothing.
    for (const QPointF& wild : {QPointF(1e30, -1e30), QPointF(2.0, 0.0)}) {
        effect->setValue(QStringLiteral("Points.center"), wild);
        if (effect->parameter("Points.center")->value().toPointF() != wild) continue;
        ++held;
        const QRect r = viewer->handleRect(effect->parameter("Points.center"));
        EXPECT_FALSE(r.intersects(viewer->rect())) << wild.x();
        viewer->repaint();
        QTest::mouseMove(viewer, viewer->rect().center());
        EXPECT_EQ(viewer->hoveredPoint(), -1);
    }
    EXPECT_GE(held, 1);
    ViewerOverlay* overlay = viewer->overlay();
    // A point far to the right and far upward maps beyond the widget's right edge and above its
    // top.
    const fx::Point far = overlay->toWidget(1e300, -1e300);
    EXPECT_GT(far.x, viewer->width());
    EXPECT_LT(far.y, 0);
}

TEST_F(ViewerTest, PointerPassingOverTheViewerLeavesTheKeyboardFocus) {
    StillSource still(testPicture(200, 160));
    makeView(&still);
    QLineEdit typing;
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
    typing.show();
    typing.setFocus();
    // The line edit's window is made active so it holds keyboard focus before the pointer passes
    // over the viewer. Only the click moves the focus.
    QApplication::setActiveWindow(&typing);
    Viewer* viewer = view->viewer();
    QTest::mouseMove(viewer, QPoint(50, 50));
    EXPECT_NE(view->focusWidget(), viewer);
    EXPECT_TRUE(typing.hasFocus());
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(view->focusWidget(), viewer);
}

TEST_F(ViewerTest, ZoomRegionClickWithoutDragZoomsToTheMaximum) {
    StillSource still(testPicture(400, 300));
    makeView(&still);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
    Viewer* viewer = view->viewer();
    view->zoomRegionButton()->setChecked(true);
    EXPECT_TRUE(viewer->isZoomRectMode());
    // A press and release at one point, with no drag, zooms to the 2.0 maximum and leaves the
    // mode.
    const QPoint at = viewer->visibleRect().center();
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FLOAT_EQ(viewer->zoomFactor(), 2.0f);
    EXPECT_FALSE(view->zoomRegionButton()->isChecked());

    // A band a quarter of the picture wide quadruples the zoom.
    viewer->zoom(0.25f);
    view->zoomRegionButton()->setChecked(true);
    const QRect image = viewer->imageRect();
    // The band starts one pixel inside the picture so the press lands on it. Its width, a quarter
    // of the picture, allows ×4, and its height, an eighth, would allow ×8. The smaller factor
    // applied to 0.25 gives the expected 1.0, within the tolerance for pixel rounding.
    const QPoint from = image.topLeft() + QPoint(1, 1);
    const QPoint to = from + QPoint(image.width() / 4 - 1, image.height() / 8);
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewer, to);
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_NEAR(viewer->zoomFactor(), 1.0f, 0.03f);

    // A double click leaves the mode without zooming.
    view->zoomRegionButton()->setChecked(true);
    const float zoomed = viewer->zoomFactor();
    const QPointF at2 = viewer->rect().center();
    // Only the double-click event is sent, with no press or release before it, so no band can
    // start.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at2, viewer->mapToGlobal(at2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &twice);
    EXPECT_FALSE(viewer->isZoomRectMode());
    EXPECT_FALSE(view->zoomRegionButton()->isChecked());
    EXPECT_FLOAT_EQ(viewer->zoomFactor(), zoomed);
}

TEST_F(ViewerTest, SashDragsAndClampsAndAColourSampleReachesTheButton) {
    StillSource still(testPicture(200, 160));
    makeView(&still);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
    Viewer* viewer = view->viewer();
    view->horizontalSplitButton()->setChecked(true);
    const QRect vis = viewer->visibleRect();
    // This is the sash's right edge in widget coordinates. Two pixels beyond it the cursor already
    // shows the horizontal resize shape.
    const int x = vis.left() + viewer->effectSource()->sashRect(vis.size()).right();
    const QPoint on(x + 2, vis.center().y());
    QTest::mouseMove(viewer, on);
    EXPECT_EQ(viewer->cursor().shape(), Qt::SizeHorCursor);
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, on);
    // The drag ends 30 pixels left of the visible picture, and the position clamps to 0.
    QTest::mouseMove(viewer, QPoint(vis.left() - 30, on.y()));
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(vis.left() - 30, on.y()));
    EXPECT_FLOAT_EQ(viewer->effectSource()->sashPosition(), 0.0f);

    QColorPot pot;
    const QPoint sample = vis.topLeft() + QPoint(4, 4);
    // The sample request carries a global position and the pot that receives the colour. The pot
    // must get the picture's pixel at the matching source point.
    emit ColorPickerProxy::instance()->requestSample(viewer->mapToGlobal(sample), &pot);
    const QPointF s = viewer->viewToSource(sample);
    const QRgb expected = still.picture().pixel(int(s.x()), int(s.y()));
    EXPECT_EQ(pot.color().rgb() & 0xffffff, expected & 0xffffff);
}

TEST_F(ViewerTest, EditWhileHiddenRefreshesWhenShownAndTheQueueDelaysTheRender) {
    useBlur("Light");
    StillSource still(testPicture(120, 90));
    makeView(&still);
    view->hide();
    Viewer* viewer = view->viewer();
    // Editing while the view is hidden only marks the viewer stale. Showing it again refreshes,
    // which emits changed at least once.
    composition->activeLayer()->effect()->setValue(QStringLiteral("FastBlur.blurX"), 12.0);
    EXPECT_TRUE(viewer->isStale());
    QSignalSpy refreshed(viewer->effectSource(), &ImageSource::changed);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
    EXPECT_FALSE(viewer->isStale());
    EXPECT_GE(refreshed.count(), 1);
}

TEST_F(ViewerTest, SlowRenderDuringAnEditDropsResolutionAndTheEndRendersFullSize) {
    usePointProbe();
    composition->activeLayer()->effect()->setValue(QStringLiteral("Points.center"),
                                                   QPointF(0, 0.45));
    StillSource still(testPicture(200, 160));
    makeView(&still);
    EffectSource* source = view->viewer()->effectSource();
    ui->beginEditing();
    // Editing starts at full scale. One render during the edit with this Points centre drops the
    // preview scale to between 0.25 and 0.5, and ending the edit restores 1.0 with exactly one
    // refresh.
    EXPECT_FLOAT_EQ(source->previewScale, 1.0f);
    const QImage first = source->image(fx::Rect{0, 0, 160, 200}, QSize(200, 160), 1.0f);
    EXPECT_GE(source->previewScale, 0.25f);
    EXPECT_LE(source->previewScale, 0.5f);
    // The next render of the edit is at the reduced scale, shown at the display size.
    source->refresh();
    const QImage reduced = source->image(fx::Rect{0, 0, 160, 200}, QSize(200, 160), 1.0f);
    // The render at reduced scale still comes back at the 200x160 display size.
    EXPECT_EQ(reduced.size(), QSize(200, 160));
    QSignalSpy refreshed(source, &ImageSource::changed);
    ui->endEditing();
    EXPECT_FLOAT_EQ(source->previewScale, 1.0f);
    EXPECT_EQ(refreshed.count(), 1);
}

TEST_F(ViewerTest, PanningShowsTheUnfilteredPictureUntilRelease) {
    useBlur();
    StillSource still(testPicture(600, 500));
    makeView(&still);
    Viewer* viewer = view->viewer();
    // At 2.0 the 600x500 picture is larger than the view, so a drag pans it.
    viewer->zoom(2.0f);
    viewer->repaint();
    EffectSource* source = viewer->effectSource();
    const int renders = source->renderCount();
    const QPoint from = viewer->visibleRect().center();
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_TRUE(source->showUnfiltered);
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(viewer, from + QPoint(10 * step, 7 * step));
        viewer->repaint();
    }
    // Panning repaints show the unfiltered picture and render nothing. After the release, the
    // first repaint renders exactly once.
    EXPECT_EQ(source->renderCount(), renders);
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 28));
    EXPECT_FALSE(source->showUnfiltered);
    viewer->repaint();
    EXPECT_EQ(source->renderCount(), renders + 1);
}

// A job that asks the viewer for its deferred refresh while it runs, as a nested event loop
// would.
class NestingJob : public Job {
public:
    // The 0 is handed to Job unchanged. run calls the viewer's timer handler from inside the queue
    // and adds the number of changed signals it emitted to the shared counter.
    NestingJob(Viewer* viewer, int* refreshes) : Job(0), viewer_(viewer), refreshes_(refreshes) {}

protected:
    bool run() override {
        QSignalSpy spy(viewer_->effectSource(), &ImageSource::changed);
        viewer_->onTimer();
        *refreshes_ += int(spy.count());
        return true;
    }

private:
    Viewer* viewer_;
    int* refreshes_;
};

TEST_F(ViewerTest, DeferredRefreshWaitsWhileTheQueueIsBusy) {
    useBlur("Light");
    StillSource still(testPicture(120, 90));
    makeView(&still);
    Viewer* viewer = view->viewer();
    int nested = 0;
    jobs->add(new NestingJob(viewer, &nested));
    QSignalSpy refreshed(viewer->effectSource(), &ImageSource::changed);
    // A job is waiting in the queue, so the timer holds the refresh back.
    viewer->onTimer();
    EXPECT_EQ(refreshed.count(), 0);
    // The job runs; the refresh never runs inside it.
    QTRY_VERIFY(jobs->isEmpty() && !jobs->isBusy());
    EXPECT_EQ(nested, 0);
    viewer->onTimer();
    EXPECT_EQ(refreshed.count(), 1);
}

TEST_F(ViewerTest, ScrollBarsFollowTheViewAndMoveIt) {
    StillSource still(testPicture(800, 600));
    makeView(&still);
    Viewer* viewer = view->viewer();
    QScrollBar* h = view->scroller()->horizontalBar();
    QScrollBar* v = view->scroller()->verticalBar();
    // At fit the whole picture is visible, so neither bar can move.
    EXPECT_EQ(h->maximum(), 0);
    EXPECT_EQ(v->maximum(), 0);
    viewer->zoom(2.0f);
    const QRect vis = viewer->visibleRect();
    // At 2.0 the picture is 1600x1200. A bar's maximum is that size minus the visible part, its
    // value is how far the visible area starts right of the image's left edge, and its page step
    // is the visible width.
    EXPECT_EQ(h->maximum(), 1600 - vis.width());
    EXPECT_EQ(v->maximum(), 1200 - vis.height());
    EXPECT_EQ(h->value(), vis.left() - viewer->imageRect().left());
    EXPECT_EQ(h->pageStep(), vis.width());
    h->setValue(0);
    v->setValue(v->maximum());
    // Setting the bars moves the view: the picture's left edge comes to the visible area's left,
    // and the region reaches the bottom row, 599.
    EXPECT_EQ(viewer->imageRect().left(), vis.left());
    EXPECT_EQ(viewer->renderRegion().left(), 0);
    EXPECT_EQ(viewer->renderRegion().bottom(), 599);
    // Beyond the end the view stops at the picture's edge.
    viewer->scroll(100000, -5);
    EXPECT_EQ(viewer->renderRegion().right(), 799);
    EXPECT_EQ(viewer->renderRegion().top(), 0);
}

// A queue that keeps jobs waiting holds the preview back only so long.
TEST_F(ViewerTest, DeferredRefreshRendersAfterABoundedWait) {
    class Idle : public Job {
    public:
        // The 0 is handed to Job unchanged, and run does no work. The job only needs to sit in the
        // queue, which never runs it here because no events are processed.
        Idle() : Job(0) {}

    protected:
        bool run() override { return true; }
    };
    useBlur("Light");
    StillSource still(testPicture(120, 90));
    makeView(&still);
    Viewer* viewer = view->viewer();
    jobs->add(new Idle);
    QSignalSpy refreshed(viewer->effectSource(), &ImageSource::changed);
    // The observer change asks for a refresh, which the timer first holds back because of the
    // waiting job. After sleeping past maxQueueWaitMs, the next timer call refreshes even though
    // the job is still queued.
    viewer->onObserverChanged();
    viewer->onTimer();
    EXPECT_EQ(refreshed.count(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(Viewer::maxQueueWaitMs + 50));
    viewer->onTimer();
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_FALSE(jobs->isEmpty());
}

TEST_F(ViewerTest, CycleButtonShowsTheOriginalWhileHeld) {
    useBlur();
    StillSource still(testPicture(120, 90));
    makeView(&still);
    Viewer* viewer = view->viewer();
    // While the cycle button is held the viewer shows the original. The grab of the visible
    // rectangle has its (30, 30) at the widget point visibleRect().topLeft() + (30, 30), which is
    // mapped back to the source pixel it must match.
    QTest::mousePress(view->cycleButton(), Qt::LeftButton);
    EXPECT_TRUE(viewer->effectSource()->showUnfiltered);
    const QImage shown = viewer->grab(viewer->visibleRect()).toImage();
    const QPointF s = viewer->viewToSource(viewer->visibleRect().topLeft() + QPoint(30, 30));
    EXPECT_EQ(shown.pixel(30, 30) & 0xffffff,
              still.picture().pixel(int(s.x()), int(s.y())) & 0xffffff);
    QTest::mouseRelease(view->cycleButton(), Qt::LeftButton);
    EXPECT_FALSE(viewer->effectSource()->showUnfiltered);
}

}  // namespace
}  // namespace vtest
