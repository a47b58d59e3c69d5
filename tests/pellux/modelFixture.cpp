/*
 * Implements the ModelTest fixture and its helpers. SetUp points Globals at a fresh temporary
 * application folder and clears any user catalogue. A test then writes its factory and user
 * filters.xml with writeFactory and writeUser and calls startCatalogue or startTestCatalogue to
 * build the managers over those files. MessageCatcher installs its own message handler for its
 * lifetime and puts the previous one back. testRegistry builds one plugin registry on first use,
 * and SceneImage hands out readers that fill buffers with the test scene and counts them.
 */
#include "tests/pellux/modelFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "effects/modules.h"
#include "fx/pixelBuffer.h"
#include "tests/pellux/probeModule.h"
#include "tests/support/pictures.h"

namespace vtest {

MessageCatcher::MessageCatcher() {
    // Critical messages go to critical and every other kind to information. The replaced handler
    // is kept so the destructor can restore it before the captured this becomes invalid.
    previous_ = Messages::setHandler([this](Messages::Kind kind, const QString&, const QString& t) {
        (kind == Messages::Kind::Critical ? critical : information).append(t);
    });
}

MessageCatcher::~MessageCatcher() {
    Messages::setHandler(previous_);
}

const fx::PluginRegistry& testRegistry() {
    // A static local is built once, on the first call, and is shared by every later test in the
    // process.
    static const fx::PluginRegistry registry = [] {
        fx::PluginRegistry r;
        r.registerPlugin("Probe", &probe::descriptor);
        r.registerPlugin("ChromaticAberration", &chromaticAberrationDescriptor);
        return r;
    }();
    return registry;
}

const char* const kTestCatalogue = R"(<!DOCTYPE filters>
<filters>
 <filter name="Probe Filter" category="Tests" effect="Probe">
  <preset name="Soft">
   <parameter id="Probe.gain">20</parameter>
  </preset>
  <preset name="Hard" default="1">
   <parameter id="Probe.gain">80</parameter>
   <parameter id="Probe.margin">2</parameter>
  </preset>
 </filter>
 <filter name="Chromatic Aberration" category="Lens" effect="ChromaticAberration">
  <preset name="Fringe">
   <parameter id="ChromaticAberration.redAmount">40</parameter>
  </preset>
 </filter>
</filters>
)";

void ModelTest::SetUp() {
    QtAppTest::SetUp();
    // If the temporary folder could not be made, the test stops before Globals is pointed at it.
    ASSERT_TRUE(appDir.isValid());
    messages = std::make_unique<MessageCatcher>();
    globals = std::make_unique<TestGlobals>();
    Globals::setApplicationDir(appDir.path());
    // factoryPath lies under this data folder.
    QDir().mkpath(appDir.path() + "/data");
    // Every test starts without a catalogue of the user's.
    const QFileInfo user(userPath());
    // Either a folder or a file may sit at the user path, so each kind is removed.
    if (user.isDir())
        QDir(userPath()).removeRecursively();
    else
        QFile::remove(userPath());
    // Nor with one that an earlier test set aside.
    QDir userDir = user.dir();
    // Only files matching filters.damaged*.xml beside the user catalogue are removed.
    for (const QString& name : userDir.entryList({"filters.damaged*.xml"}, QDir::Files))
        userDir.remove(name);
}

void ModelTest::TearDown() {
    // The managers go before globals, and the catcher goes last, so anything reported while they
    // are destroyed still reaches it.
    filters.reset();
    effects.reset();
    globals.reset();
    messages.reset();
    Globals::setApplicationDir(QString());
    QtAppTest::TearDown();
}

QString ModelTest::factoryPath() const {
    return appDir.path() + "/data/filters.xml";
}

QString ModelTest::userPath() {
    return FilterMgr::userFiltersPath();
}

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT here returns only from writeFile; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}
}  // namespace

void ModelTest::writeFactory(const QByteArray& xml) const {
    writeFile(factoryPath(), xml);
}

void ModelTest::writeUser(const QByteArray& xml) const {
    writeFile(userPath(), xml);
}

void ModelTest::startCatalogue() {
    // The effect manager is made once per test and kept across restarts. The old catalogue is
    // destroyed before the new one is built, so two never exist at once.
    if (!effects) effects = std::make_unique<EffectMgr>(testRegistry());
    filters.reset();
    filters = std::make_unique<FilterMgr>();
}

void ModelTest::startTestCatalogue() {
    // Only the factory file is written; the user catalogue stays absent, as SetUp left it.
    writeFactory(kTestCatalogue);
    startCatalogue();
}

namespace {
class SceneReader : public Image::Reader {
public:
    // The buffer's own width, height and bytes per channel choose the scene. Progress is ignored
    // and the read always succeeds.
    bool read(fx::PixelBuffer& buffer, Image::ProgressHandler*) override {
        const fx::PixelBufferPtr scene =
            makeScene(buffer.width, buffer.height, buffer.bytesPerChannel);
        buffer.copyPixels(*scene);
        return true;
    }
};
}  // namespace

SceneImage::SceneImage(int w, int h, int depth) {
    name = "Scene";
    width = w;
    height = h;
    bitDepth = depth;
}

Image::Reader* SceneImage::createReader() {
    // reads counts how many readers were asked for, which shows how often the image was read.
    ++reads;
    return new SceneReader;
}

}  // namespace vtest
