#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "effectkit/textureLoader.h"
#include "effects/lightPatterns.h"

namespace {

// The catalogue row for row: "None" and "Input" without files, then 565 patterns whose files
// are their labels in lower case, but for three shortened names.
TEST(LightPatterns, CatalogueRows) {
    ASSERT_EQ(light::kPatternCount, 567);
    EXPECT_STREQ(light::kPatterns[0].label, "None");
    EXPECT_STREQ(light::kPatterns[1].label, "Input");
    EXPECT_EQ(light::kPatterns[0].file, nullptr);
    EXPECT_EQ(light::kPatterns[1].file, nullptr);
    EXPECT_STREQ(light::kPatterns[2].label, "201 French Doors");
    EXPECT_STREQ(light::kPatterns[566].label, "863 Japanese Gate");
    std::set<std::string> files;
    int renamed = 0;
    for (int i = 2; i < light::kPatternCount; ++i) {
        const light::PatternRow& row = light::kPatterns[i];
        ASSERT_NE(row.file, nullptr) << row.label;
        files.insert(row.file);
        std::string lower = row.label;
        for (char& c : lower) c = char(std::tolower(uint8_t(c)));
        if (lower + ".png" != row.file) ++renamed;
    }
    EXPECT_EQ(files.size(), 565u);
    EXPECT_EQ(renamed, 3);
    for (const char* file : {"662 corugated breakup.png", "824 christmas tree comp.png",
                             "828 santas sleigh.png", "858 graduated breakup 4 .png",
                             "859 perisa & child.png", "347 bam!.png", "268 lightning.png",
                             "268 lightning 2.png"})
        EXPECT_TRUE(files.count(file)) << file;
}

#ifdef VORLIX_BUILT_DATA_DIR
// The build draws every pattern of the catalogue: each loads as a 512 x 512 greyscale picture
// with light in it, and drawing them again gives the same bytes.
TEST(LightPatterns, EveryFileIsBuiltLoadsAndIsReproducible) {
    const std::string built = std::string(VORLIX_BUILT_DATA_DIR) + "/images/Gam Patterns/";
    QTemporaryDir again;
    ASSERT_TRUE(again.isValid());
    const std::string command =
        std::string("\"") + VORLIX_PATTERN_ART + "\" \"" + again.path().toStdString() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int i = 2; i < light::kPatternCount; ++i) {
        const char* file = light::kPatterns[i].file;
        SCOPED_TRACE(file);
        const std::string path = built + file;
        const fx::PixelBufferPtr image = fx::loadImageFile(path.c_str(), false, nullptr, nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->channels, 1);
        EXPECT_EQ(image->width, 512);
        EXPECT_EQ(image->height, 512);
        int lit = 0;
        for (int y = 0; y < 512; y += 8)
            for (int x = 0; x < 512; x += 8) lit += image->pixelAddress(x, y)[0] > 128;
        EXPECT_GT(lit, 0);
        std::ifstream a(path, std::ios::binary),
            b(again.path().toStdString() + "/" + file, std::ios::binary);
        const std::string first{std::istreambuf_iterator<char>(a), {}};
        const std::string second{std::istreambuf_iterator<char>(b), {}};
        EXPECT_TRUE(!first.empty() && first == second);
    }
}
#endif

}  // namespace
