#pragma once

// The model of a filter run for tests: a fresh Qt application, globals whose data folder is a
// temporary folder of the test, a host allocator, the effect manager over a registry of the
// probe module and Chromatic Aberration, and the filter catalogue read from files the test
// writes. Messages to the user are caught instead of shown.

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "effectkit/pluginRegistry.h"
#include "effectkit/renderInfo.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/image.h"
#include "pellux/messages.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/qtApp.h"

namespace vtest {

// What the user would have been told.
class MessageCatcher {
public:
    MessageCatcher();
    ~MessageCatcher();
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    QStringList critical;
    QStringList information;

private:
    Messages::Handler previous_;
};

// "Probe" (the probe module) and "ChromaticAberration".
const fx::PluginRegistry& testRegistry();

// A catalogue with one filter for each test effect: "Probe Filter" (category "Tests", presets
// "Soft" and "Hard", "Hard" the default) and "Chromatic Aberration" (category "Lens", preset
// "Fringe").
extern const char* const kTestCatalogue;

class ModelTest : public QtAppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // data/filters.xml of the application folder, and the user's filters.xml.
    QString factoryPath() const;
    static QString userPath();
    void writeFactory(const QByteArray& xml) const;
    void writeUser(const QByteArray& xml) const;
    // The managers of a run: the effect manager (once) and a new filter catalogue.
    void startCatalogue();
    // The same over the test catalogue as the factory one.
    void startTestCatalogue();

    QTemporaryDir appDir;
    std::unique_ptr<TestGlobals> globals;
    CountingMemoryHandler memory;
    ScopedMemoryHandler memoryScope{&memory};
    std::unique_ptr<EffectMgr> effects;
    std::unique_ptr<FilterMgr> filters;
    std::unique_ptr<MessageCatcher> messages;
};

// A render request of a test: mode 1 (whole proxies), no tiles; it can ask to stop from its
// progress callback, and can run a hook there.
class TestCaller : public fx::RenderCaller {
public:
    explicit TestCaller(float s = 1.0f) {
        scale = s;
        mode = 1;
    }
    QSize sourceSize() override { return size; }
    bool isCanceled() override { return answerCanceled && stop; }
    bool progress(int, int) override {
        ++progressCalls;
        if (onProgress) onProgress();
        return stop;
    }
    fx::PixelBuffer* sourceTile(const fx::Point&, fx::Rect&) override { return nullptr; }

    QSize size;
    bool stop = false;           // progress asks to stop
    bool answerCanceled = true;  // isCanceled reports the stop too
    int progressCalls = 0;
    std::function<void()> onProgress;
};

// A picture made in code (the test scene), read at its own depth.
class SceneImage : public Image {
public:
    SceneImage(int w, int h, int depth = 8);
    Reader* createReader() override;
    int reads = 0;
};

}  // namespace vtest
