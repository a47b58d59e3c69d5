/*
 * Tests the proxy image and its helpers. They cover the scale and size of a Proxy over an Image or
 * a bare size, clones that copy pixels, the StatusMgr and ProgressMgr relays, and ImageSource
 * reading into padded bottom-up buffers. They also cover Image::makeProxy fitting a picture
 * without enlarging it, and ImageHandler's cache of one proxy at the stored thumbnail size.
 * TestImage's reader fills row y with the byte y & 0xff and reports progress after each row; it
 * counts the readers it creates, so the tests can check caching. The Managers tests run in a Qt
 * application fixture because they use signals and QSettings.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <cstring>
#include <vector>

#include "pellux/imageHandler.h"
#include "pellux/imageSource.h"
#include "pellux/progressMgr.h"
#include "pellux/progressObserver.h"
#include "pellux/proxy.h"
#include "pellux/statusMgr.h"
#include "tests/support/pictures.h"
#include "tests/support/qtApp.h"

namespace {

// A picture whose reader fills the buffer with a pattern and reports its rows.
class TestImage : public Image {
public:
    TestImage(int w, int h, int depth = 8) {
        name = "Picture";
        width = w;
        height = h;
        bitDepth = depth;
    }
    class PatternReader : public Reader {
    public:
        explicit PatternReader(bool fail) : fail_(fail) {}
        // With fail set, it returns false before touching the buffer. Rows past 255 wrap because
        // of the mask, and progress reports y + 1 out of the height.
        bool read(fx::PixelBuffer& buffer, ProgressHandler* progress) override {
            if (fail_) return false;
            for (int y = 0; y < buffer.height; ++y) {
                std::memset(buffer.scanLine(y), y & 0xff, buffer.pixelRowBytes());
                if (progress) progress->progress(y + 1, buffer.height);
            }
            return true;
        }

    private:
        bool fail_;
    };
    Reader* createReader() override {
        // The number of readers created is how the tests detect whether a proxy was read again or
        // reused.
        ++readers;
        return new PatternReader(failReads);
    }
    int readers = 0;
    bool failReads = false;
};

TEST(Proxy, ScaleAndImageSize) {
    TestImage image(3000, 2000);
    // A 3000x2000 picture with a 96x64 buffer scales by 96 / 3000 = 0.032 in x and 64 / 2000 =
    // 0.032 in y.
    ProxyPtr proxy(new Proxy("p", &image, fx::PixelBufferPtr(new fx::PixelBuffer(96, 64, 4, 1)),
                             QSize(96, 96)));
    float x = 0, y = 0;
    proxy->scale(x, y);
    EXPECT_FLOAT_EQ(x, 0.032f);
    EXPECT_FLOAT_EQ(y, 0.032f);
    EXPECT_EQ(proxy->imageSize(), QSize(96, 64));
    EXPECT_FALSE(proxy->isRegion());
    // Without a region, regionRect covers the whole buffer: bottom 64 is its height and right 96
    // its width.
    EXPECT_EQ(proxy->regionRect(), (fx::Rect{0, 0, 64, 96}));

    // A region is a 64x96 piece of the picture at full resolution, so the scale becomes 1 and
    // imageSize reports the whole picture.
    proxy->setRegion(fx::Rect{100, 200, 164, 296});
    EXPECT_TRUE(proxy->isRegion());
    proxy->scale(x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(proxy->imageSize(), QSize(3000, 2000));
}

TEST(Proxy, SizesWithoutImageOrBuffer) {
    // With neither image nor buffer, the given size is reported, regionRect is empty and clone
    // returns null.
    ProxyPtr bare(new Proxy("bare", nullptr, fx::PixelBufferPtr(), QSize(640, 480)));
    EXPECT_EQ(bare->imageSize(), QSize(640, 480));
    EXPECT_EQ(bare->regionRect(), fx::Rect{});
    EXPECT_FALSE(bare->clone());

    // A region of a picture known only by its size reports that size, not its buffer's.
    ProxyPtr region(new Proxy("", nullptr, fx::PixelBufferPtr(new fx::PixelBuffer(50, 10, 4, 2)),
                              QSize(800, 600)));
    region->setRegion(fx::Rect{20, 0, 30, 50});
    EXPECT_EQ(region->imageSize(), QSize(800, 600));

    // An image whose size is not known yet gives no scale rather than a division by zero.
    TestImage unknown(-1, -1);
    // The picture's size is -1 by -1, and scale must return 1 in both directions.
    ProxyPtr early(
        new Proxy("", &unknown, fx::PixelBufferPtr(new fx::PixelBuffer(8, 8, 4, 1)), QSize()));
    float x = 0, y = 0;
    early->scale(x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
}

TEST(Proxy, CloneCopiesThePixels) {
    TestImage image(100, 100);
    fx::PixelBufferPtr buffer = vtest::makeScene(10, 10, 2);
    ProxyPtr proxy(new Proxy("orig", &image, buffer, QSize(10, 10)));
    proxy->setRegion(fx::Rect{0, 0, 10, 10});
    ProxyPtr copy = proxy->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "orig");
    EXPECT_EQ(proxy->clone("other")->name(), "other");
    // A clone is not a region even when its source was one.
    EXPECT_FALSE(copy->isRegion());
    EXPECT_EQ(copy->image(), &image);
    EXPECT_NE(copy->buffer(), buffer);
    EXPECT_EQ(vtest::maxDifference(*copy->buffer(), *buffer), 0);
    // Writing into the copy leaves the source buffer unchanged, which shows the pixels were
    // copied.
    vtest::setSample(*copy->buffer(), 0, 0, 0, 123);
    EXPECT_NE(vtest::sample(*buffer, 0, 0, 0), 123);
}

class Managers : public vtest::QtAppTest {};

TEST_F(Managers, StatusAndProgressOnlyRelay) {
    StatusMgr status;
    ProgressMgr progress;
    // instance() returns the most recently constructed manager.
    EXPECT_EQ(StatusMgr::instance(), &status);
    EXPECT_EQ(ProgressMgr::instance(), &progress);

    std::vector<std::pair<QString, int>> messages;
    QObject::connect(&status, &StatusMgr::newStatus, [&](const QString& m, int t) {
        messages.push_back({m, t});
    });
    status.message("Rendering", 2000);
    // Without a timeout, 0 is sent; clear sends a null string with 0.
    status.message("Done");
    status.clear();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], std::make_pair(QString("Rendering"), 2000));
    EXPECT_EQ(messages[1], std::make_pair(QString("Done"), 0));
    EXPECT_TRUE(messages[2].first.isNull());
    EXPECT_EQ(messages[2].second, 0);

    std::vector<QString> events;
    QObject::connect(&progress, &ProgressMgr::started,
                     [&](const QString& t) { events.push_back("start " + t); });
    QObject::connect(&progress, &ProgressMgr::updateProgress,
                     [&](int v, int t) { events.push_back(QString("%1/%2").arg(v).arg(t)); });
    QObject::connect(&progress, &ProgressMgr::stopped, [&] { events.push_back("stop"); });
    progress.progress(3, 10);
    // A bare progress call only relays the update; it emits neither started nor stopped.
    EXPECT_EQ(events, std::vector<QString>{"3/10"});
    ProgressObserver observer(&progress);
    EXPECT_TRUE(observer.progress(4, 5));
    EXPECT_EQ(events.back(), "4/5");
    // An observer with no manager still reports that work may go on.
    EXPECT_TRUE(ProgressObserver(nullptr).progress(1, 2));
}

// A source over a QImage of any format and size.
class PictureSource : public ImageSource {
public:
    explicit PictureSource(QImage picture) : picture_(std::move(picture)) {}
    QSize size() const override { return picture_.size(); }
    QString name() const override { return "picture"; }
    bool isValid() const override { return !picture_.isNull(); }
    // The rect, size and scale are ignored, and the whole picture is returned every time.
    QImage image(const fx::Rect&, const QSize&, float) override { return picture_; }

private:
    QImage picture_;
};

TEST_F(Managers, ImageSourceCopiesRowsOfTheRightPicture) {
    QImage argb(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) argb.setPixel(x, y, qRgba(10 * x, 20 * y, 7, 200));
    PictureSource source(argb);
    // A padded, bottom-up buffer: rows must be copied one by one.
    std::vector<uint8_t> memory(size_t(3 * 32), 0xee);
    fx::PixelBuffer buffer(5, 3, 4, 1, -32, memory.data());
    // The rect is given as top, left, bottom, right, so it covers the whole 5x3 picture.
    ASSERT_TRUE(source.read(&buffer, fx::Rect{0, 0, 3, 5}, 1.0f));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The buffer holds blue, green, red and alpha, in that order, for each pixel.
            EXPECT_EQ(vtest::sample(buffer, x, y, 0), 7);       // blue
            EXPECT_EQ(vtest::sample(buffer, x, y, 1), 20 * y);  // green
            EXPECT_EQ(vtest::sample(buffer, x, y, 2), 10 * x);  // red
            EXPECT_EQ(vtest::sample(buffer, x, y, 3), 200);     // alpha
        }
    EXPECT_EQ(memory[20], 0xee);  // the padding is not written

    // Another format is converted; a wrong size or another buffer format is refused.
    PictureSource rgb(argb.convertToFormat(QImage::Format_RGB888));
    ASSERT_TRUE(rgb.read(&buffer, fx::Rect{0, 0, 3, 5}, 1.0f));
    // The RGB888 picture is converted: red at x = 4 is 40, and with no alpha in the source, alpha
    // reads 255.
    EXPECT_EQ(vtest::sample(buffer, 4, 2, 2), 40);
    EXPECT_EQ(vtest::sample(buffer, 4, 2, 3), 255);
    // Reads are refused for a width that differs from the picture's, for 2-byte samples, for a
    // null buffer and for a null picture.
    fx::PixelBuffer wrongSize(6, 3, 4, 1);
    EXPECT_FALSE(source.read(&wrongSize, fx::Rect{0, 0, 3, 6}, 1.0f));
    fx::PixelBuffer deep(5, 3, 4, 2);
    EXPECT_FALSE(source.read(&deep, fx::Rect{0, 0, 3, 5}, 1.0f));
    EXPECT_FALSE(source.read(nullptr, fx::Rect{}, 1.0f));
    EXPECT_FALSE(PictureSource(QImage()).read(&buffer, fx::Rect{0, 0, 3, 5}, 1.0f));

    int changed = 0;
    QObject::connect(&source, &ImageSource::changed, [&] { ++changed; });
    source.invalidate();
    EXPECT_EQ(changed, 1);
    // scale defaults to 1 in both directions.
    EXPECT_EQ(source.scale(), std::make_pair(1.0, 1.0));
}

TEST_F(Managers, ImageMakesProxiesThatFitWithoutEnlarging) {
    const struct {
        int w, h, depth;
        QSize fit, expected;
    } cases[] = {
        {4000, 3000, 8, {96, 96}, {96, 72}},
        {3000, 4000, 8, {96, 96}, {72, 96}},
        {50, 40, 8, {96, 96}, {50, 40}},
        {100000, 10, 16, {96, 96}, {96, 1}},
    };
    for (const auto& c : cases) {
        TestImage image(c.w, c.h, c.depth);
        ProxyPtr proxy = image.makeProxy(c.fit);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->buffer()->width, c.expected.width());
        EXPECT_EQ(proxy->buffer()->height, c.expected.height());
        EXPECT_EQ(proxy->buffer()->bytesPerChannel, c.depth / 8);
        EXPECT_EQ(proxy->imageSize(), c.expected);
        EXPECT_EQ(proxy->name(), "Picture");
        EXPECT_EQ(proxy->image(), &image);
        // The reader fills the proxy's buffer at its own size, so the last row holds its own
        // index, (height - 1) & 0xff.
        EXPECT_EQ(vtest::sample(*proxy->buffer(), 0, c.expected.height() - 1, 0),
                  (c.expected.height() - 1) & 0xff);
    }
    TestImage failing(10, 10);
    failing.failReads = true;
    // A failed read, an unknown size, an empty fit, and a depth other than 8 or 16 bits all give
    // no proxy.
    EXPECT_FALSE(failing.makeProxy(QSize(96, 96)));
    EXPECT_FALSE(TestImage(-1, -1).makeProxy(QSize(96, 96)));
    EXPECT_FALSE(TestImage(10, 10).makeProxy(QSize(0, 0)));
    EXPECT_FALSE(TestImage(10, 10, 12).makeProxy(QSize(96, 96)));
}

TEST_F(Managers, ImageHandlerCachesOneProxyAtItsSize) {
    // The stored setting is removed so that the default size of 120 applies.
    QSettings().remove("/thumbnailSize");
    ProgressMgr progress;
    std::vector<QString> events;
    QObject::connect(&progress, &ProgressMgr::started,
                     [&](const QString& t) { events.push_back(t); });
    QObject::connect(&progress, &ProgressMgr::stopped, [&] { events.push_back("stop"); });

    ImageHandler handler;
    EXPECT_EQ(ImageHandler::instance(), &handler);
    EXPECT_EQ(handler.proxySize(), QSize(120, 120));
    EXPECT_FALSE(handler.proxy(QSize(120, 120)));
    EXPECT_FALSE(handler.proxy(QSize(50, 50)));

    TestImage image(600, 300);
    int selected = 0;
    QObject::connect(&handler, &ImageHandler::imageSelected, [&](const Image*) { ++selected; });
    handler.setImage(&image);
    // Selecting the same image again emits no second imageSelected.
    handler.setImage(&image);
    EXPECT_EQ(selected, 1);

    const ProxyPtr cached = handler.proxy(QSize(120, 120));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->buffer()->width, 120);
    // The 600x300 picture fit into 120 gives 120x60.
    EXPECT_EQ(cached->buffer()->height, 60);
    EXPECT_EQ(handler.proxy(QSize(120, 120)), cached);  // the same proxy, not a copy
    EXPECT_EQ(image.readers, 1);
    // Progress is shown once, with a title, and stopped, and only for the first request that
    // builds the proxy.
    EXPECT_EQ(events, (std::vector<QString>{"Generating proxy...", "stop"}));

    // A request at another size builds a new proxy with a second reader, and it does not replace
    // the cached one.
    const ProxyPtr other = handler.proxy(QSize(300, 300));
    ASSERT_TRUE(other);
    EXPECT_NE(other, cached);
    EXPECT_EQ(other->buffer()->width, 300);
    EXPECT_EQ(image.readers, 2);
    EXPECT_EQ(handler.proxy(QSize(120, 120)), cached);  // left as it was

    // close emits imageSelected again and drops the cache, so the proxy's only remaining reference
    // is the test's.
    handler.close();
    EXPECT_EQ(selected, 2);
    EXPECT_FALSE(handler.proxy(QSize(120, 120)));
    EXPECT_EQ(cached->refCount, 1);  // only the test holds it now
}

TEST_F(Managers, ImageHandlerTakesTheStoredThumbnailSize) {
    QSettings().setValue("/thumbnailSize", 64);
    {
        ImageHandler handler;
        EXPECT_EQ(handler.proxySize(), QSize(64, 64));
    }
    // A value that is not a number falls back to the default of 120.
    QSettings().setValue("/thumbnailSize", "junk");
    EXPECT_EQ(ImageHandler().proxySize(), QSize(120, 120));
    QSettings().remove("/thumbnailSize");
    // Once every handler has been destroyed, instance() returns null.
    EXPECT_EQ(ImageHandler::instance(), nullptr);
}

}  // namespace
