/*
 * Covers preset thumbnails. ProxyItem::proxyImage turns proxy pixel buffers into opaque images.
 * PresetDelegate sizes and paints an item over a shadow that ProxyDelegate builds. ProxyView items
 * queue a RenderPresetJob on the shared job queue only once their DecorationRole is read. Every
 * test starts from WindowTest with a run started and the default composition, and uses one layer
 * observer of the active layer as the render input. drain pumps events until the queue is empty
 * and idle, after which a test reads item->job(), renderFailed() and icon() to see what the queue
 * did.
 */
#include <QIcon>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionViewItem>
#include <QTest>

#include "pellux/imageHandler.h"
#include "pellux/job.h"
#include "pellux/layer.h"
#include "tests/ui/windowTest.h"
#include "ui/presetDelegate.h"
#include "ui/proxyItem.h"
#include "ui/proxyView.h"
#include "ui/renderPresetJob.h"

// Thumbnails: items that render themselves lazily on the job queue, the render job, and the
// delegate that paints them.
namespace vtest {
namespace {

class ThumbnailTest : public WindowTest {
protected:
    // startRun and the default composition must exist before the observer is taken, because it
    // comes from the composition's active layer at the image handler's proxy size.
    void SetUp() override {
        WindowTest::SetUp();
        startRun();
        MainWindow::createDefaultComposition();
        observer = composition->activeLayer()->observer(ImageHandler::instance()->proxySize(), true);
    }
    // The observer is released first, while the composition and application that the base teardown
    // destroys still exist.
    void TearDown() override {
        observer.reset();
        WindowTest::TearDown();
    }
    // Lets the queue run dry.
    void drain() {
        // The loop stops after 2000 event passes, so a job that never finishes ends in failed
        // expectations instead of a hanging test. It checks both waiting jobs and the running one,
        // because a job being run has already left the list.
        for (int i = 0; i < 2000 && (!jobs->isEmpty() || jobs->runningJob()); ++i)
            QCoreApplication::processEvents();
    }
    // The preset names an effect that the effects cannot create, so rendering it fails; the
    // failed-render test relies on this.
    static PresetPtr unknownEffectPreset() {
        return PresetPtr(new Preset("Nowhere", "NoSuchEffect", "Nowhere"));
    }

    // Items created with this observer render over the active layer; items given an empty
    // LayerObserverPtr have no input and never queue a job.
    LayerObserverPtr observer;
};

TEST_F(ThumbnailTest, ProxyValuesBecomeOpaqueBytes) {
    // 16-bit values (full scale 32768) map by (v + 64) / 128.5; 8-bit values are copied.
    const struct {
        uint16_t value;
        int expected;
    } cases[] = {{0, 0}, {64, 0}, {65, 1}, {192, 1}, {16384, 128}, {32768, 255}};
    // Each case gets one pixel of a single row. The last argument, 2 here and 1 for the shallow
    // buffer, goes with the 16-bit and 8-bit channel writes made through uint16_t and uint8_t
    // pointers.
    fx::PixelBuffer deep(int(std::size(cases)), 1, 4, 2);
    for (int x = 0; x < deep.width; ++x) {
        auto* p = reinterpret_cast<uint16_t*>(deep.pixelAddress(x, 0));
        p[0] = p[1] = p[2] = cases[x].value;
        // The source alpha is zero so that the expected 255 shows the output is made opaque rather
        // than copied.
        p[3] = 0;
    }
    const QImage image = ProxyItem::proxyImage(deep);
    for (int x = 0; x < deep.width; ++x) {
        const QRgb pixel = image.pixel(x, 0);
        // Red and blue are enough, because all three colour channels were written with the same
        // value.
        EXPECT_EQ(qRed(pixel), cases[x].expected) << cases[x].value;
        EXPECT_EQ(qBlue(pixel), cases[x].expected) << cases[x].value;
        EXPECT_EQ(qAlpha(pixel), 255);
    }
    fx::PixelBuffer shallow(1, 1, 4, 1);
    uint8_t* p = shallow.pixelAddress(0, 0);
    // Bytes 10, 20, 30 in memory come out as blue 10, green 20, red 30, so the first byte is blue.
    p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 0;
    EXPECT_EQ(ProxyItem::proxyImage(shallow).pixel(0, 0), qRgba(30, 20, 10, 255));
}

// The size hint adds 6 to the 40-pixel decoration width, giving 46. The height is the 30-pixel
// decoration plus one font line plus 12. The painted cell below uses exactly this rectangle.
TEST_F(ThumbnailTest, DelegateSizeShadowAndCaption) {
    PresetDelegate delegate;
    QStyleOptionViewItem option;
    option.decorationSize = QSize(40, 30);
    option.fontMetrics = QFontMetrics(option.font);
    const int fontHeight = option.fontMetrics.height();
    EXPECT_EQ(delegate.sizeHint(option, QModelIndex()), QSize(46, 30 + fontHeight + 12));

    // The shadow is 8 pixels larger, darkest in the middle, even on all sides, clear at the
    // corners.
    const QImage shadow = ProxyDelegate::shadowImage(QSize(40, 30));
    // The shadow is 4 pixels larger on each side: 40+8 by 30+8, with (24, 19) as its centre.
    ASSERT_EQ(shadow.size(), QSize(48, 38));
    EXPECT_GT(qAlpha(shadow.pixel(24, 19)), 150);
    EXPECT_LT(qAlpha(shadow.pixel(0, 0)), 30);
    // These pairs mirror each other: x 2 and 45 are both 2 in from the edges of a 48-wide image,
    // and y 2 and 35 are 2 in from the edges of a 38-high one. The red check requires a black
    // shadow whose darkness lies only in alpha.
    EXPECT_EQ(qAlpha(shadow.pixel(2, 19)), qAlpha(shadow.pixel(45, 19)));
    EXPECT_EQ(qAlpha(shadow.pixel(24, 2)), qAlpha(shadow.pixel(24, 35)));
    EXPECT_EQ(qRed(shadow.pixel(24, 19)), 0);
    // One shared pixmap per size.
    QPixmapCache::clear();
    const qint64 first = ProxyDelegate::shadowPixmap(QSize(40, 30)).cacheKey();
    EXPECT_EQ(ProxyDelegate::shadowPixmap(QSize(40, 30)).cacheKey(), first);
    EXPECT_EQ(ProxyDelegate::shadowPixmap(QSize(20, 20)).size(), QSize(28, 28));
    EXPECT_NE(ProxyDelegate::shadowPixmap(QSize(40, 30)).cacheKey(), first);

    // Painted: the dark background, the shadow around a white thumbnail at (4, 4), the caption
    // below it.
    ProxyView view;
    QPixmap white(40, 30);
    white.fill(Qt::white);
    // The item has no observer and its icon is set by hand, so painting does not depend on any
    // render.
    auto* item = view.createItem(preset("Blur", "Light"), LayerObserverPtr());
    item->setIcon(QIcon(white));
    option.rect = QRect(0, 0, 46, 30 + fontHeight + 12);
    option.palette = view.palette();
    option.state = QStyle::State_Enabled;
    option.decorationAlignment = Qt::AlignCenter;
    QImage canvas(option.rect.size(), QImage::Format_ARGB32);
    // The canvas is filled magenta so that pixels the delegate leaves unpainted cannot pass for
    // the dark background.
    canvas.fill(Qt::magenta);
    {
        QPainter painter(&canvas);
        delegate.paint(&painter, option, view.model()->index(0, 0));
    }
    const QColor dark = view.palette().color(QPalette::Active, QPalette::Dark);
    // The thumbnail covers (4, 4) to (43, 33), so (20, 19) lies inside it.
    EXPECT_EQ(canvas.pixelColor(20, 19), QColor(Qt::white));
    EXPECT_LT(colorDistance(canvas.pixelColor(1, 1), dark), 40);
    // x = 2 is two pixels left of the thumbnail's left edge, inside the 4-pixel shadow band.
    EXPECT_NE(canvas.pixelColor(2, 15), dark) << "the shadow lies left of the thumbnail";
    int caption = 0;
    // The caption band starts at y = 38, below the thumbnail's bottom row at 33. Pixels more than
    // 60 away from the background are counted as glyph pixels.
    for (int y = 38; y < 38 + fontHeight; ++y)
        for (int x = 2; x < 44; ++x)
            if (colorDistance(canvas.pixelColor(x, y), dark) > 60) ++caption;
    EXPECT_GT(caption, 10) << "the name is written under the thumbnail";
}

TEST_F(ThumbnailTest, ARenderedItemShowsItsPresetOverTheInput) {
    ProxyView view;
    auto* light = view.createItem(preset("Blur", "Light"), observer);
    auto* heavy = view.createItem(preset("Blur", "Heavy"), observer);
    // Creating an item queues nothing; only a DecorationRole request starts a render.
    EXPECT_EQ(light->job(), nullptr) << "nothing renders before the icon is asked for";
    light->data(Qt::DecorationRole);
    heavy->data(Qt::DecorationRole);
    ASSERT_NE(light->job(), nullptr);
    drain();
    EXPECT_EQ(light->job(), nullptr);
    const QImage a = light->icon().pixmap(120).toImage();
    const QImage b = heavy->icon().pixmap(120).toImage();
    ASSERT_FALSE(a.isNull());
    // Asking for a 120-pixel pixmap returns the 96x64 picture, no larger than what was rendered.
    EXPECT_EQ(a.size(), QSize(96, 64)) << "the picture, never enlarged";
    EXPECT_NE(a, b) << "each thumbnail shows its own preset";
    EXPECT_EQ(qAlpha(a.pixel(0, 0)), 255);
}

// 30 items cannot all fit into a 300x200 view. Only the rows that get painted read their icon and
// queue a job, and the last row stays without one.
TEST_F(ThumbnailTest, OnlyPaintedItemsQueueRenders) {
    ProxyView view;
    for (int i = 0; i < 30; ++i) view.createItem(preset("Blur", "Light"), observer);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A single event pass lets the view paint without draining the queue, so the queued jobs are
    // still attached to their items when counted.
    QCoreApplication::processEvents();
    int queued = 0;
    for (int row = 0; row < view.count(); ++row) queued += view.proxyItem(row)->job() != nullptr;
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, 12) << "the items below the fold wait until they are shown";
    EXPECT_EQ(view.proxyItem(29)->job(), nullptr);
}

TEST_F(ThumbnailTest, AChangingInputCancelsAndTheNextPaintRendersAgain) {
    ProxyView view;
    auto* item = view.createItem(preset("Blur", "Light"), observer);
    item->data(Qt::DecorationRole);
    // A QPointer shows whether the queue has deleted the job, without leaving a dangling pointer
    // behind.
    QPointer<RenderPresetJob> job = item->job();
    ASSERT_TRUE(job);
    // beginChange from the observer cancels the running render. The item then keeps no icon until
    // a request is made after changed().
    emit observer->beginChange();
    EXPECT_TRUE(job->isCanceled());
    drain();
    EXPECT_TRUE(job.isNull()) << "the queue deleted the canceled job";
    EXPECT_EQ(item->job(), nullptr);
    EXPECT_TRUE(item->icon().isNull());
    // The layer has changed: the next request renders on it.
    emit observer->changed();
    item->data(Qt::DecorationRole);
    EXPECT_NE(item->job(), nullptr);
    drain();
    EXPECT_FALSE(item->icon().isNull());
}

// A failed render is remembered. Later DecorationRole requests queue nothing, until setPreset
// clears the flag and the new preset renders successfully.
TEST_F(ThumbnailTest, AFailedRenderIsQueuedOnceUntilItsPresetChanges) {
    ProxyView view;
    auto* item = view.createItem(unknownEffectPreset(), observer);
    item->data(Qt::DecorationRole);
    drain();
    EXPECT_TRUE(item->renderFailed());
    for (int i = 0; i < 3; ++i) item->data(Qt::DecorationRole);
    EXPECT_EQ(item->job(), nullptr);
    EXPECT_TRUE(jobs->isEmpty());
    item->setPreset(preset("Blur", "Light"));
    EXPECT_FALSE(item->renderFailed());
    drain();
    EXPECT_FALSE(item->icon().isNull());
}

TEST_F(ThumbnailTest, ItemsOutliveTheJobsTheQueueDeletes) {
    // The queue owns the jobs: clearing it (as Load does) deletes them under the items, which
    // must neither cancel nor wait for a job that is gone.
    auto view = std::make_unique<ProxyView>();
    auto* item = view->createItem(preset("Blur", "Light"), observer);
    item->data(Qt::DecorationRole);
    ASSERT_NE(item->job(), nullptr);
    jobs->clear();
    EXPECT_EQ(item->job(), nullptr);
    item->setObserver(observer);  // cancels "its" job
    item->data(Qt::DecorationRole);
    EXPECT_NE(item->job(), nullptr);
    jobs->clear();
    view.reset();  // the items go, each canceling its job
    drain();
}

// With an empty observer there is nothing to render over, so the request neither creates a job nor
// touches the queue.
TEST_F(ThumbnailTest, WithoutAnInputNothingRenders) {
    ProxyView view;
    auto* item = view.createItem(preset("Blur", "Light"), LayerObserverPtr());
    item->data(Qt::DecorationRole);
    EXPECT_EQ(item->job(), nullptr);
    EXPECT_TRUE(jobs->isEmpty());
}

// Six items in a 300-wide view wrap across rows. Right and Left still step by row number: 2 to 3,
// and then twice left to 1. Right on the last item, 5, stays put.
TEST_F(ThumbnailTest, LeftAndRightWalkAWrappedListInOrder) {
    ProxyView view;
    for (int i = 0; i < 6; ++i) view.createItem(preset("Blur", "Light"), LayerObserverPtr());
    view.resize(300, 400);
    view.show();
    view.setCurrentRow(2);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.currentRow(), 3);
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.currentRow(), 1);
    view.setCurrentRow(5);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.currentRow(), 5);
}

}  // namespace
}  // namespace vtest
