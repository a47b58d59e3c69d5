// The plug-in's entry as the host sees it: which selectors do anything, the About dialog, the
// missing target, the choice between the window and a silent replay, and the recorded settings
// travelling between calls through the action descriptor and the descriptor registry.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <optional>
#include <vector>

#include "pluginapi/pluginProperties.h"
#include "tests/e2e/pluginDriver.h"

namespace fh = filterhost;
using e2e::DialogWatcher;

namespace {

class HostBridgeTest : public e2e::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        host.document() = e2e::makeDocument(48, 40, 8);
    }

    // The registry's last-used text, when the entry holds one.
    std::optional<std::string> registryText() {
        const fh::Registry::Entry* e = host.registry().find(PA_VORLIX_PRODUCT_ID);
        if (!e) return std::nullopt;
        const fh::Descriptor::Value* v = e->descriptor.find(PA_KEY_PARAMETERS);
        if (!v) return std::nullopt;
        return std::string(v->bytes.begin(), v->bytes.end());
    }
};

}  // namespace

TEST_F(HostBridgeTest, SelectorsOtherThanAboutAndStartTouchNothing) {
    for (int selector : {PA_SELECTOR_PARAMETERS, PA_SELECTOR_PREPARE, PA_SELECTOR_CONTINUE,
                         PA_SELECTOR_FINISH, 9}) {
        const fh::CallRecord r = host.call(int16_t(selector), 7);
        EXPECT_EQ(r.result, 7) << "selector " << selector;
        EXPECT_FALSE(r.descriptorReturned) << "selector " << selector;
    }
    EXPECT_EQ(host.window().disables, 0);
    EXPECT_EQ(host.window().activations, 0);
    EXPECT_EQ(host.bufferStats().allocations, 0);
    EXPECT_EQ(host.handleStats().allocations, 0);
    EXPECT_TRUE(host.registry().entries().empty());
    EXPECT_EQ(DialogWatcher::applications(), 0);
    expectBalanced();
}

TEST_F(HostBridgeTest, AboutShowsItsDialogAndLeavesTheResult) {
    const fh::CallRecord r = host.call(PA_SELECTOR_ABOUT, 7);
    EXPECT_EQ(r.result, 7);
    ASSERT_EQ(DialogWatcher::shown().size(), 1u);
    const e2e::Shown& about = DialogWatcher::shown()[0];
    EXPECT_EQ(about.kind, "About");
    EXPECT_EQ(about.title, "About Vorlix v7.5.5");
    EXPECT_NE(about.text.find("Vorlix v7.5.5\n"), std::string::npos) << about.text;
    EXPECT_NE(about.text.find("Visit <A href="), std::string::npos) << about.text;
    EXPECT_TRUE(host.registry().entries().empty());  // records nothing
    EXPECT_EQ(host.window().disables, 1);
    EXPECT_EQ(host.window().enables, 1);
    EXPECT_EQ(host.window().activations, 1);
    EXPECT_TRUE(host.window().enabled);
    expectBalanced();
}

TEST_F(HostBridgeTest, AboutWorksWithoutHostWindowOrBasicSuite) {
    host.settings().hostWindow = false;
    host.settings().basicSuite = false;
    EXPECT_EQ(host.call(PA_SELECTOR_ABOUT, 3).result, 3);
    EXPECT_TRUE(DialogWatcher::saw("About"));
    EXPECT_EQ(host.window().disables, 0);
    expectBalanced();
}

TEST_F(HostBridgeTest, AnEmptyPictureShowsTheAboutDialog) {
    host.document() = fh::Document(0, 0, 8);
    const fh::CallRecord r = host.call(PA_SELECTOR_START, 0);
    EXPECT_EQ(r.result, PA_ERR_USER_CANCELED);
    EXPECT_TRUE(DialogWatcher::saw("About"));
    EXPECT_FALSE(DialogWatcher::saw("MainWindow"));
    EXPECT_FALSE(r.committed);
    expectBalanced();
}

TEST_F(HostBridgeTest, ATargetedLayerMaskIsRefused) {
    host.document() = e2e::makeDocument(48, 40, 8, true);
    const fh::Document before = host.document();
    host.settings().maskTargeted = true;
    host.settings().parameters = e2e::blurPreset();
    ::testing::internal::CaptureStderr();
    const fh::CallRecord r = host.runFilter();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.result, PA_ERR_USER_CANCELED);
    // Offscreen, nobody would see a box: the message goes to the error stream, titled.
    EXPECT_TRUE(DialogWatcher::shown().empty());
    EXPECT_NE(said.find("Vorlix: Please select the layer's color channels, and not the layer "
                        "mask.\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(host.document().planes, before.planes);
    // The text the host gave is recorded again, unchanged.
    EXPECT_EQ(r.recordedText, e2e::blurPreset());
    expectBalanced();
}

TEST_F(HostBridgeTest, AMissingChannelPortsSuiteIsAnError) {
    host.settings().withheldSuites = {PA_CHANNEL_PORTS_SUITE};
    host.settings().parameters = e2e::blurPreset();
    const fh::CallRecord r = host.runFilter();
    EXPECT_NE(r.result, 0);
    EXPECT_NE(r.result, PA_ERR_USER_CANCELED);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(DialogWatcher::applications(), 0);
    EXPECT_TRUE(host.window().enabled);
    EXPECT_EQ(host.window().activations, 1);
    expectBalanced();
}

// When the window opens: the descriptor-parameters block, its read procedures, what its play
// information asks, and whether it carries a recorded text.
struct DialogCase {
    const char* name;
    bool block;
    bool readProcs;
    int16_t playInfo;
    bool text;
    bool dialog;
};

class DialogDecisionTest : public HostBridgeTest,
                           public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogDecisionTest, OpensTheWindowOrReplays) {
    const DialogCase& c = GetParam();
    host.settings().descriptorBlock = c.block;
    host.settings().readProcs = c.readProcs;
    host.settings().playInfo = c.playInfo;
    if (c.text) host.settings().parameters = e2e::aberrationPreset();
    DialogWatcher::reset(e2e::WindowAnswer::Cancel);
    const fh::CallRecord r = host.runFilter();
    EXPECT_EQ(DialogWatcher::saw("MainWindow"), c.dialog);
    // Cancel renders nothing; a replay of a text renders it; no text at all renders nothing.
    EXPECT_EQ(r.result, !c.dialog && c.text ? 0 : PA_ERR_USER_CANCELED);
    EXPECT_EQ(r.committed, r.result == 0);
    expectBalanced();
}

INSTANTIATE_TEST_SUITE_P(
    States, DialogDecisionTest,
    ::testing::Values(
        DialogCase{"NoBlock", false, true, PA_PLAY_SILENT, false, true},
        DialogCase{"NoReadProcedures", true, false, PA_PLAY_SILENT, true, true},
        DialogCase{"PlayAsksForTheDialog", true, true, PA_PLAY_DISPLAY_DIALOG, true, true},
        DialogCase{"SilentWithText", true, true, PA_PLAY_SILENT, true, false},
        DialogCase{"OptionalWithText", true, true, PA_PLAY_DIALOG_OPTIONAL, true, false},
        DialogCase{"SilentWithoutText", true, true, PA_PLAY_SILENT, false, false},
        DialogCase{"AskingWithoutText", true, true, PA_PLAY_DISPLAY_DIALOG, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostBridgeTest, TheTextOfOneRunReplaysInTheNextFromTheRegistryAlone) {
    const fh::Document original = host.document();
    host.settings().parameters = e2e::aberrationPreset();
    const fh::CallRecord first = host.runFilter();
    ASSERT_EQ(first.result, 0);
    const fh::Document rendered = host.document();
    EXPECT_GT(e2e::differingSamples(original, rendered, fh::kRed), 0);
    EXPECT_EQ(registryText(), e2e::aberrationPreset());

    host.document() = original;
    host.settings().parameters.reset();  // no descriptor text: the registry's is used
    const fh::CallRecord second = host.runFilter();
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(host.document().planes, rendered.planes);
    EXPECT_FALSE(DialogWatcher::saw("MainWindow"));
    expectBalanced();
}

TEST_F(HostBridgeTest, TheDescriptorsTextWinsOverTheRegistrys) {
    const fh::Document original = host.document();
    host.settings().parameters = e2e::aberrationPreset();
    ASSERT_EQ(host.runFilter().result, 0);
    const fh::Document aberration = host.document();

    host.document() = original;
    host.settings().parameters = e2e::blurPreset();
    ASSERT_EQ(host.runFilter().result, 0);
    const fh::Document blurred = host.document();
    EXPECT_NE(blurred.planes, aberration.planes);
    EXPECT_EQ(registryText(), e2e::blurPreset());

    // The registry holds the blur; the descriptor's aberration wins.
    host.document() = original;
    host.settings().parameters = e2e::aberrationPreset();
    ASSERT_EQ(host.runFilter().result, 0);
    EXPECT_EQ(host.document().planes, aberration.planes);
    expectBalanced();
}

TEST_F(HostBridgeTest, WithNoTextAnywhereNothingRenders) {
    const fh::Document before = host.document();
    const fh::CallRecord r = host.runFilter();
    EXPECT_EQ(r.result, PA_ERR_USER_CANCELED);
    EXPECT_EQ(host.document().planes, before.planes);
    // The registry entry is written again, without a text; so is the action's descriptor.
    ASSERT_NE(host.registry().find(PA_VORLIX_PRODUCT_ID), nullptr);
    EXPECT_EQ(registryText(), std::nullopt);
    EXPECT_TRUE(r.descriptorReturned);
    EXPECT_EQ(r.recordedText, std::nullopt);
    EXPECT_TRUE(DialogWatcher::shown().empty());
    expectBalanced();
}

TEST_F(HostBridgeTest, RecordedBytesGoOutExactlyAsTheyCameIn) {
    // Bytes a text conversion would change: a byte-order mark, CR LF, a non-ASCII comment, a
    // trailing blank and no final newline.
    const std::string text =
        "\xEF\xBB\xBF" + e2e::aberrationPreset() + "<!-- \xC3\xA9t\xC3\xA9\r\n -->\r\n ";
    host.settings().parameters = text;
    const fh::CallRecord r = host.runFilter();
    EXPECT_EQ(r.result, 0);
    ASSERT_TRUE(r.recordedText.has_value());
    EXPECT_EQ(r.recordedText->size(), text.size());
    EXPECT_EQ(*r.recordedText, text);
    EXPECT_EQ(registryText(), text);
    expectBalanced();
}

// A silent replay passes over recorded text that does not read without a word (a box would hold
// up the action or script): without last-used settings nothing renders and the text is kept.
TEST_F(HostBridgeTest, UnreadableTextWithoutLastUsedSettingsRendersNothingSilently) {
    for (const std::string text :
         {"not XML", "<filters><layer name=\"A\"/></filters>", "<preset><layer>"}) {
        host.registry() = fh::Registry();
        const fh::Document before = host.document();
        host.settings().parameters = text;
        const fh::CallRecord r = host.runFilter();
        EXPECT_EQ(r.result, PA_ERR_USER_CANCELED) << text;
        EXPECT_EQ(host.document().planes, before.planes) << text;
        EXPECT_EQ(r.recordedText, text);
        EXPECT_EQ(registryText(), text);
        EXPECT_TRUE(DialogWatcher::shown().empty()) << text;
    }
    expectBalanced();
}

// ...and with last-used settings in the registry, those render and are recorded in its place,
// so that the registry keeps settings that work.
TEST_F(HostBridgeTest, UnreadableTextReplaysTheLastUsedSettingsSilently) {
    const fh::Document original = host.document();
    host.settings().parameters = e2e::aberrationPreset();
    ASSERT_EQ(host.runFilter().result, 0);
    const fh::Document lastUsed = host.document();

    host.document() = original;
    host.settings().parameters = "<preset><layer name=\"Original\">";
    const fh::CallRecord r = host.runFilter();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(host.document().planes, lastUsed.planes);
    EXPECT_TRUE(DialogWatcher::shown().empty());
    EXPECT_EQ(r.recordedText, e2e::aberrationPreset());
    EXPECT_EQ(registryText(), e2e::aberrationPreset());
    expectBalanced();
}

TEST_F(HostBridgeTest, TheWindowRecordsTheDocumentAfterCancel) {
    host.settings().descriptorBlock = false;  // the host asks for the window
    DialogWatcher::reset(e2e::WindowAnswer::Cancel);
    const fh::CallRecord r = host.runFilter();
    EXPECT_TRUE(DialogWatcher::saw("MainWindow"));
    EXPECT_EQ(r.result, PA_ERR_USER_CANCELED);
    const std::optional<std::string> recorded = registryText();
    ASSERT_TRUE(recorded.has_value());
    EXPECT_NE(recorded->find("<layer"), std::string::npos) << *recorded;
    EXPECT_NE(recorded->find("name=\"Original\""), std::string::npos) << *recorded;
    EXPECT_NE(recorded->find("name=\"Current\""), std::string::npos) << *recorded;
    EXPECT_EQ(recorded->find("<effect"), std::string::npos) << *recorded;
    expectBalanced();
}

TEST_F(HostBridgeTest, DoneInTheWindowRendersTheRecordedEffect) {
    const fh::Document original = host.document();
    host.settings().parameters = e2e::aberrationPreset();
    ASSERT_EQ(host.runFilter().result, 0);
    const fh::Document replayed = host.document();

    host.document() = original;
    host.settings().playInfo = PA_PLAY_DISPLAY_DIALOG;
    DialogWatcher::reset(e2e::WindowAnswer::Done);
    const fh::CallRecord r = host.runFilter();
    EXPECT_TRUE(DialogWatcher::saw("MainWindow"));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(host.document().planes, replayed.planes);
    ASSERT_TRUE(r.recordedText.has_value());
    EXPECT_NE(r.recordedText->find("ChromaticAberration.redAmount\">30<"), std::string::npos)
        << *r.recordedText;
    expectBalanced();
}

TEST_F(HostBridgeTest, DoneWithoutAnEffectRendersNothing) {
    host.settings().descriptorBlock = false;
    DialogWatcher::reset(e2e::WindowAnswer::Done);
    const fh::CallRecord r = host.runFilter();
    EXPECT_TRUE(DialogWatcher::saw("MainWindow"));
    EXPECT_EQ(r.result, PA_ERR_USER_CANCELED);
    expectBalanced();
}

TEST_F(HostBridgeTest, StartsThreeTimesInOneProcessAndUnloads) {
    const fh::Document original = host.document();
    host.settings().parameters = e2e::blurPreset();
    std::optional<fh::Document> first;
    for (int run = 0; run < 3; ++run) {
        host.document() = original;
        const fh::CallRecord r = host.runFilter();
        ASSERT_EQ(r.result, 0) << "run " << run;
        if (!first) first = host.document();
        EXPECT_EQ(host.document().planes, first->planes) << "run " << run;
    }
    EXPECT_EQ(DialogWatcher::applications(), 3);
    expectBalanced();
    host.unload();
    EXPECT_FALSE(host.isLoaded());
    // Qt keeps the names the plug-in gave it for the whole process; they outlive the library.
    EXPECT_EQ(QCoreApplication::organizationName(), "Halvane");
    EXPECT_EQ(QCoreApplication::organizationDomain(), "halvane.example");
    EXPECT_EQ(QCoreApplication::applicationName(), "Vorlix");
}

TEST_F(HostBridgeTest, StartsThreeTimesWithTheWindowAndItsThumbnails) {
    // The browsers queue thumbnails of the host's picture as the window shows; the window
    // closes while they are pending or running, and the next run starts afresh.
    const fh::Document original = host.document();
    host.settings().parameters = e2e::blurPreset();
    host.settings().playInfo = PA_PLAY_DISPLAY_DIALOG;
    std::optional<fh::Document> first;
    for (int run = 0; run < 3; ++run) {
        host.document() = original;
        DialogWatcher::reset(e2e::WindowAnswer::Done);
        const fh::CallRecord r = host.runFilter();
        EXPECT_TRUE(DialogWatcher::saw("MainWindow")) << "run " << run;
        ASSERT_EQ(r.result, 0) << "run " << run;
        if (!first) first = host.document();
        EXPECT_EQ(host.document().planes, first->planes) << "run " << run;
    }
    expectBalanced();
}

TEST_F(HostBridgeTest, DesktopSettingsAreOffBeforeTheApplicationIsMade) {
    // The flag belongs to the process: put it back as a fresh host has it before every call, or
    // an earlier run would have switched it off already.
    host.settings().parameters = e2e::blurPreset();
    for (int16_t selector : {PA_SELECTOR_ABOUT, PA_SELECTOR_START}) {
        DialogWatcher::reset();
        QGuiApplication::setDesktopSettingsAware(true);
        host.call(selector);
        EXPECT_EQ(DialogWatcher::desktopSettingsAware(), std::vector<bool>{false})
            << "selector " << selector;
    }
    QGuiApplication::setDesktopSettingsAware(true);
    expectBalanced();
}

TEST_F(HostBridgeTest, WithoutADisplayNothingWaitsForAUser) {
    // No window system at all: the plug-in runs offscreen, and what needs a user is reported on
    // the error stream instead of waiting for a click nobody can give.
    const std::string platform =
        std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string savedWayland = wayland ? wayland : "";
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    host.settings().playInfo = PA_PLAY_DISPLAY_DIALOG;
    host.settings().parameters = e2e::blurPreset();
    ::testing::internal::CaptureStderr();
    const fh::CallRecord start = host.runFilter();
    const fh::CallRecord about = host.call(PA_SELECTOR_ABOUT, 5);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    if (display) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (wayland) ::setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);

    EXPECT_EQ(start.result, PA_ERR_USER_CANCELED);
    EXPECT_EQ(start.recordedText, e2e::blurPreset());
    EXPECT_EQ(about.result, 5);
    EXPECT_TRUE(DialogWatcher::shown().empty());
    EXPECT_NE(err.find("Vorlix: There is no display to show the window on"), std::string::npos)
        << err;
    EXPECT_NE(err.find("Vorlix: Vorlix v7.5.5"), std::string::npos) << err;
    expectBalanced();
}
