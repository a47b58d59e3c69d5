/*
 * Tests the process-wide Globals object and its helpers: how the data folder is derived from the
 * application folder, where the user data folder lies, what a TestGlobals instance owns and clears
 * when destroyed, how the parameter model tracks an effect reference, how the host writes image
 * paths into a caller's buffer, and how the effect UI registry creates panels. The application
 * folder override is static state shared by every test here, so the fixture resets it after each
 * one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <cstring>
#include <string>

#include "effectkit/effectUI.h"
#include "pellux/colorPickerProxy.h"
#include "pellux/displayServices.h"
#include "pellux/filterEffect.h"
#include "pellux/parameterModel.h"
#include "pellux/pelluxHost.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/qtApp.h"

namespace {

class GlobalsTest : public vtest::QtAppTest {
protected:
    void TearDown() override {
        // An empty string drops the override, so a later test sees the executable folder again
        // instead of a path left by this one.
        Globals::setApplicationDir(QString());
        vtest::QtAppTest::TearDown();
    }
};

TEST_F(GlobalsTest, DataPathsStartOneLevelUpFromDebugAndRelease) {
    TestGlobals g;
    // Only a last folder named exactly "release" or "debug" in lower case is stepped over, with or
    // without a trailing slash; "Release" and "releases" stay part of the data path.
    const struct {
        const char* applicationDir;
        const char* expected;
    } cases[] = {
        {"/opt/plugins/release", "/opt/plugins/data/filters.xml"},
        {"/opt/plugins/debug", "/opt/plugins/data/filters.xml"},
        {"/opt/plugins/debug/", "/opt/plugins/data/filters.xml"},
        {"/opt/plugins/Release", "/opt/plugins/Release/data/filters.xml"},
        {"/opt/plugins/releases", "/opt/plugins/releases/data/filters.xml"},
        {"/opt/plugins", "/opt/plugins/data/filters.xml"},
    };
    for (const auto& c : cases) {
        Globals::setApplicationDir(QString::fromUtf8(c.applicationDir));
        EXPECT_EQ(g.dataFilePath("data/filters.xml").toStdString(), c.expected) << c.applicationDir;
    }
    Globals::setApplicationDir("/opt/plugins/release");
    // The data folder is returned with its trailing slash.
    EXPECT_EQ(g.dataDir(), "/opt/plugins/");
}

TEST_F(GlobalsTest, WithoutAnOverrideTheExecutableFolderCounts) {
    // The override may still be set by an earlier test in the same process, so it is cleared here
    // first.
    Globals::setApplicationDir(QString());
    EXPECT_EQ(Globals::applicationDir(), QCoreApplication::applicationDirPath());
}

TEST_F(GlobalsTest, UserDataFolderLiesUnderTheSettingsFolderAndIsCreated) {
    const QString expected = QDir::cleanPath(vtest::testConfigDir() + "/Halvane/Vorlix");
    // Removed first so that the call below has to create the folder; the second call then checks
    // that an existing folder is accepted too.
    QDir(expected).removeRecursively();
    const QString dir = Globals::userDataDir();
    EXPECT_EQ(dir, expected);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(Globals::userDataDir(), expected);  // an existing folder is fine too
}

TEST_F(GlobalsTest, OwnsTheParameterModelAndTheColourPickerProxy) {
    QPointer<ParameterModel> model;
    {
        // Constructing the TestGlobals registers it as the instance and creates the colour picker
        // proxy as its child, so both go away with it at the end of this block.
        TestGlobals g;
        EXPECT_EQ(Globals::instance(), &g);
        ASSERT_NE(ColorPickerProxy::instance(), nullptr);
        EXPECT_EQ(ColorPickerProxy::instance()->parent(), &g);
        model = g.parameterModel();
        EXPECT_EQ(g.parameterModel(), model.data());
        EXPECT_EQ(g.numberedShortName(), "zqv1");
        EXPECT_EQ(g.copyright(), g.noticeText());
        EXPECT_EQ(g.applicationName(), "Vorlix");
    }
    // The QPointer goes null only if destroying the globals deleted the model, which shows the
    // globals owned it.
    EXPECT_TRUE(model.isNull());
    EXPECT_EQ(Globals::instance(), nullptr);
    EXPECT_EQ(ColorPickerProxy::instance(), nullptr);
}

TEST_F(GlobalsTest, DisplayServicesConvertPlainly) {
    TestGlobals g;
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QPixmap pixmap = g.displayServices()->toPixmap(image);
    EXPECT_EQ(pixmap.size(), QSize(3, 2));
    EXPECT_EQ(pixmap.toImage().pixelColor(1, 1), QColor(Qt::red));
}

TEST_F(GlobalsTest, ParameterModelFollowsOneEffectReference) {
    ParameterModel model;
    int changes = 0;
    QObject::connect(&model, &ParameterModel::currentEffectChanged, [&] { ++changes; });
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Parameter");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Value");
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::EditRole).isValid());

    const EffectRef ref(EffectPtr(new FilterEffect("A")), FilterPtr());
    model.setEffect(ref);
    // Setting the same reference a second time emits nothing; a new filter on the same effect, or
    // an empty reference, each counts as a change.
    model.setEffect(ref);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.currentEffect() == ref);
    model.setEffect(EffectRef(ref.effect, FilterPtr(new Filter("F", "C", "A"))));
    EXPECT_EQ(changes, 2);
    model.setEffect(EffectRef());
    EXPECT_EQ(changes, 3);
}

// Runs imagePath and returns what it wrote.
std::string imagePath(const char* library, const char* folder, const char* file) {
    char out[fx::Host::kPathCapacity];
    // The buffer is prefilled with 'x' so the string built from it holds only what the host wrote,
    // up to the terminator the host puts there.
    std::memset(out, 'x', sizeof out);
    fx::Host::instance()->imagePath(library, folder, file, out);
    return std::string(out);
}

TEST_F(GlobalsTest, HostFindsShippedImagesInTheDataFolder) {
    ASSERT_EQ(fx::Host::instance(), PelluxHost::object());
    Globals::setApplicationDir("/opt/plugins/release");
    // Outside a filter run the data folder is found all the same.
    EXPECT_EQ(imagePath("Lens", "Textures", "t.png"), "/opt/plugins/data/images/Textures/t.png");
    TestGlobals g;
    // The library name takes no part in the path; only the folder and the file do.
    EXPECT_EQ(imagePath("Carrowin Vexo v1 Lens", "Vignettes", "circle.png"),
              "/opt/plugins/data/images/Vignettes/circle.png");
    // A null folder or file becomes an empty path part, which leaves a double slash or a trailing
    // slash.
    EXPECT_EQ(imagePath("Lens", nullptr, "a.png"), "/opt/plugins/data/images//a.png");
    EXPECT_EQ(imagePath(nullptr, "Textures", nullptr), "/opt/plugins/data/images/Textures/");
    // A user's file comes back unchanged, relative or absolute.
    EXPECT_EQ(imagePath(nullptr, nullptr, "/home/u/depth.png"), "/home/u/depth.png");
    EXPECT_EQ(imagePath(nullptr, nullptr, "depth.png"), "depth.png");
    EXPECT_EQ(imagePath(nullptr, nullptr, nullptr), "");
}

TEST_F(GlobalsTest, HostPathsAreCutTo1023BytesAndTerminated) {
    Globals::setApplicationDir("/opt/p");
    const std::string longName(3000, 'n');
    const std::string user = imagePath(nullptr, nullptr, longName.c_str());
    // 3000 bytes in gives 1023 bytes out, which leaves room for the terminator, and a shipped path
    // is cut the same way after its folder prefix.
    EXPECT_EQ(user, std::string(1023, 'n'));
    const std::string shipped = imagePath("L", "F", longName.c_str());
    EXPECT_EQ(shipped.size(), 1023u);
    EXPECT_EQ(shipped.substr(0, 25), "/opt/p/data/images/F/nnnn");
    fx::Host::instance()->imagePath(nullptr, nullptr, "x", nullptr);  // no buffer: nothing
}

class TestPanel : public EffectUI {
public:
    static EffectUI* make() { return new TestPanel; }
};

TEST(EffectUIRegistry, CreatesPanelsByEffectId) {
    EXPECT_EQ(createEffectUI("Nobody"), nullptr);
    registerEffectUI("TestEffect", &TestPanel::make);
    EffectUI* panel = createEffectUI("TestEffect");
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(dynamic_cast<TestPanel*>(panel), nullptr);
    EXPECT_EQ(panel->model(), nullptr);
    ParameterModel model;
    panel->attach(&model);
    EXPECT_EQ(panel->model(), &model);
    panel->attach(nullptr);
    EXPECT_EQ(panel->model(), nullptr);
    delete panel;
    // Registering a null factory unregisters the id, so the registry is left as this test found
    // it.
    registerEffectUI("TestEffect", nullptr);
    EXPECT_EQ(createEffectUI("TestEffect"), nullptr);
}

}  // namespace
