// The plug-in's window through the stand-in host program, as a user meets it: filterhost runs
// with --dialog, headless, and our window driver (preloaded into it) presses Done or closes the
// window. The settings store and the user's data lie in a folder of the test.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include "tests/support/testPaths.h"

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
    // A document whose current layer holds the filter at its defaults.
    void writeFilterAtDefaults(const QString& name, const char* filter) const {
        write(name,
              "<!DOCTYPE preset>\n<preset>\n <layer name=\"Original\"/>\n <layer "
              "name=\"Current\">\n  <effect filter=\"" +
                  QByteArray(filter) + "\"/>\n </layer>\n</preset>\n");
    }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs filterhost --dialog with the driver running the script on the window (with the
    // extra environment); without a script (null or empty), filterhost alone replays the
    // settings without a window. Returns the exit status.
    int runDialog(const char* script, QStringList arguments,
                  const QMap<QString, QString>& extra = {}) {
        const bool window = script && *script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) env.insert(it.key(), it.value());
        if (window) {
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
        if (window) arguments.prepend("--dialog");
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

    QStringList recordArgs(const QString& preset = "blur.preset") const {
        return {"--params",       path(preset),   "--registry",
                path("registry"), "--record",     path("recorded.preset"),
                path("in.png"),   path("out.png")};
    }
    // The recorded values after a window run of the script over the Blur document.
    QMap<QString, QString> recordedAfter(const char* script, int status = 0,
                                         const QMap<QString, QString>& extra = {}) {
        EXPECT_EQ(runDialog(script, recordArgs(), extra), status) << output.toStdString();
        return readRecorded(read("recorded.preset")).values;
    }
    // Replays preset text without a window, as a recorded action does.
    int replay(const QString& preset, const QString& out) {
        return runDialog(nullptr, {"--params", path(preset), path("in.png"), path(out)});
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

// The viewer's buttons through the host's own picture source, with a layer mask that hides the
// lower right quarter: every step shows opaque pixels, and the split's unfiltered part ends in
// the middle of the picture.
TEST_F(DialogTest, ViewerStepsShowOpaquePicturesAndTheSplitsOriginalHalf) {
    // Larger than the viewer at 100 %, so that every zoom step shows.
    QImage picture(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 900; ++x)
            picture.setPixel(x, y, qRgb(x & 255, y & 255, ((x / 16 + y / 16) % 2) * 255));
    ASSERT_TRUE(picture.save(path("big.png")));
    QImage mask(900, 700, QImage::Format_Grayscale8);
    mask.fill(255);
    for (int y = 350; y < 700; ++y)
        for (int x = 450; x < 900; ++x) mask.setPixel(x, y, 0);
    ASSERT_TRUE(mask.save(path("mask.png")));
    const QStringList arguments = {"--mask",        path("mask.png"),
                                   "--params",      path("blur.preset"),
                                   path("big.png"), path("out.png")};
    ASSERT_EQ(runDialog("viewer", arguments), 0) << output.toStdString();
    const QString text = QString::fromLocal8Bit(output);
    for (const char* step :
         {"viewer: fit ", "viewer: split ", "viewer: A/B ", "viewer: side by side "})
        EXPECT_TRUE(text.contains(QLatin1String(step))) << step << "\n" << output.toStdString();
    // The keys reached their buttons: the zoom label says what they did.
    EXPECT_TRUE(QRegularExpression("viewer: 100% \\d+ ms 100%").match(text).hasMatch())
        << output.toStdString();
    EXPECT_TRUE(QRegularExpression("viewer: 200% \\d+ ms 200%").match(text).hasMatch())
        << output.toStdString();
    EXPECT_TRUE(QRegularExpression("viewer: zoom out \\d+ ms 160%").match(text).hasMatch())
        << output.toStdString();
    // "f" comes back to the zoom the window opened with.
    const QRegularExpressionMatch fit =
        QRegularExpression("viewer: fit \\d+ ms (\\d+%)").match(text);
    ASSERT_TRUE(fit.hasMatch()) << output.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("viewer: fit again \\d+ ms " + fit.captured(1))))
        << output.toStdString();
    EXPECT_FALSE(text.contains("transparent")) << output.toStdString();
    EXPECT_FALSE(text.contains("no button")) << output.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("split unfiltered to column (-?\\d+) of (\\d+)").match(text);
    ASSERT_TRUE(m.hasMatch()) << output.toStdString();
    const int column = m.captured(1).toInt(), width = m.captured(2).toInt();
    EXPECT_GT(column, width * 2 / 5);
    EXPECT_LT(column, width * 3 / 5);
}

// A picture whose every pixel names its own place: red and green the low bits of x and y, blue
// their high bits, so that a grab of the viewer at 100 % tells which input pixel each of its
// pixels shows.
QRgb placeColour(int x, int y) {
    return qRgb(x & 255, y & 255, ((x >> 8) << 4) | ((y >> 8) << 6) | 0x0f);
}

QPoint placeOf(QRgb colour) {
    const int b = qBlue(colour);
    return QPoint(qRed(colour) | ((b >> 4) & 3) << 8, qGreen(colour) | ((b >> 6) & 3) << 8);
}

// The split at 100 %, horizontal and vertical: the unfiltered part of the grab is the input's
// pixels one to one, the filtered part is not; with A/B held, both parts are the input's.
TEST_F(DialogTest, TheSplitsUnfilteredPartIsTheInputAtThatScale) {
    QImage placed(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < placed.height(); ++y)
        for (int x = 0; x < placed.width(); ++x) placed.setPixel(x, y, placeColour(x, y));
    ASSERT_TRUE(placed.save(path("placed.png")));
    struct Case {
        const char* mode;
        bool columns;  // the unfiltered part is on the left (else on top)
    };
    for (const Case& c : {Case{"hsplit", true}, Case{"vsplit", false}}) {
        SCOPED_TRACE(c.mode);
        const QString grab = path(QStringLiteral("%1.png").arg(c.mode));
        const QString held = path(QStringLiteral("%1-ab.png").arg(c.mode));
        const QByteArray script =
            QStringLiteral("key:h; compare:%1; grab:%2; grab-original:%3; done")
                .arg(c.mode, grab, held)
                .toUtf8();
        ASSERT_EQ(runDialog(script.constData(),
                            {"--params", path("blur.preset"), path("placed.png"), path("out.png")}),
                  0)
            << output.toStdString();
        EXPECT_TRUE(QRegularExpression("viewer: key h 100%").match(QString(output)).hasMatch())
            << output.toStdString();
        const QImage shown = QImage(grab).convertToFormat(QImage::Format_RGB32);
        const QImage original = QImage(held).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shown.isNull()) << output.toStdString();
        ASSERT_EQ(original.size(), shown.size()) << output.toStdString();
        // The picture is larger than the viewer at 100 %: every pixel of the grab shows it.
        const QPoint offset = placeOf(shown.pixel(shown.width() / 5, shown.height() / 5)) -
                              QPoint(shown.width() / 5, shown.height() / 5);
        const int across = c.columns ? shown.width() : shown.height();
        int wrong = 0, checked = 0, filtered = 0, originalWrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QPoint at = QPoint(x, y) + offset;
                if (!placed.valid(at)) continue;
                const int along = c.columns ? x : y;
                const bool same = shown.pixel(x, y) == placed.pixel(at);
                // Beside the sash, where its arrows are drawn, nothing is compared.
                if (along < across * 2 / 5 || along > across * 3 / 5)
                    originalWrong += original.pixel(x, y) != placed.pixel(at);
                if (along < across * 2 / 5) {
                    ++checked;
                    wrong += !same;
                } else if (along > across * 3 / 5) {
                    filtered += !same;
                }
            }
        EXPECT_GT(checked, shown.width() * shown.height() / 3);
        EXPECT_EQ(wrong, 0) << "offset " << offset.x() << "," << offset.y();
        // The blur keeps the picture's ramps; it changes their edges and the blue steps.
        EXPECT_GT(filtered, checked / 10) << "the other part is blurred";
        EXPECT_EQ(originalWrong, 0) << "A/B shows the input";
    }
}

// The upper-left corner of a grad dragged on the viewer: one undo step, recorded as the point
// under the pointer, and the handle follows the pointer.
TEST_F(DialogTest, ADraggedHandleIsOneUndoStepAndRecorded) {
    writeFilterAtDefaults("grad.preset", "ND Grad");
    // 90 x 70 pixels: a drag moves the corner by parts of the picture with endless decimals.
    QImage scene(90, 70, QImage::Format_RGB32);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) scene.setPixel(x, y, qRgb(x * 2, 200 - y, (x + y) & 255));
    ASSERT_TRUE(scene.save(path("in.png")));
    const auto point = [](const QString& text) {
        const QRegularExpressionMatch m =
            QRegularExpression("^\\(([-0-9.e]+),([-0-9.e]+)\\)$").match(text);
        return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble())
                            : QPointF(99, 99);
    };
    ASSERT_EQ(runDialog("handle:40,30; done", recordArgs("grad.preset")), 0)
        << output.toStdString();
    const QMap<QString, QString> dragged = readRecorded(read("recorded.preset")).values;
    const QPointF corner = point(dragged.value("NDGrad.ul"));
    // 40 and 30 pixels at the same zoom across and down.
    EXPECT_GT(corner.x(), -0.5 + 0.05) << dragged.value("NDGrad.ul").toStdString();
    EXPECT_NEAR((corner.x() + 0.5) * 90 / 40, (corner.y() + 0.5) * 70 / 30, 0.02);
    EXPECT_EQ(dragged.value("NDGrad.ur"), "(0.5,-0.5)") << "only the dragged corner moves";
    EXPECT_EQ(dragged.value("NDGrad.lr"), "(0.5,0.5)");
    const QRegularExpressionMatch moved =
        QRegularExpression("viewer: handle (\\d+),(\\d+) -> (\\d+),(\\d+)").match(QString(output));
    ASSERT_TRUE(moved.hasMatch()) << output.toStdString();
    EXPECT_NEAR(moved.captured(3).toInt() - moved.captured(1).toInt(), 40, 1);
    EXPECT_NEAR(moved.captured(4).toInt() - moved.captured(2).toInt(), 30, 1);
    // The render is the recorded settings' render.
    ASSERT_EQ(replay("recorded.preset", "replayed.png"), 0) << output.toStdString();
    EXPECT_EQ(picture("out.png"), picture("replayed.png"));
    ASSERT_EQ(replay("grad.preset", "before.png"), 0) << output.toStdString();
    EXPECT_NE(picture("out.png"), picture("before.png")) << "the drag was rendered";

    ASSERT_EQ(runDialog("handle:40,30; undo; done", recordArgs("grad.preset")), 0)
        << output.toStdString();
    EXPECT_EQ(readRecorded(read("recorded.preset")).values.value("NDGrad.ul"), "(-0.5,-0.5)")
        << "one undo takes the whole drag back";
}

// A colour sampled from the viewer sets the colour parameter to the pixel shown there: left
// and right of the centre of a picture with two halves.
TEST_F(DialogTest, AColourSampledFromThePictureIsRecorded) {
    writeFilterAtDefaults("cc.preset", "Color Correct");
    QImage halves(80, 60, QImage::Format_RGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) halves.setPixel(x, y, x < 40 ? 0xffc04020u : 0xff2080c0u);
    ASSERT_TRUE(halves.save(path("in.png")));
    struct Case {
        const char* script;
        const char* colour;
    };
    for (const Case& c : {Case{"sample:Flash Color=-20,0; done", "#c04020"},
                          Case{"sample:Flash Color=20,5; done", "#2080c0"}}) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(runDialog(c.script, recordArgs("cc.preset")), 0) << output.toStdString();
        const QRegularExpressionMatch shown =
            QRegularExpression("viewer: sample \\d+,\\d+ shows (#[0-9a-f]{6})")
                .match(QString(output));
        ASSERT_TRUE(shown.hasMatch()) << output.toStdString();
        EXPECT_EQ(shown.captured(1), c.colour) << "the neutral defaults show the input";
        EXPECT_EQ(readRecorded(read("recorded.preset")).values.value("ColorCorrect.ccTintColor"),
                  c.colour);
    }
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
    const QStringList files = {"--record", path("recorded.preset"), path("in.png"),
                               path("out.png")};
    ASSERT_EQ(runDialog("filter:Blur; preset:Strong; done", files), 0) << output.toStdString();
    const RecordedDocument recorded = readRecorded(read("recorded.preset"));
    EXPECT_EQ(recorded.filter, "Blur");
    EXPECT_EQ(recorded.values.value("FastBlur.blurX"), "90") << "the values of \"Strong\"";
    EXPECT_EQ(recorded.values.value("FastBlur.blurY"), "90");
    // The same picture as the recorded settings replayed without a window.
    ASSERT_EQ(replay("recorded.preset", "replayed.png"), 0) << output.toStdString();
    EXPECT_EQ(picture("out.png"), picture("replayed.png"));
    EXPECT_NE(picture("out.png"), picture("in.png"));
}

TEST_F(DialogTest, DeletingTheAppliedPresetKeepsItsRender) {
    const QStringList files = {"--record", path("recorded.preset"), path("in.png"),
                               path("out.png")};
    ASSERT_EQ(runDialog("filter:Blur; preset:Strong; delete:Strong; list; done", files), 0)
        << output.toStdString();
    EXPECT_FALSE(listedPresets().contains("Strong"));
    const RecordedDocument recorded = readRecorded(read("recorded.preset"));
    EXPECT_EQ(recorded.values.value("FastBlur.blurX"), "90");
    ASSERT_EQ(replay("recorded.preset", "replayed.png"), 0);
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

TEST_F(DialogTest, WhatTheUserSetsIsRecordedAndRenderedAsRecorded) {
    const QMap<QString, QString> values =
        recordedAfter("uncheck Gang; set Horizontal Blur=45; set Vertical Blur=7; done");
    EXPECT_EQ(values.value("FastBlur.blurX"), "45");
    EXPECT_EQ(values.value("FastBlur.blurY"), "7");
    EXPECT_EQ(values.value("FastBlur.gang"), "false");
    // The window's render equals the replay of what it recorded, byte for byte, and differs
    // from the render of the settings it started from.
    ASSERT_EQ(replay("recorded.preset", "replay.png"), 0) << output.toStdString();
    EXPECT_EQ(read("out.png"), read("replay.png"));
    ASSERT_EQ(replay("blur.preset", "before.png"), 0) << output.toStdString();
    EXPECT_NE(read("out.png"), read("before.png"));
}

TEST_F(DialogTest, UndoAndRedoOfADragAreRecorded) {
    EXPECT_EQ(recordedAfter("drag Horizontal Blur=60; undo; done").value("FastBlur.blurX"), "30");
    const QString dragged =
        recordedAfter("drag Horizontal Blur=60; undo; redo; done").value("FastBlur.blurX");
    EXPECT_NE(dragged, "30");
    EXPECT_GT(dragged.toDouble(), 30.0) << output.toStdString();
}

TEST_F(DialogTest, CancelKeepsThePictureAndRecordsTheEdits) {
    const QMap<QString, QString> values = recordedAfter("set Horizontal Blur=45; cancel", 1);
    EXPECT_EQ(values.value("FastBlur.blurX"), "45");
    EXPECT_EQ(picture("out.png"), picture("in.png"));
}

TEST_F(DialogTest, ResetRecordsTheDefaults) {
    const QMap<QString, QString> values =
        recordedAfter("set Horizontal Blur=45; uncheck Gang; reset; done");
    EXPECT_EQ(values.value("FastBlur.blurX"), "20");
    EXPECT_EQ(values.value("FastBlur.blurY"), "20");
    EXPECT_EQ(values.value("FastBlur.gang"), "true");
}

TEST_F(DialogTest, AGermanDecimalCommaIsRecordedAsTheNumberTyped) {
    const QMap<QString, QString> values = recordedAfter(
        "set Horizontal Blur=12,5; done", 0, {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}});
    EXPECT_EQ(values.value("FastBlur.blurX"), "12.5");
}

TEST_F(DialogTest, AValueTypedWithoutReturnCountsWhenDoneIsPressed) {
    EXPECT_EQ(recordedAfter("type Horizontal Blur=45; done").value("FastBlur.blurX"), "45");
}

TEST_F(DialogTest, AColourChosenInTheDialogIsRecorded) {
    writeFilterAtDefaults("cc.preset", "Color Correct");
    ASSERT_EQ(
        runDialog("colour Flash Color=#336699; set Flash Amount=50; done", recordArgs("cc.preset")),
        0)
        << output.toStdString();
    const RecordedDocument recorded = readRecorded(read("recorded.preset"));
    EXPECT_EQ(recorded.filter, "Color Correct");
    EXPECT_EQ(recorded.values.value("ColorCorrect.ccTintColor"), "#336699");
    EXPECT_EQ(recorded.values.value("ColorCorrect.ccTintAmount"), "50");
}

// Kelvin's light sources fill in the destination temperature, which stays the user's: a text
// naming a source beside another temperature replays and shows that temperature, the field
// takes a typed one, and a source picked in a fresh window can be fine-tuned. Each run renders
// what the same settings render under "Custom" with that temperature.
TEST_F(DialogTest, KelvinRendersTheTemperatureItsSliderHolds) {
    const char* const candle = "Candle Flame (1850K)";
    const struct {
        const char* name;
        const char* script;            // null: replayed without a window
        QMap<QString, QString> given;  // the text the run starts from; empty: none
        const char* source;            // the light source recorded
        double kelvin;  // the temperature recorded and rendered; 0: any but the source's 1850
    } cases[] = {
        {"replayed", nullptr, {{"presets", candle}, {"destKelvin", "4000"}}, candle, 4000},
        {"replayed at 9000",
         nullptr,
         {{"presets", "Skylight (12000K)"}, {"destKelvin", "9000"}},
         "Skylight (12000K)",
         9000},
        {"replayed without a temperature", nullptr, {{"presets", candle}}, candle, 1850},
        {"shown", "done", {{"presets", candle}, {"destKelvin", "4000"}}, candle, 4000},
        {"typed",
         "set Destination Kelvin=5000; done",
         {{"presets", candle}, {"destKelvin", "4000"}},
         candle,
         5000},
        {"picked", "filter:Kelvin; set Presets=Candle Flame (1850K); done", {}, candle, 1850},
        {"picked and fine-tuned",
         "filter:Kelvin; set Presets=Candle Flame (1850K); set Destination Kelvin=2000; done",
         {},
         candle,
         2000},
        {"picked and dragged",
         "filter:Kelvin; set Presets=Candle Flame (1850K); drag Destination Kelvin=40; done",
         {},
         candle,
         0},
    };
    const auto document = [](const QMap<QString, QString>& values) {
        QByteArray text =
            "<!DOCTYPE preset>\n<preset>\n <layer name=\"Original\"/>\n <layer "
            "name=\"Current\">\n  <effect filter=\"Kelvin\">\n";
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QString id = it.key().contains('.') ? it.key() : "ColorTemp." + it.key();
            text += "   <parameter id=\"" + id.toUtf8() + "\">" +
                    it.value().toHtmlEscaped().toUtf8() + "</parameter>\n";
        }
        return text + "  </effect>\n </layer>\n</preset>\n";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args;
        if (!c.given.isEmpty()) {
            write("given.preset", document(c.given));
            args << "--params" << path("given.preset");
        }
        args << "--record" << path("recorded.preset") << path("in.png") << path("out.png");
        ASSERT_EQ(runDialog(c.script, args), 0) << output.toStdString();
        const RecordedDocument recorded = readRecorded(read("recorded.preset"));
        ASSERT_EQ(recorded.filter, "Kelvin") << output.toStdString();
        EXPECT_EQ(recorded.values.value("ColorTemp.presets"), c.source);
        // A replay records the text as it was given; the window records every value.
        QString kelvin = recorded.values.value("ColorTemp.destKelvin");
        if (c.script || c.given.contains("destKelvin")) {
            if (c.kelvin != 0)
                EXPECT_EQ(kelvin.toDouble(), c.kelvin);
            else
                EXPECT_NE(kelvin.toDouble(), 1850);
        }
        if (c.kelvin != 0) kelvin = QString::number(c.kelvin);

        QMap<QString, QString> custom = recorded.values;
        custom["ColorTemp.presets"] = "Custom";
        custom["ColorTemp.destKelvin"] = kelvin;
        write("custom.preset", document(custom));
        ASSERT_EQ(replay("custom.preset", "custom.png"), 0) << output.toStdString();
        EXPECT_EQ(picture("out.png"), picture("custom.png"));
        EXPECT_NE(picture("out.png"), picture("in.png"));
    }
}

// The Nimbra panel in place of the tree: zone buttons, the zone's sliders and its preview.
class NimbraPanelDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        write("nimbra.preset",
              "<!DOCTYPE preset>\n<preset>\n <layer name=\"Original\"/>\n <layer "
              "name=\"Current\">\n  <effect filter=\"Nimbra\"/>\n </layer>\n</preset>\n");
    }
    // The recorded values after the script that differ from a run that changes nothing, as
    // "key=value" without the effect's name.
    QStringList changedBy(const char* script) {
        if (untouched.isEmpty()) {
            EXPECT_EQ(runDialog("done", recordArgs("nimbra.preset")), 0) << output.toStdString();
            untouched = readRecorded(read("recorded.preset")).values;
            EXPECT_EQ(untouched.value("Nimbra.red3"), "0");
        }
        EXPECT_EQ(runDialog(script, recordArgs("nimbra.preset")), 0) << output.toStdString();
        const QMap<QString, QString> values = readRecorded(read("recorded.preset")).values;
        QStringList changed;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (untouched.value(it.key()) != it.value())
                changed << it.key().section('.', 1) + "=" + it.value();
        return changed;
    }
    QMap<QString, QString> untouched;
};

TEST_F(NimbraPanelDialogTest, ZoneThreeRedFiftyIsOneStepOnRedThree) {
    EXPECT_EQ(changedBy("panel zone 3; panel set Red=50; done"), QStringList{"red3=50"});
    EXPECT_EQ(changedBy("panel zone 3; panel set Red=50; undo; done"), QStringList{});
    // Keys on two sliders, without a press: each lands on its own slider's parameter.
    const QStringList keyed =
        changedBy("panel zone 3; panel key Red=PageUp; panel key Green=PageUp; done");
    EXPECT_EQ(keyed.size(), 2) << keyed.join(' ').toStdString();
    EXPECT_TRUE(keyed.filter("red3=").size() == 1 && keyed.filter("grn3=").size() == 1)
        << keyed.join(' ').toStdString();
}

TEST_F(NimbraPanelDialogTest, ADragIsOneStep) {
    EXPECT_EQ(changedBy("panel zone 7; panel drag Blue=60; undo; done"), QStringList{});
    const QStringList dragged = changedBy("panel zone 7; panel drag Blue=60; undo; redo; done");
    ASSERT_EQ(dragged.size(), 1) << output.toStdString();
    EXPECT_TRUE(dragged.first().startsWith("blu7=")) << dragged.first().toStdString();
    EXPECT_GT(dragged.first().section('=', 1).toDouble(), 0.0);
}

// The view buttons write the effect's view: Original, Output, or Zone with the chosen zone,
// following the zone while Zone is chosen.
TEST_F(NimbraPanelDialogTest, TheViewButtonsSetTheEffectsView) {
    const struct {
        const char* script;
        QStringList changed;
    } cases[] = {
        {"panel view Original; done", {"view=Original"}},
        {"panel view Zone; done", {"view=Zone 5"}},
        {"panel view Zone; panel zone 4; done", {"view=Zone 4"}},
        {"panel zone 4; panel view Zone; panel view Output; done", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changedBy(c.script), c.changed) << c.script << "\n" << output.toStdString();
}

// The preview renders the chosen zone again for its position and range, not for its hue.
TEST_F(NimbraPanelDialogTest, ThePreviewFollowsPositionAndRange) {
    changedBy(
        "panel preview; panel set Hue=40; panel preview; panel set Position=80; "
        "panel preview; panel set Range=10; panel preview; panel drag Position=-40; "
        "panel preview; done");
    QStringList seen;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("panel: preview ")) seen << QString(line.mid(15)).trimmed();
    EXPECT_EQ(seen, (QStringList{"changed", "unchanged", "changed", "changed", "changed"}))
        << output.toStdString();
}

}  // namespace

// Every filter of the shipped catalogue at its default preset: Done on the recorded settings and
// a click on the preset in the Presets dock record what the silent replay records and write its
// pixels, and the replay of what the window recorded writes the window's pixels. (Every filter
// and preset is walked in process by the ui tests; these runs start the real window, a few
// seconds each, one case a filter so that they run side by side.)
class PresetRouteDialogTest : public DialogTest {
protected:
    // The filter's default preset in the shipped catalogue as a document, and its name.
    QString writeDefaultPreset(const QString& filterName, const QString& file) {
        QFile catalogue(QString(VORLIX_DATA_DIR) + "/filters.xml");
        EXPECT_TRUE(catalogue.open(QIODevice::ReadOnly));
        QDomDocument dom;
        EXPECT_TRUE(dom.setContent(catalogue.readAll()));
        for (QDomElement f = dom.documentElement().firstChildElement("filter"); !f.isNull();
             f = f.nextSiblingElement("filter")) {
            if (f.attribute("name") != filterName) continue;
            QDomElement chosen = f.firstChildElement("preset");
            for (QDomElement p = chosen; !p.isNull(); p = p.nextSiblingElement("preset"))
                if (p.attribute("default") == "1") chosen = p;
            if (chosen.isNull()) return QString();
            QByteArray text =
                "<!DOCTYPE preset>\n<preset>\n <layer name=\"Original\"/>\n <layer "
                "name=\"Current\">\n  <effect filter=\"" +
                filterName.toUtf8() + "\">\n";
            for (QDomElement v = chosen.firstChildElement("parameter"); !v.isNull();
                 v = v.nextSiblingElement("parameter"))
                text += "   <parameter id=\"" + v.attribute("id").toUtf8() + "\">" +
                        v.text().toHtmlEscaped().toUtf8() + "</parameter>\n";
            text += "  </effect>\n </layer>\n</preset>\n";
            write(file, text);
            return chosen.attribute("name");
        }
        return QString();
    }
    // The same value written two ways ("20" and "20.0", "1" and "true", "#FF8000" and
    // "#ff8000").
    static bool sameText(const QString& a, const QString& b) {
        if (a.compare(b, Qt::CaseInsensitive) == 0) return true;
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        if (okA && okB) return x == y;
        const auto truth = [](const QString& t, bool& ok) {
            ok = t == "true" || t == "false" || t == "1" || t == "0";
            return t == "true" || t == "1";
        };
        const bool p = truth(a, okA), q = truth(b, okB);
        return okA && okB && p == q;
    }
    QStringList runArgs(const QString& params, const QString& record, const QString& out) const {
        QStringList args;
        if (!params.isEmpty()) args << "--params" << path(params);
        return args << "--record" << path(record) << path("in.png") << path(out);
    }
};

// The filters of the shipped catalogue, in its order.
static std::vector<std::string> catalogueFilters() {
    std::vector<std::string> names;
    QFile catalogue(QString(VORLIX_DATA_DIR) + "/filters.xml");
    QDomDocument dom;
    if (!catalogue.open(QIODevice::ReadOnly) || !dom.setContent(catalogue.readAll())) return names;
    for (QDomElement f = dom.documentElement().firstChildElement("filter"); !f.isNull();
         f = f.nextSiblingElement("filter"))
        names.push_back(f.attribute("name").toStdString());
    return names;
}

class PresetRoute : public PresetRouteDialogTest,
                    public ::testing::WithParamInterface<std::string> {};

TEST_P(PresetRoute, DoneAndADockClickRecordAndRenderAsTheSilentReplay) {
    const QString name = QString::fromStdString(GetParam());
    const QString preset = writeDefaultPreset(name, "default.preset");
    // A swatch book's presets are built from its preset catalogue: a click on the filter applies
    // its default preset, and what that click records stands for the preset.
    const QString click = preset.isEmpty()
                              ? QString("filter:%1; done").arg(name)
                              : QString("filter:%1; preset:%2; done").arg(name, preset);
    if (preset.isEmpty()) {
        ASSERT_EQ(runDialog(click.toUtf8().constData(), runArgs({}, "default.preset", "x.png")), 0)
            << output.toStdString();
    }
    // The silent replay records the settings as it was given them.
    ASSERT_EQ(runDialog(nullptr, runArgs("default.preset", "silent.rec", "silent.png")), 0)
        << output.toStdString();
    const QMap<QString, QString> given = readRecorded(read("silent.rec")).values;
    ASSERT_FALSE(given.isEmpty()) << output.toStdString();

    ASSERT_EQ(runDialog("done", runArgs("default.preset", "done.rec", "done.png")), 0)
        << output.toStdString();
    const QMap<QString, QString> done = readRecorded(read("done.rec")).values;
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        EXPECT_TRUE(sameText(done.value(it.key()), it.value()))
            << "Done: " << it.key().toStdString() << " " << done.value(it.key()).toStdString()
            << " for " << it.value().toStdString();
    EXPECT_EQ(picture("done.png"), picture("silent.png")) << "Done";

    ASSERT_EQ(runDialog(click.toUtf8().constData(), runArgs({}, "click.rec", "click.png")), 0)
        << output.toStdString();
    EXPECT_EQ(readRecorded(read("click.rec")).values, done) << "a click in the dock";
    EXPECT_EQ(picture("click.png"), picture("silent.png")) << "a click in the dock";

    ASSERT_EQ(replay("done.rec", "replayed.png"), 0) << output.toStdString();
    EXPECT_EQ(picture("replayed.png"), picture("done.png")) << "the replay of Done";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, PresetRoute, ::testing::ValuesIn(catalogueFilters()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string id;
                             for (const char c : info.param)
                                 id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return id;
                         });
