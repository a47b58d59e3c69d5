// The plug-in's window through the stand-in host program, as a user meets it: filterhost runs
// with --dialog, headless, and our window driver (preloaded into it) presses Done or closes the
// window. The settings store and the user's data lie in a folder of the test.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const char* const kBlurPreset =
    "<!DOCTYPE preset>\n<preset>\n <layer name=\"Original\"/>\n <layer name=\"Current\">\n"
    "  <effect filter=\"Blur\">\n"
    "   <parameter id=\"FastBlur.blurX\">30</parameter>\n"
    "   <parameter id=\"FastBlur.blurY\">30</parameter>\n"
    "  </effect>\n </layer>\n</preset>\n";

// What a recorded document says: its layers by name, and the top layer's filter with the
// parameter values given (the writer adds every other parameter and the layer flags).
struct RecordedDocument {
    QStringList layers;
    QString filter;
    QMap<QString, QString> values;
};

RecordedDocument readRecorded(const QByteArray& text) {
    RecordedDocument document;
    QDomDocument dom;
    if (!dom.setContent(text) || dom.documentElement().tagName() != "preset") return document;
    for (QDomElement layer = dom.documentElement().firstChildElement("layer"); !layer.isNull();
         layer = layer.nextSiblingElement("layer")) {
        document.layers << layer.attribute("name");
        const QDomElement effect = layer.firstChildElement("effect");
        if (effect.isNull()) continue;
        document.filter = effect.attribute("filter");
        for (QDomElement p = effect.firstChildElement("parameter"); !p.isNull();
             p = p.nextSiblingElement("parameter"))
            document.values[p.attribute("id")] = p.text();
    }
    return document;
}

void expectBlurDocument(const QByteArray& text) {
    const RecordedDocument recorded = readRecorded(text);
    EXPECT_EQ(recorded.layers, (QStringList{"Original", "Current"})) << text.toStdString();
    EXPECT_EQ(recorded.filter, "Blur");
    EXPECT_EQ(recorded.values.value("FastBlur.blurX"), "30");
    EXPECT_EQ(recorded.values.value("FastBlur.blurY"), "30");
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QImage picture(80, 60, QImage::Format_RGB32);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                picture.setPixel(x, y, qRgb(x * 3, y * 4, ((x / 8 + y / 8) % 2) * 255));
        ASSERT_TRUE(picture.save(path("in.png")));
        write("blur.preset", kBlurPreset);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& text) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs filterhost --dialog with the driver acting on the window as the script says; without
    // a script, filterhost alone replays the settings without a window. Returns the exit
    // status.
    int runDialog(const char* script, QStringList arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (*script) {
            env.insert("VORLIX_WINDOW_DRIVER", script);
            env.insert("LD_PRELOAD", VORLIX_WINDOW_DRIVER_PATH);
        }
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            QDir().mkpath(path(folder));
            env.insert(folder, path(folder));
        }
        // Under the sanitizers the driver comes before the runtime in the preload list.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        QProcess host;
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::MergedChannels);
        if (*script) arguments.prepend("--dialog");
        arguments.prepend(VORLIX_PLUGIN_PATH);
        arguments.prepend("--plugin");
        host.start(VORLIX_FILTERHOST_PATH, arguments);
        if (!host.waitForFinished(60000)) {
            host.kill();
            ADD_FAILURE() << "filterhost did not finish";
            return -1;
        }
        output = host.readAll();
        return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    }

    QStringList recordArgs() const {
        return {"--params", path("blur.preset"),     "--registry",   path("registry"),
                "--record", path("recorded.preset"), path("in.png"), path("out.png")};
    }
    // The user's own filter catalogue, where the plug-in keeps it.
    QString userCatalogue() const {
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            QDirIterator files(path(folder), {"filters.xml"}, QDir::Files,
                               QDirIterator::Subdirectories);
            if (files.hasNext()) return files.next();
        }
        return QString();
    }
    // The Presets dock's entries as the driver's "list" step printed them.
    QStringList listedPresets() const {
        const int at = output.indexOf("presets: ");
        if (at < 0) return {"(not listed)"};
        const int end = output.indexOf('\n', at);
        return QString::fromUtf8(output.mid(at + 9, end - at - 9)).split('|');
    }
    QImage picture(const QString& name) const {
        return QImage(path(name)).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir dir;
    QByteArray output;
};

TEST_F(DialogTest, DoneRendersAndRecordsTheDocument) {
    ASSERT_EQ(runDialog("done", recordArgs()), 0) << output.toStdString();
    expectBlurDocument(read("recorded.preset"));
    const QImage in = picture("in.png");
    const QImage out = picture("out.png");
    ASSERT_EQ(out.size(), in.size());
    EXPECT_NE(out, in) << "the blur was rendered";
}

TEST_F(DialogTest, CancelLeavesThePictureAndStillRecords) {
    ASSERT_EQ(runDialog("cancel", recordArgs()), 1) << output.toStdString();
    expectBlurDocument(read("recorded.preset"));
    EXPECT_EQ(picture("out.png"), picture("in.png"));
}

TEST_F(DialogTest, WindowSettingsAreWrittenUnderTheSettingsStore) {
    ASSERT_EQ(runDialog("cancel", recordArgs()), 1) << output.toStdString();
    const QString file = path("XDG_CONFIG_HOME") + "/Halvane/Vorlix.conf";
    ASSERT_TRUE(QFile::exists(file)) << output.toStdString();
    QSettings settings(file, QSettings::IniFormat);
    for (const char* key : {"window/geometry", "window/frame", "window/state", "window/maximized"})
        EXPECT_TRUE(settings.contains(key)) << key;
    EXPECT_TRUE(settings.value("window/maximized").toBool()) << "maximised the first time";
    EXPECT_FALSE(settings.value("window/state").toByteArray().isEmpty());
}

TEST_F(DialogTest, DoneWithoutAnEffectRendersNothing) {
    // No recorded settings: the window opens on the default pair, whose top layer has no
    // effect, so Done records the document and leaves the picture alone.
    ASSERT_EQ(
        runDialog("done", {"--record", path("recorded.preset"), path("in.png"), path("out.png")}),
        1)
        << output.toStdString();
    const RecordedDocument recorded = readRecorded(read("recorded.preset"));
    EXPECT_EQ(recorded.layers, (QStringList{"Original", "Current"}));
    EXPECT_TRUE(recorded.filter.isEmpty());
    EXPECT_EQ(picture("out.png"), picture("in.png"));
}

TEST_F(DialogTest, ChoosingAFilterAndAPresetRecordsAndRendersThem) {
    const QStringList files = {"--record", path("recorded.preset"), path("in.png"), path("out.png")};
    ASSERT_EQ(runDialog("filter:Blur; preset:Strong; done", files), 0) << output.toStdString();
    const RecordedDocument recorded = readRecorded(read("recorded.preset"));
    EXPECT_EQ(recorded.filter, "Blur");
    EXPECT_EQ(recorded.values.value("FastBlur.blurX"), "90") << "the values of \"Strong\"";
    EXPECT_EQ(recorded.values.value("FastBlur.blurY"), "90");
    // The same picture as the recorded settings replayed without a window.
    ASSERT_EQ(runDialog("", {"--params", path("recorded.preset"), path("in.png"), path("replayed.png")}), 0)
        << output.toStdString();
    EXPECT_EQ(picture("out.png"), picture("replayed.png"));
    EXPECT_NE(picture("out.png"), picture("in.png"));
}

TEST_F(DialogTest, DeletingTheAppliedPresetKeepsItsRender) {
    const QStringList files = {"--record", path("recorded.preset"), path("in.png"), path("out.png")};
    ASSERT_EQ(runDialog("filter:Blur; preset:Strong; delete:Strong; list; done", files), 0)
        << output.toStdString();
    EXPECT_FALSE(listedPresets().contains("Strong"));
    const RecordedDocument recorded = readRecorded(read("recorded.preset"));
    EXPECT_EQ(recorded.values.value("FastBlur.blurX"), "90");
    ASSERT_EQ(runDialog("", {"--params", path("recorded.preset"), path("in.png"), path("replayed.png")}), 0);
    EXPECT_EQ(picture("out.png"), picture("replayed.png"));
    EXPECT_TRUE(userCatalogue().isEmpty()) << "the question on closing was answered No";
}

TEST_F(DialogTest, PresetChangesKeptOnClosingComeBackUntilTheFactoryDefaultsAreRestored) {
    const QStringList files = {path("in.png"), path("out.png")};
    ASSERT_EQ(runDialog("filter:Blur; rename:Medium=Middling; delete:Soft; default:Strong; "
                        "answer:yes; cancel",
                        files),
              1)
        << output.toStdString();
    const QString catalogue = userCatalogue();
    ASSERT_FALSE(catalogue.isEmpty()) << output.toStdString();
    QFile file(catalogue);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"Middling\""));
    EXPECT_FALSE(text.contains("\"Medium\""));
    file.close();

    // The next run shows them.
    ASSERT_EQ(runDialog("filter:Blur; list; cancel", files), 1) << output.toStdString();
    const QStringList shown = listedPresets();
    EXPECT_TRUE(shown.contains("Middling")) << shown.join('|').toStdString();
    EXPECT_FALSE(shown.contains("Medium"));
    EXPECT_FALSE(shown.contains("Soft"));

    // Restored, then a change kept on closing: nothing of the user's catalogue comes back.
    ASSERT_EQ(runDialog("filter:Blur; restore; list; answer:yes; cancel", files), 1)
        << output.toStdString();
    EXPECT_TRUE(listedPresets().contains("Soft")) << output.toStdString();
    EXPECT_TRUE(userCatalogue().isEmpty());
    ASSERT_EQ(runDialog("filter:Blur; list; cancel", files), 1) << output.toStdString();
    EXPECT_TRUE(userCatalogue().isEmpty()) << "it stays gone";
    EXPECT_TRUE(listedPresets().contains("Medium"));
    EXPECT_FALSE(listedPresets().contains("Middling"));
}

}  // namespace
