// The host bridge's pieces on their own, over small fakes of the host's procedures: the memory
// handler, the pixel callbacks, the host image and its proxies, the About dialog and the
// product's names.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "fx/pixelBuffer.h"
#include "host/aboutDialog.h"
#include "host/layerPixels.h"
#include "host/photoshopImage.h"
#include "host/photoshopSource.h"
#include "host/pluginContext.h"
#include "host/productInfo.h"
#include "host/psGlobals.h"
#include "host/psMemHandler.h"
#include "pellux/imageHandler.h"
#include "pellux/proxy.h"
#include "tests/support/qtApp.h"

#include <QApplication>

namespace {

// A widget application for the test, over the test program's own settings folder.
class WidgetAppTest : public vtest::QtAppTest {
protected:
    // The base SetUp runs first, then any application it made is dropped before a QApplication is
    // built, since Qt allows one application object at a time. argc and argv are static because
    // QApplication keeps references to them, and the names set below choose the settings folder
    // QSettings uses.
    void SetUp() override {
        vtest::QtAppTest::SetUp();
        app.reset();
        static int argc = 1;
        static char name[] = "host_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorlix"));
    }
};

// ---- A host's buffer memory whose locked addresses are deliberately misaligned ----

// Its ids differ only above the low 32 bits, as a 64-bit host's may: a handler that keeps an id
// in fewer bits hands back one the host never gave.
struct FakeBuffers {
    // bytes is three longer than the requested size so that a lock can return an address three
    // bytes in.
    struct Block {
        std::vector<uint8_t> bytes;
        int locks = 0;
    };
    // Blocks are keyed by the id exactly as handed out; find counts any id it does not know, and
    // each memory test expects that count to be zero at the end.
    std::map<PABufferID, Block> blocks;
    // A negative limit means no limit; live counts the requested sizes of the blocks still held,
    // without their padding.
    int64_t limit = -1;
    int64_t live = 0;
    // Shifting next above the low 32 bits, with a fixed low part, makes ids differ only in their
    // high bits, so an id cut to 32 bits matches no block.
    uintptr_t next = 1;
    int unknownIds = 0;

    Block* find(PABufferID id) {
        auto it = blocks.find(id);
        if (it != blocks.end()) return &it->second;
        ++unknownIds;
        return nullptr;
    }
};
FakeBuffers* buffers = nullptr;

PAError fakeAllocate(int64_t size, PABufferID* id) {
    // Refuses when the new block would take live past the limit, e.g. 2000 bytes against a limit
    // of 1000.
    if (buffers->limit >= 0 && buffers->live + size > buffers->limit) return PA_ERR_OUT_OF_MEMORY;
    *id = reinterpret_cast<PABufferID>((buffers->next++ << 32) | 0x5A17u);
    buffers->blocks[*id].bytes.resize(size_t(size) + 3);
    buffers->live += size;
    return PA_NO_ERROR;
}
void* fakeLock(PABufferID id) {
    FakeBuffers::Block* block = buffers->find(id);
    if (!block) return nullptr;
    ++block->locks;
    return block->bytes.data() + 3;  // never 16-byte aligned
}
void fakeUnlock(PABufferID id) {
    if (FakeBuffers::Block* block = buffers->find(id)) --block->locks;
}
void fakeRelease(PABufferID id) {
    FakeBuffers::Block* block = buffers->find(id);
    if (!block) return;
    // Releasing a block that is still locked fails the test, so the handler must unlock before it
    // releases.
    EXPECT_EQ(block->locks, 0);
    // Takes back the three padding bytes so live returns to what it was before the allocation.
    buffers->live -= int64_t(block->bytes.size()) - 3;
    buffers->blocks.erase(id);
}
const PABufferProcs kFakeBufferProcs = {fakeAllocate, fakeLock, fakeUnlock, fakeRelease};

class MemHandlerTest : public ::testing::Test {
protected:
    // The procedures are plain functions with no context argument, so they reach the test's pool
    // through this global.
    void SetUp() override { buffers = &pool; }
    void TearDown() override {
        EXPECT_EQ(pool.unknownIds, 0);
        buffers = nullptr;
    }
    FakeBuffers pool;
    PS_MemHandler handler{&kFakeBufferProcs};
};

// Each size must come back aligned to kAlignment although every lock is misaligned, be writable
// over its whole size, and be given back to the host when freed.
TEST_F(MemHandlerTest, BlocksAreAlignedUsableAndGivenBack) {
    std::vector<void*> blocks;
    for (size_t size : {size_t(1), size_t(12), size_t(100), size_t(4096)}) {
        void* block = handler.allocate(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % PS_MemHandler::kAlignment, 0u);
        std::memset(block, 0xAB, size);
        blocks.push_back(block);
    }
    EXPECT_EQ(pool.blocks.size(), 4u);
    for (void* b : blocks) handler.free(b);
    EXPECT_TRUE(pool.blocks.empty());
    handler.free(nullptr);  // nothing
}

TEST_F(MemHandlerTest, RefusalsAndImpossibleSizesThrowBadAlloc) {
    pool.limit = 1000;
    // The host refuses 2000 bytes over its limit of 1000; SIZE_MAX and SIZE_MAX - 8 leave no room
    // for alignment. Each throws bad_alloc and leaves no host block behind.
    EXPECT_THROW(handler.allocate(2000), std::bad_alloc);
    EXPECT_THROW(handler.allocate(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(handler.allocate(SIZE_MAX - 8), std::bad_alloc);
    EXPECT_TRUE(pool.blocks.empty());
    // A handler with no host procedures has nowhere to allocate, so it throws too.
    PS_MemHandler noHost(nullptr);
    EXPECT_THROW(noHost.allocate(16), std::bad_alloc);
}

// ---- Channel ports that hand out each channel's type as its samples ----

struct FakeChannels {
    // Each fake port is the address of a distinct tag, so the port alone tells which channel type
    // is being read or written.
    std::map<const void*, int> typeOfPort;
    std::vector<std::pair<int, PARect>> writes;  // channel type, rectangle
    int scaledReads = 0;
    int reads = 0;  // of either kind
};
FakeChannels* channels = nullptr;

// Steps by rowBits and columnBits to each sample; 8-bit samples get the value, 16-bit ones the
// value × 100, written through memcpy because the address need not be aligned.
void fill(const PAPixelMemory* m, int rows, int columns, int value) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            uint8_t* p =
                static_cast<uint8_t*>(m->data) + y * (m->rowBits / 8) + x * (m->columnBits / 8);
            if (m->depth == 8)
                *p = uint8_t(value);
            else {
                const uint16_t v = uint16_t(value * 100);
                std::memcpy(p, &v, 2);
            }
        }
}
PAError portRead(PAChannelReadPort port, int32_t, const PARect* r, const PAPixelMemory* m) {
    ++channels->reads;
    fill(m, r->bottom - r->top, r->right - r->left, channels->typeOfPort.at(port));
    return PA_NO_ERROR;
}
PAError portWrite(PAChannelWritePort port, const PARect* r, const PAPixelMemory*) {
    channels->writes.emplace_back(channels->typeOfPort.at(port), *r);
    return PA_NO_ERROR;
}
PAError portReadScaled(PAChannelReadPort port, const PARect*, const PARect* d,
                       const PAPixelMemory* m) {
    ++channels->scaledReads;
    ++channels->reads;
    fill(m, d->bottom - d->top, d->right - d->left, channels->typeOfPort.at(port));
    return PA_NO_ERROR;
}
const PAChannelPortsSuite kFakePorts = {portRead, portWrite, portReadScaled};

class LayerPixelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        channels = &fake;
        const int types[4] = {PA_CHANNEL_RED, PA_CHANNEL_GREEN, PA_CHANNEL_BLUE,
                              PA_CHANNEL_LAYER_MASK};
        for (int i = 0; i < 4; ++i) {
            PAChannel& c = planes[i];
            // Only red, green and blue are linked into the composite list; the mask plane is
            // reached only through layerMaskChannel.
            c.next = i < 2 ? &planes[i + 1] : nullptr;
            c.readPort = reinterpret_cast<PAChannelReadPort>(&tags[i]);
            c.writePort = reinterpret_cast<PAChannelWritePort>(&tags[i]);
            c.depth = 8;
            c.channelType = types[i];
            fake.typeOfPort[&tags[i]] = types[i];
        }
        layer.compositeChannels = &planes[0];
        context.imageWidth = 20;
        context.imageHeight = 10;
        context.readPixels = readLayerPixels;
        // Installs the fake suite for the pixel functions; TearDown removes it so no later test
        // calls the fakes while channels is null.
        setChannelPorts(&kFakePorts);
    }
    void TearDown() override {
        setChannelPorts(nullptr);
        channels = nullptr;
    }
    FakeChannels fake;
    char tags[4] = {};
    PAChannel planes[4] = {};
    LayerRecord layer;
    PluginContext context;
};

TEST_F(LayerPixelsTest, ChannelsLandInBlueGreenRedOrderWithAnOpaqueOrMaskFourth) {
    for (bool mask : {false, true}) {
        context.layerMaskChannel = mask ? &planes[3] : nullptr;
        for (int bpc : {1, 2}) {
            // The rectangle is 3 rows by 4 columns, and the row stride of 4 × 4 × bpc bytes fits
            // four pixels of four channels each.
            std::vector<uint8_t> data(size_t(4 * 3 * 4 * bpc), 0);
            readLayerPixels(context, &layer, fx::Rect{0, 0, 3, 4}, 3, 4, data.data(), 4 * 4 * bpc,
                            bpc);
            const auto at = [&](int i, int c) {
                if (bpc == 1) return int(data[size_t(i * 4 + c)]);
                uint16_t v;
                std::memcpy(&v, &data[size_t((i * 4 + c) * 2)], 2);
                return int(v);
            };
            const int k = bpc == 1 ? 1 : 100;  // the fake's 16-bit samples are type x 100
            for (int i = 0; i < 12; ++i) {
                EXPECT_EQ(at(i, 0), PA_CHANNEL_BLUE * k);
                EXPECT_EQ(at(i, 1), PA_CHANNEL_GREEN * k);
                EXPECT_EQ(at(i, 2), PA_CHANNEL_RED * k);
                // Without a mask the fourth sample is opaque: 255 at one byte per channel and
                // 32768 at two.
                EXPECT_EQ(at(i, 3), mask ? PA_CHANNEL_LAYER_MASK * k : (bpc == 1 ? 255 : 32768))
                    << "mask " << mask << ", " << bpc << " bytes";
            }
        }
    }
    // 16-bit destinations of 8-bit channels go through the host's scaled read.
    EXPECT_GT(fake.scaledReads, 0);
}

TEST_F(LayerPixelsTest, WritesTheColourChannelsOnlyAndNothingWithoutTheSuite) {
    context.layerMaskChannel = &planes[3];
    std::vector<uint8_t> data(4 * 4 * 2, 0);
    // With a mask channel present, only the three colour channels are written, each over the same
    // rectangle, whose top is 1 and right is 6.
    writeLayerPixels(context, &layer, fx::Rect{1, 2, 3, 6}, data.data(), 16, 1);
    ASSERT_EQ(fake.writes.size(), 3u);
    for (const auto& [type, rect] : fake.writes) {
        EXPECT_NE(type, PA_CHANNEL_LAYER_MASK);
        EXPECT_EQ(rect.top, 1);
        EXPECT_EQ(rect.right, 6);
    }
    setChannelPorts(nullptr);
    // With the suite removed the write does nothing, so the count stays at 3.
    writeLayerPixels(context, &layer, fx::Rect{1, 2, 3, 6}, data.data(), 16, 1);
    EXPECT_EQ(fake.writes.size(), 3u);
}

// ---- The host image, its proxies, the About dialog and the names ----

class HostImageTest : public LayerPixelsTest {
protected:
    void SetUp() override {
        LayerPixelsTest::SetUp();
        layer.name = "Current Layer";
        application.SetUp();
    }
    void TearDown() override {
        application.TearDown();
        LayerPixelsTest::TearDown();
    }
    // Runs the widget application's SetUp and TearDown inside this fixture; TestBody is defined
    // only because the base class leaves it pure virtual.
    struct : WidgetAppTest {
        void TestBody() override {}
        using WidgetAppTest::SetUp;
        using WidgetAppTest::TearDown;
    } application;
};

TEST_F(HostImageTest, ProxiesFitInsideTheSizeAndAreNeverEnlarged) {
    struct Case {
        int width, height;
        QSize expected;
    };
    // Each picture is scaled to fit 96 × 96 keeping its shape: 4000 × 3000 becomes 96 × 72 and
    // 3000 × 4000 becomes 72 × 96, while 50 × 40 already fits and stays as it is.
    for (const Case& c : {Case{4000, 3000, QSize(96, 72)}, Case{50, 40, QSize(50, 40)},
                          Case{3000, 4000, QSize(72, 96)}}) {
        context.imageWidth = c.width;
        context.imageHeight = c.height;
        PhotoshopSource source(context, &layer);
        PhotoshopImage image(source);
        EXPECT_EQ(image.name, "Current Layer");
        EXPECT_EQ(image.bitDepth, 8);
        const ProxyPtr proxy = image.makeProxy(QSize(96, 96));
        ASSERT_TRUE(proxy);
        const fx::PixelBuffer& pixels = *proxy->buffer().get();
        EXPECT_EQ(QSize(pixels.width, pixels.height), c.expected);
        // The third byte of a pixel is red, following the blue, green, red order; the fake's
        // samples are the channel type.
        EXPECT_EQ(pixels.pixelAddress(0, 0)[2], PA_CHANNEL_RED);
    }
    // With no layer there is nothing to read: no proxy, an invalid source and an empty name.
    PhotoshopSource empty(context, nullptr);
    PhotoshopImage none(empty);
    EXPECT_FALSE(none.makeProxy(QSize(96, 96)));
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(empty.name().isEmpty());
}

TEST_F(HostImageTest, APreviewAskedForAgainIsNotReadAgain) {
    PhotoshopSource source(context, &layer);
    const fx::Rect all{0, 0, 10, 20};
    const QImage first = source.image(all, QSize(10, 5), 1.0f);
    const int reads = fake.reads;
    const QImage again = source.image(all, QSize(10, 5), 1.0f);
    // The same area at the same size comes from the source's cache, with no new reads and the same
    // pixel memory; a different size reads again.
    EXPECT_EQ(fake.reads, reads);
    EXPECT_EQ(first.constBits(), again.constBits());
    source.image(all, QSize(20, 10), 1.0f);
    EXPECT_GT(fake.reads, reads);
}

TEST_F(HostImageTest, TheFilterAreaIsTheHostsRectangleCutAtThePicture) {
    // The picture is 20 x 10.
    const struct {
        fx::Rect given, area;
    } cases[] = {
        {{0, 0, 10, 20}, {0, 0, 10, 20}},
        {{2, 3, 8, 15}, {2, 3, 8, 15}},
        {{-5, -5, 40, 40}, {0, 0, 10, 20}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        context.filterRect = c.given;
        const PhotoshopSource source(context, &layer);
        EXPECT_EQ(source.filterArea(), c.area) << c.given.left << "," << c.given.top;
    }
}

TEST_F(HostImageTest, TheHandlerStoresANewProxySizeOnce) {
    // Clearing the stored size makes the handler start from its default of 120 × 120.
    QSettings().remove(QStringLiteral("/thumbnailSize"));
    ImageHandler handler;
    EXPECT_EQ(handler.proxySize(), QSize(120, 120));
    int changed = 0;
    QObject::connect(&handler, &ImageHandler::imageChanged, [&] { ++changed; });
    handler.setProxySize(QSize(96, 96));
    // Setting the same size twice emits imageChanged once, and the new size is written to the
    // settings.
    handler.setProxySize(QSize(96, 96));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("/thumbnailSize")).toInt(), 96);

    // The cached proxy follows the new size.
    PhotoshopSource source(context, &layer);
    PhotoshopImage image(source);
    handler.setImage(&image);
    const ProxyPtr small = handler.proxy(QSize(96, 96));
    ASSERT_TRUE(small);
    // The 20 × 10 picture already fits inside 96 × 96, so the proxy keeps its width of 20.
    EXPECT_EQ(small->buffer().get()->width, 20);
    context.imageWidth = 400;
    context.imageHeight = 200;
    PhotoshopImage larger(source);
    handler.setImage(&larger);
    handler.close();
    handler.setImage(&larger);
    handler.setProxySize(QSize(50, 50));
    const ProxyPtr resized = handler.proxy(QSize(50, 50));
    ASSERT_TRUE(resized);
    const fx::PixelBuffer& pixels = *resized->buffer().get();
    // The 400 × 200 picture fitted into 50 × 50 keeps its 2:1 shape, giving 50 × 25.
    EXPECT_EQ(QSize(pixels.width, pixels.height), QSize(50, 25));
    handler.close();
}

using AboutDialogTest = WidgetAppTest;
using ProductNamesTest = WidgetAppTest;

TEST_F(AboutDialogTest, ShowsWhatTheProductRecordHolds) {
    ProductInfo product = productInfo();
    {
        AboutDialog dialog(product, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "About Vorlix v7.5.5");
        EXPECT_EQ(dialog.findChildren<QLabel*>().size(), 3);
        EXPECT_EQ(dialog.findChildren<QLabel*>().first()->text(), "Vorlix v7.5.5");
    }
    product.copyright = nullptr;
    product.webAddress = nullptr;
    AboutDialog bare(product, nullptr);
    EXPECT_EQ(bare.findChildren<QLabel*>().size(), 1);
}

TEST_F(ProductNamesTest, HelpContextAndShortName) {
    EXPECT_EQ(PSGlobals::helpContext("Vorlix", "7.5"), "Vorlix7.5");
    // A version ending in ".0" loses it, while "7.5" and "8.0.1" are kept whole.
    EXPECT_EQ(PSGlobals::helpContext("Vorlix", "8.0"), "Vorlix8");
    EXPECT_EQ(PSGlobals::helpContext("Vorlix", "8.0.1"), "Vorlix8.0.1");
    PluginContext context;
    context.product = &productInfo();
    PSGlobals globals(context);
    EXPECT_EQ(globals.shortName(), "zqv");
    EXPECT_EQ(globals.copyright(), QString::fromUtf8(productInfo().copyright));
    // The product icon comes from the resources compiled into the plug-in, in every size.
    EXPECT_EQ(globals.applicationIcon().availableSizes(),
              (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
    // Without the host's colour management the pixels stay as they are.
    QImage image(3, 2, QImage::Format_ARGB32);
    // The image is filled with one colour, so checking a single pixel after toPixmap shows whether
    // the display services changed it.
    image.fill(qRgba(10, 20, 30, 255));
    EXPECT_EQ(globals.displayServices()->toPixmap(image).toImage().pixel(1, 1),
              qRgba(10, 20, 30, 255));
}

}  // namespace
