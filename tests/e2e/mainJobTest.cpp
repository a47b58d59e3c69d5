// The main job as run.sh runs it once everything is built: vorlix_sample makes the sample scene
// and the preset of a filter of the shipped catalogue, and the filterhost program applies the
// preset to the scene through the plug-in beside it.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "tests/support/testPaths.h"

namespace fh = filterhost;

namespace {

struct MainJobCase {
    const char* name;
    const char* filter;
    const char* preset;
    int depth;
};

class MainJobTest : public ::testing::TestWithParam<MainJobCase> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    // Runs a built program; answers its exit status (-1 when it crashed or hung) and keeps what
    // it printed.
    int run(const char* program, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            QDir().mkpath(dir.filePath(folder));
            env.insert(folder, dir.filePath(folder));
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            output = "did not finish";
            return -1;
        }
        output = process.readAll().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir dir;
    std::string output;
};

TEST_P(MainJobTest, TheShippedPresetChangesTheSampleScene) {
    const MainJobCase& c = GetParam();
    const QString scene = QString::fromStdString(path("scene.png"));
    const QString preset = QString::fromStdString(path("job.preset"));
    const QString result = QString::fromStdString(path("result.png"));

    ASSERT_EQ(run(VORLIX_SAMPLE_PATH, {"scene", scene, "--depth", QString::number(c.depth)}), 0)
        << output;
    ASSERT_EQ(run(VORLIX_SAMPLE_PATH,
                  {"preset", QString(VORLIX_DATA_DIR) + "/filters.xml", c.filter, c.preset, preset}),
              0)
        << output;
    ASSERT_EQ(run(VORLIX_FILTERHOST_PATH, {"--params", preset, scene, result}), 0) << output;
    // The plug-in gave back every buffer, handle and lock it took.
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;

    try {
        const fh::Picture in = fh::readPicture(scene.toStdString());
        const fh::Picture out = fh::readPicture(result.toStdString());
        EXPECT_EQ(in.bits, c.depth);
        EXPECT_EQ(out.bits, c.depth);
        EXPECT_EQ(out.width, in.width);
        EXPECT_EQ(out.height, in.height);
        EXPECT_EQ(out.channels, in.channels);
        EXPECT_NE(out.samples, in.samples);
    } catch (const fh::HostError& e) {
        FAIL() << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presets, MainJobTest,
    ::testing::Values(MainJobCase{"CheapLens8", "Chromatic Aberration", "Cheap Lens", 8},
                      MainJobCase{"CheapLens16", "Chromatic Aberration", "Cheap Lens", 16},
                      MainJobCase{"BlurMedium8", "Blur", "Medium", 8},
                      // Multiplied by a black texture the glow would vanish: this one changes
                      // the scene only when the plug-in finds the built texture.
                      MainJobCase{"FrostedGlass8", "Diffusion", "Frosted Glass", 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
