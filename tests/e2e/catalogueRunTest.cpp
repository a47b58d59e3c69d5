// Every filter of the shipped catalogue through the filterhost program with --params, at 8 and
// 16 bits: its default preset replayed over a small picture with a layer mask, once in one band
// and once in the least bands the host allows. Both runs succeed, leave nothing unbalanced, and
// write the same picture. The cases are read from the catalogue the build copied beside the
// plug-in: a filter joins by being in it.

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "filterhost/commandLine.h"
#include "filterhost/picture.h"
#include "tests/e2e/pluginDriver.h"
#include "tests/support/testPaths.h"

namespace fh = filterhost;

namespace {

struct FilterCase {
    std::string filter;
    std::vector<std::pair<std::string, std::string>> values;  // of its default preset
    int depth;
    std::string name;  // "<filter>_<depth>bit", letters, digits and underscores
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

// Text as XML character data or attribute value.
std::string escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// The filters of data/filters.xml, each with its default preset (the first when none is marked).
std::vector<FilterCase> catalogueCases() {
    QFile file(QString(VORLIX_DATA_DIR) + "/filters.xml");
    QDomDocument catalogue;
    if (!file.open(QIODevice::ReadOnly) || !catalogue.setContent(&file)) return {};
    std::vector<FilterCase> cases;
    for (QDomElement f = catalogue.documentElement().firstChildElement("filter"); !f.isNull();
         f = f.nextSiblingElement("filter")) {
        QDomElement preset = f.firstChildElement("preset");
        for (QDomElement p = preset; !p.isNull(); p = p.nextSiblingElement("preset"))
            if (p.attribute("default") == "1") preset = p;
        std::vector<std::pair<std::string, std::string>> values;
        for (QDomElement v = preset.firstChildElement("parameter"); !v.isNull();
             v = v.nextSiblingElement("parameter"))
            values.emplace_back(escaped(v.attribute("id").toStdString()),
                                escaped(v.text().toStdString()));
        std::string id = f.attribute("name").toStdString();
        for (char& c : id)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        for (int depth : {8, 16})
            cases.push_back({f.attribute("name").toStdString(), values, depth,
                             id + "_" + std::to_string(depth) + "bit"});
    }
    return cases;
}

// Taller than two of the least bands (512 rows), narrow to stay quick.
constexpr int kWidth = 24, kHeight = 1100;

// Distinct channels, spots at full scale, and at 16 bits odd samples that the host's scale
// cannot hold exactly.
fh::Picture makePicture(int depth) {
    fh::Picture p{kWidth, kHeight, 3, depth, {}};
    p.samples.resize(size_t(p.sampleCount()));
    const int full = depth == 16 ? 65535 : 255;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool spot = (x / 5 + y / 9) % 11 == 0;
            const double v[3] = {(x + 0.5) / kWidth, 0.2 + 0.6 * y / kHeight,
                                 ((x ^ y) & 15) / 15.0};
            for (int c = 0; c < 3; ++c)
                p.at(x, y, c) = uint16_t(spot ? full : (int(v[c] * full) | (depth == 16)));
        }
    return p;
}

fh::Picture makeMask(int depth) {
    fh::Picture m{kWidth, kHeight, 1, depth, {}};
    m.samples.resize(size_t(m.sampleCount()));
    const int full = depth == 16 ? 65535 : 255;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            m.at(x, y, 0) = uint16_t(full * (2 + (x + y) % 3) / 4);
    return m;
}

// The band count of a run: the total of the last progress report on stderr.
int bandsReported(const std::string& err) {
    static const std::regex report(R"(: \d+/(\d+))");
    int bands = 0;
    for (std::sregex_iterator it(err.begin(), err.end(), report), end; it != end; ++it)
        bands = std::stoi((*it)[1]);
    return bands;
}

class CatalogueRun : public e2e::PluginTest, public ::testing::WithParamInterface<FilterCase> {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("vorlix-catalogue-" + std::to_string(::getpid()) + "-" + GetParam().name);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        PluginTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", VORLIX_PLUGIN_PATH});
        std::ostringstream out;
        err.str("");
        return fh::runCommandLine(args, out, err);
    }

    std::filesystem::path dir;
    std::ostringstream err;
};

TEST_P(CatalogueRun, DefaultPresetRunsBandedAsInOneBand) {
    const FilterCase& c = GetParam();
    fh::writePng(path("in.png"), makePicture(c.depth));
    fh::writePng(path("mask.png"), makeMask(c.depth));
    {
        std::ofstream(path("preset.xml"), std::ios::binary)
            << e2e::presetXml(escaped(c.filter), c.values);
    }
    const std::vector<std::string> common = {"--params", path("preset.xml"), "--mask",
                                             path("mask.png"), path("in.png")};

    std::vector<std::string> whole = common;
    whole.insert(whole.end(), {path("whole.png"), "--tile-height", std::to_string(kHeight),
                               "--record", path("recorded.xml")});
    ASSERT_EQ(run(whole), fh::kExitSuccess) << err.str();
    // The preset was taken, not passed over for the default settings.
    std::ifstream recorded(path("recorded.xml"), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(recorded), {}};
    EXPECT_NE(text.find("<effect filter=\"" + escaped(c.filter) + "\""), std::string::npos)
        << text;
    EXPECT_EQ(bandsReported(err.str()), 1) << err.str();
    EXPECT_EQ(err.str().find("warning"), std::string::npos) << err.str();

    std::vector<std::string> banded = common;
    banded.insert(banded.end(), {path("banded.png"), "--tile-height", "1"});
    ASSERT_EQ(run(banded), fh::kExitSuccess) << err.str();
    EXPECT_EQ(err.str().find("warning"), std::string::npos) << err.str();

    const fh::Picture one = fh::readPicture(path("whole.png"));
    const fh::Picture bands = fh::readPicture(path("banded.png"));
    EXPECT_EQ(one.bits, c.depth);
    ASSERT_EQ(bands.samples.size(), one.samples.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < one.samples.size(); ++i)
        if (one.samples[i] != bands.samples[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "first at row " << first / (3 * kWidth) << ", column "
                             << first / 3 % kWidth << ", channel " << first % 3 << " of "
                             << bandsReported(err.str()) << " bands";
}

INSTANTIATE_TEST_SUITE_P(Shipped, CatalogueRun, ::testing::ValuesIn(catalogueCases()),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                             return info.param.name;
                         });

// An empty or unreadable catalogue would leave nothing to run and pass unseen.
TEST(Catalogue, HasFilters) {
    EXPECT_GT(catalogueCases().size(), 0u);
}

}  // namespace
