/*
 * Checks the light-pattern catalogue against a fixed copy of its labels, checks the classifier
 * that picks a drawing family from a label, and, when the build defines a data directory, checks
 * the generated pattern images. kLabels is the reference list. The first test compares each
 * catalogue row's label and file name with it, and the second makes sure each of its cases is a
 * listed label before classifying it. The third test runs the pattern-art tool into a temporary
 * directory and compares its output byte for byte with the built files, so it needs both the built
 * data directory and the tool path from the build.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "effectkit/textureLoader.h"
#include "effects/lightPatterns.h"
#include "tests/support/testPaths.h"
#include "tools/patternArt/patternFamilies.h"

namespace {

// The catalogue's labels in list order: the list index of a pattern is its row.
// clang-format off
const char* const kLabels[] = {
    "None", "Input", "201 French Doors", "202 Church Window", "203 Double Hung Window",
    "204 Shutters", "205 Venetian Blind", "206 Tracery Window", "207 Window Shades",
    "208 Bay Window", "209 Screen Door", "210 City Alley", "211 City Skyline",
    "212 Old City Skyline", "213 Industrial Skyline", "214 Picket Fence", "215 Bare Trees",
    "216 Bare Branches", "217 Jungle Leaf", "218 Realistic Leaves", "219 Trees",
    "220 Dense Foliage", "221 Hanging Branches", "222 Small Breakup", "223 Large Breakup",
    "224 Cloud 1", "225 Cloud 2", "226 Cloud 3", "227 Cloud 4", "228 Cloud 5", "229 Cloud 6",
    "230 Cloud 7", "231 Realistic Stars", "232 Large Stars", "233 Spiral", "234 Starburst",
    "235 Radial Lines", "236 Bicentennial Flag", "237 American Flag", "238 Liberty Bell",
    "239 Halcott", "240 Eagle With Crest", "241 Marchers", "242 Dont Tread On Me",
    "243 Star Breakup", "244 Super Stars", "245 Evening Star", "246 Stone Wall", "247 Brick Wall",
    "248 Cobblstones", "249 Bars", "250 Crescent Moon", "251 Spring Branches", "252 Wildflowers",
    "253 Rose", "254 Zig Zag", "255 Mountains", "256 Cloud 8", "257 Cloud 9", "258 Daisy Pattern",
    "259 Applause", "260 No Smoking", "261 City Lights", "262 Wrought Iron Fence",
    "263 Chain Link Fence", "264 Canadian Flag", "265 Cross", "266 Sunburst", "267 Fire",
    "268 Lightning", "268 Lightning 2", "269 Snowflake", "270 Fireworks", "271 Radial Breakup",
    "272 Castle", "273 Lace", "274 Spotlight Gobo 1", "275 Spotlight Gobo 2",
    "276 Spotlight Gobo 3", "277 Spotlight Gobo 4", "278 Spotlight Gobo 5", "279 Spotlight Gobo 6",
    "280 Spotlight Gobo 7", "281 Spotlight Gobo 8", "282 Whirl Reversed", "282 Whirl",
    "283 Rainbow A", "284 Rainbow B", "285 Rainbow C", "286 Fireworks A", "287 Fireworks B",
    "288 Fireworks C", "289 Cloud 14 A", "290 Cloud 14 B", "291 Sun A", "292 Sun B", "293 Hearts",
    "294 Summer Leaves", "295 Small Moons", "296 Field", "297 Palm Trees", "298 Flower Motif",
    "299 Numbers A", "300 Numbers B", "301 Numbers C", "302 Music", "303 Butterflies",
    "304 Treetop", "305 Pointed Breakup", "306 Explosion", "307 Autumn Leaves", "308 City Windows",
    "309 Tall Trees", "310 Small Snowflakes", "311 Radial Curves", "312 Steeple", "313 Cloud 15",
    "314 Small Evening Stars", "315 Reversed Trees", "316 Fantasy Castle", "317 Pebbles",
    "318 Mountain Road", "319 Circles", "320 Scribble", "321 Notes", "322 Highway",
    "323 Star of David", "324 Street Lights", "325 Light House", "326 Water 1", "327 Water 2",
    "328 Water 3", "329 Atom", "330 Masks", "331 Entry Window", "332 Transom", "333 Heart",
    "334 Carousel", "335 Clown", "336 Balloons", "337 Nebula", "338 Intermission", "339 Bells",
    "340 Seasons Greetings", "341 Leaf Pattern", "342 Arrow", "343 Skull", "344 G-Clef",
    "345 Vertical Breakup", "346 Flash", "347 Bam!", "348 Pow!", "349 Sizzle!", "350 Champagne",
    "351 Sapplings", "352 Cobweb", "353 Flame", "354 Diamond Breakup", "355 Searchlights",
    "356 Sparkler", "357 Beams", "358 Starry Night", "359 Encore", "360 Comet", "361 Candle",
    "362 Palm Leaves", "363 Row Of Trees", "364 Linear Diamonds", "365 Beads", "366 Sunset",
    "367 Circular Breakup", "368 Miniature Breakup", "369 Alternate Lightning", "370 Leaf Breakup",
    "371 Streamers", "372 Tudor Window", "373 Skyline With Clouds 1", "374 Skyline With Clouds 2",
    "375 Rose Window 1", "376 Rose Window", "377 American Eagle", "378 City Scene",
    "379 Open Foliage", "380 Mountain Peaks", "381 Pin Spot A", "382 Pin Spot B",
    "383 Row Of Lights", "384 Hands", "385 Check", "386 Electric", "387 Concept 1",
    "388 Evergreens", "389 Chancery Window", "390 Austrian Curtain", "391 Lines", "392 Dollar Sign",
    "393 Question Mark", "394 Circle Of Stars", "395 Circle Of Lights", "396 Concept 2",
    "397 Wavy Searchlights", "398 Shatter", "399 Star Banner 1", "500 Star Banner 2",
    "501 Bouquet A", "502 Bouquet B", "503 Bouquet C", "504 Suspension Bridge", "505 Giant Flame",
    "506 Circle Moon", "507 Zig Zag Motion", "508 Cloud 18", "509 Swan", "510 Reversed Sapplings",
    "511 Windows 1", "512 Windows 2", "513 Windows 3", "514 Windows 4", "515 Dragon A",
    "516 Dragon B", "517 Twisting Branches", "518 Happy Birthday", "519 Vertical Blinds",
    "520 Open Branches", "521 Krelve Lights", "522 Grove A", "523 Grove B", "524 Grove C",
    "525 Spaceship A", "526 Spaceship B", "527 Winter Trees A", "528 Winter Trees B",
    "529 Evergreen Trees", "530 Foliage Pattern", "531 Geometric", "532 Fountain",
    "533 Tropical Foliage", "534 Triangles", "535 Elizabethan Windows", "536 Georgian Windows",
    "537 Christmas Tree A", "538 Christmas Tree B", "539 Christmas Tree C", "540 Passage",
    "541 Oblique Blinds", "542 Paisley Breakup", "543 New York Night", "544 Eiffel Tower",
    "545 Giant Trees", "546 Brambles", "547 Pointillism 1", "548 Pointillism 2", "549 Boats",
    "550 Happy New Year", "551 Summer Branches", "552 Random Flames", "553 Footprints",
    "554 Hillside Windows", "555 Star Cluster", "556 Grille 1", "557 Grille 2", "558 Grille 3",
    "559 Grille 4", "560 The End", "561 Curved Staircase", "562 Arch With Steps", "563 Town A",
    "564 Town B", "565 Old City Windows", "566 Barn", "567 Split Rail Fence",
    "568 Rail Fence With Gate", "569 Old White Fence", "570 Scarecrow", "571 Fairytale Clouds",
    "572 Fairytale Tree", "573 Fairytale Flowers", "574 Fairytale Birds", "575 Hillside Branches",
    "576 Merry Christmas", "577 Foliage Breakup 1", "578 Foliage Breakup 2",
    "579 Foliage Breakup 3", "580 Foliage Breakup 4", "581 Diagonal Breakup",
    "582 Linear Breakup 1", "583 Stained Glass Window", "584 Twisted Tree", "585 Open Window",
    "586 Grid", "587 Tiny Stars", "588 Peace Peace", "589 Pointed Breakup XL", "590 Strokes",
    "591 Random Beams", "592 Five Holer", "593 Diamonds", "594 Splash", "595 Cactus",
    "596 Grille 5", "597 Bricks", "598 Small Squares", "599 Small Dots", "600 Small Triangles",
    "601 Witch With Cat", "602 Jack-O-Lantern", "603 Jill-O-Lantern", "604 Nouveau Flowers",
    "605 Factory Windows", "606 Shamrock", "607 Cloud 24", "608 Cloud 25 A", "609 Cloud 25 B",
    "610 Old Stones", "611 Crackling Breakup", "612 Foliage With Fence", "613 Hardware Cloth",
    "614 Tenement Windows", "615 Ancient City", "616 Ornaments 1", "617 Trellis 1", "618 Trellis 2",
    "619 Cone", "620 Scattered Lines", "621 Wavy Lines", "622 Brush Breakup", "623 Broken Lines",
    "624 Basketweave 1", "625 Basketweave 2", "626 More City Windows", "627 Street Sceen 1",
    "628 Street Scene 2", "629 Homespun 1", "630 Homespun 2", "631 Curtains", "632 Cafe Curtains",
    "633 Wavy Breakup", "634 Waves 2", "635 Construction A", "636 Construction B",
    "637 Tulip Motif", "638 Radial Lines 2", "639 Whirlpool", "640 Second Strokes", "641 Shafts",
    "642 Thin Shaft", "643 Moonscape", "644 Happy Holidays", "645 Mixed Breakup", "646 Apparition",
    "647 Wide Shafts", "648 Cloud 26", "649 Cloud 27", "650 Triangle Grid", "651 Pin Spot C",
    "652 Pin Spot D", "653 90 Degrees Wedge", "654 Slender Trees", "655 Medium Trees",
    "656 Large Trees", "657 Mixed Trees", "658 Sharp Foliage", "659 Pasta 1", "660 Pasta 2",
    "661 Pasta 3", "662 Corrugated Breakup", "663 One Holer", "664 Pinwheel 1", "665 Pinwheel 2",
    "666 Pinwheel 3", "667 Pinwheel 4", "668 Twister", "669 Shimmer 1", "670 Shimmer 2",
    "671 Pasta Point Five", "672 Mountain Shrub", "673 Linear Breakup 2", "674 Jagged Breakup",
    "675 Bubbling Breakup", "676 Puddled Breakup", "677 Miniature Breakup", "678 Small Breakup Sq",
    "679 Large Breakup Sq", "680 Pointed Breakup Sq", "681 Pointed Breakup Xl Sq",
    "682 Sharp Foliage Sq", "683 Open Foliage Sq", "684 Summer Leaves Sq", "685 Star Breakup Sq",
    "686 Fire Sq", "687 Brambles Sq", "688 Realistic Leaves Sq", "689 Leaf Breakup Sq",
    "690 Leaf Pattern Sq", "691 Pebbles Sq", "692 Bar", "693 Thick Bar", "694 Triangle",
    "695 Hollywood Sign", "696 Construction C", "697 Construction D", "698 Argyle Br",
    "699 Mixed Squares", "700 Giantbrkup", "701 Tacopronto", "702 Flagstone-Large",
    "703 Flagstone-Small", "704 Quilt", "705 Opera Hose", "706 Tangles", "707 Twister Xl",
    "708 Moonscape Xl", "709 Glass Brickup", "710 Gifts", "711 Iron Cross", "712 Bow", "713 Ribbon",
    "714 Sponge", "715 Eye", "716 Sorelle", "717 Lace Medallion", "718 Circular Flame",
    "719 Chandelier", "720 Wood", "721 Wood With Knots", "722 Untitled1995", "723 Heavy Rain",
    "724 New York Pizza-P", "725 New York Pizza-F", "726 Smash", "727 Curly Br", "728 Wink",
    "729 Fleur De Lis", "730 Open Leaves", "731 Open Leaves 2", "732 Plaid A", "733 Plaid B",
    "734 4 Crescents", "735 Random Rectangles", "736 Star Tunnel", "737 Triangle Tunnel",
    "738 Fence", "739 Linear City A", "740 Linear City B", "741 Iron Gate", "742 Greek Column",
    "743 N Large Bars", "744 Folk Motif 1", "745 Folk Motif 2", "746 Lotsadots", "747 Focus",
    "748 Giant Leaves", "749 Victorian Window", "750 Austrian Curtain Lt", "751 Carved Rosette",
    "752 Asian Design 1", "753 Asian Des 2", "754 Eight Rings", "755 Six Holer",
    "756 Office Window 1", "757 Office Window 2", "758 Office Window 3", "759 Office Wndw 4",
    "760 Office Window 5", "761 Office Window 6", "762 That Way", "763 Vignette 1",
    "764 Vignette 2", "765 Vignette 3", "766 Three Doves", "767 Old Blinds", "768 Crooked Blinds",
    "769 Vines 1", "770 Office Window 7", "771 Office Window 8", "772 Office Window 9",
    "773 Office Window 10", "774 Office Window 11", "775 Spot", "776 Small Cone",
    "777 Stars On Stars", "778 Ellipses", "779 Pools Of Light", "780 Delicate Grid",
    "781 Hillside Blossoms", "782 Giant Six Point Star", "783 Circle Of Large Stars",
    "784 Potpourri 1", "785 Potpourri 2", "786 Potpourri 3", "787 Japanese Bamboo",
    "788 Large Bamboo Leaves", "789 Renaissance Window 1", "790 Thin Bamboo",
    "791 Small Bamboo Leaves", "792 Large Balloons", "793 Water 4", "794 Moon With Clouds 1",
    "795 Moon With Clouds 2", "796 Snowman", "797 Chinese Doors", "798 Oriental Grille",
    "799 Tudor Window 2", "800 Y2K", "801 5-Pointed Star", "802 3-D Star", "803 Byzantine Window",
    "804 Big Burst", "805 Angel", "806 Ornament P", "807 Ornament N", "808 The New Millennium",
    "809 Happy Hanukkah", "810 Varrow", "811 Crochet 1", "812 Carved Cross",
    "813 Wreath With Candles", "814 Menorah", "815 Moon Over Water", "816 Digital Breakup",
    "817 Statue Of Liberty", "818 Crescent With Star", "819 Undersea Foliage",
    "820 Undersea Foliage 2", "821 Undersea Foliage 3", "822 Undersea Foliage 4",
    "823 El Gato The Cat", "824 Christmas Tree Composite", "825 Trumpet", "826 Wooden Soldier",
    "827 Christmas Stockings", "828 Santa's Sleigh", "829 Candy Cane", "830 Crucifixion",
    "831 Aldern Risen", "832 Sacramental Wine Cup", "833 Please Turn Off", "834 Ceiling Fan 3",
    "835 Ceiling Fan 5", "836 Pinwheel 5", "837 Pinwheel 6", "838 Exotic Flowers",
    "839 Giant Grass", "840 Floral Breakup 1", "841 Large Blossom", "842 Pointed Breakup-S",
    "843 Cupid", "844 Feliz Navidad", "845 Spanish Shutters", "846 Diamond Pattern",
    "847 Checkerboard Vision", "848 Celtic Vision 1", "849 Reflections", "850 Smoke Volcano",
    "851 Mosque", "852 Perisa", "853 Handwriting", "854 Waterfall", "855 Graduated Breakup 1",
    "856 Graduated Breakup 2", "857 Graduated Breakup 3", "858 Graduated Breakup 4 ",
    "859 Perisa & Child", "860 Celtic Knot", "861 Audience", "862 Rain", "863 Japanese Gate",
};
// clang-format on

// The catalogue row for row: "None" and "Input" without files, then 565 patterns whose files
// are their labels in lower case, but for three shortened names.
TEST(LightPatterns, CatalogueRows) {
    // Both counts are asserted before the loop so that indexing light::kPatterns and kLabels up to
    // kPatternCount stays inside both arrays. A mismatch stops the test instead of reading past
    // either one.
    ASSERT_EQ(light::kPatternCount, 567);
    ASSERT_EQ(std::size(kLabels), 567u);
    // Labels are compared as C strings row by row, so an inserted, dropped or reordered entry
    // shows up as a failure at its row index rather than only as a count mismatch.
    for (int i = 0; i < light::kPatternCount; ++i)
        EXPECT_STREQ(light::kPatterns[i].label, kLabels[i]) << "row " << i;
    // The first two rows, "None" and "Input", are the only ones without an image file. Every later
    // row is required to have one.
    EXPECT_EQ(light::kPatterns[0].file, nullptr);
    EXPECT_EQ(light::kPatterns[1].file, nullptr);
    // These three labels do not map to their lower-cased form plus ".png". For example, "828
    // Santa's Sleigh" would give "828 santa's sleigh.png", but the expected file drops the
    // apostrophe.
    const std::map<std::string, std::string> renamed = {
        {"662 Corrugated Breakup", "662 corugated breakup.png"},
        {"824 Christmas Tree Composite", "824 christmas tree comp.png"},
        {"828 Santa's Sleigh", "828 santas sleigh.png"}};
    // Collects every file name so that the count check after the loop can show that no two rows
    // share a file.
    std::set<std::string> files;
    // Starts at row 2 to skip the two rows without files.
    for (int i = 2; i < light::kPatternCount; ++i) {
        const light::PatternRow& row = light::kPatterns[i];
        // A null file pointer would make the std::string construction below undefined, so the test
        // stops on the first such row instead of continuing.
        ASSERT_NE(row.file, nullptr) << row.label;
        files.insert(row.file);
        std::string lower = row.label;
        // Each char is passed through uint8_t because std::tolower requires a value representable
        // as unsigned char. A negative char would be undefined behaviour.
        for (char& c : lower) c = char(std::tolower(uint8_t(c)));
        const auto it = renamed.find(row.label);
        // The expected file is taken from the renamed table when the label is listed there, and
        // otherwise is the lower-cased label plus ".png". For example, "201 French Doors" expects
        // "201 french doors.png".
        EXPECT_EQ(row.file, it != renamed.end() ? it->second : lower + ".png") << row.label;
    }
    // Rows 2 through 566 give 567 - 2 = 565 entries. A set of the same size means every row names
    // a distinct file.
    EXPECT_EQ(files.size(), 565u);
    // Spot-checks cases that look odd: the trailing space in "858 Graduated Breakup 4 " carries
    // into its file name before ".png". The two rows both numbered 268 must still resolve to two
    // separate files.
    for (const char* file :
         {"858 graduated breakup 4 .png", "268 lightning.png", "268 lightning 2.png"})
        EXPECT_TRUE(files.count(file)) << file;
}

// A label's drawing follows its whole words: no word inside another chooses it ("City Skyline"
// is no cloud for its "sky", "Fantasy Castle" no ray burst for its "fan"), and the families
// that labels name get their own drawings.
TEST(LightPatterns, DrawingFollowsWholeWords) {
    using patternArt::Family;
    // One expected classification: the label to classify, the family it must fall into, and for
    // bar drawings the variant constant it must get.
    struct Case {
        const char* label;
        Family family;
        int kind;  // for bars; -1 when any
    };
    // The bars family is split into skyline, panes, slats and plain bars variants, so those cases
    // also pin the variant. Labels such as "759 Office Wndw 4" and "700 Giantbrkup" are used
    // exactly as they appear in the catalogue.
    const Case cases[] = {
        {"211 City Skyline", Family::Bars, patternArt::kSkyline},
        {"373 Skyline With Clouds 1", Family::Bars, patternArt::kSkyline},
        {"543 New York Night", Family::Bars, patternArt::kSkyline},
        {"355 Searchlights", Family::Rays, -1},
        {"270 Fireworks", Family::Rays, -1},
        {"288 Fireworks C", Family::Rays, -1},
        {"234 Starburst", Family::Rays, -1},
        {"235 Radial Lines", Family::Rays, -1},
        {"834 Ceiling Fan 3", Family::Rays, -1},
        {"316 Fantasy Castle", Family::Shape, -1},
        {"267 Fire", Family::Soft, -1},
        {"224 Cloud 1", Family::Soft, -1},
        {"202 Church Window", Family::Bars, patternArt::kPanes},
        {"511 Windows 1", Family::Bars, patternArt::kPanes},
        {"308 City Windows", Family::Bars, patternArt::kPanes},
        {"759 Office Wndw 4", Family::Bars, patternArt::kPanes},
        {"205 Venetian Blind", Family::Bars, patternArt::kSlats},
        {"519 Vertical Blinds", Family::Bars, patternArt::kSlats},
        {"204 Shutters", Family::Bars, patternArt::kSlats},
        {"214 Picket Fence", Family::Bars, patternArt::kBars},
        {"249 Bars", Family::Bars, patternArt::kBars},
        {"218 Realistic Leaves", Family::Leaves, -1},
        {"217 Jungle Leaf", Family::Leaves, -1},
        {"220 Dense Foliage", Family::Leaves, -1},
        {"690 Leaf Pattern Sq", Family::Leaves, -1},
        {"216 Bare Branches", Family::Branches, -1},
        {"219 Trees", Family::Branches, -1},
        {"363 Row Of Trees", Family::Branches, -1},
        {"546 Brambles", Family::Branches, -1},
        {"247 Brick Wall", Family::Bricks, -1},
        {"597 Bricks", Family::Bricks, -1},
        {"246 Stone Wall", Family::Bricks, -1},
        {"231 Realistic Stars", Family::Stars, -1},
        {"245 Evening Star", Family::Stars, -1},
        {"358 Starry Night", Family::Stars, -1},
        {"222 Small Breakup", Family::Breakup, -1},
        {"700 Giantbrkup", Family::Breakup, -1},
        {"599 Small Dots", Family::Discs, -1},
        {"250 Crescent Moon", Family::Discs, -1},
        {"253 Rose", Family::Shape, -1},
    };
    // Each case is first checked against kLabels and then classified. A case whose label is not in
    // the catalogue fails here, because it would not test a drawing the build actually produces.
    for (const Case& c : cases) {
        // Attaches the label to every failure reported inside this iteration, so a family mismatch
        // names the case that caused it.
        SCOPED_TRACE(c.label);
        bool listed = false;
        // Requires an exact whole-string match against some catalogue label. A label that is only
        // a prefix, or that differs in case or spacing, does not count as listed.
        for (const char* label : kLabels) listed |= std::string(label) == c.label;
        EXPECT_TRUE(listed);
        const patternArt::Classification got = patternArt::classify(c.label);
        // The families are compared as ints so that a failure prints readable numbers rather than
        // the raw bytes of an enum value.
        EXPECT_EQ(int(got.family), int(c.family));
        // The variant is only checked when the case gives one. A kind of -1 leaves it unchecked,
        // as for every case outside the bars family.
        if (c.kind >= 0) {
            EXPECT_EQ(got.kind, c.kind);
        }
    }
}

#ifdef VORLIX_BUILT_DATA_DIR
// The build draws every pattern of the catalogue: each loads as a 512 x 512 greyscale picture
// with light in it, and drawing them again gives the same bytes.
TEST(LightPatterns, EveryFileIsBuiltLoadsAndIsReproducible) {
    // Built images are looked up in this subdirectory of the build data directory, and each
    // catalogue file name is appended to it.
    const std::string built = std::string(VORLIX_BUILT_DATA_DIR) + "/images/Gam Patterns/";
    // The regenerated images go into a fresh temporary directory that QTemporaryDir removes when
    // the test ends. An invalid directory stops the test before the tool is run.
    QTemporaryDir again;
    ASSERT_TRUE(again.isValid());
    // Both the tool path and the output directory are wrapped in double quotes so that paths
    // containing spaces reach the tool as single arguments.
    const std::string command =
        std::string("\"") + VORLIX_PATTERN_ART + "\" \"" + again.path().toStdString() + "\"";
    // The whole comparison depends on the tool having drawn every file, so a non-zero status from
    // std::system stops the test.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Walks every row that has a file, again starting at 2 to skip the two rows without one.
    for (int i = 2; i < light::kPatternCount; ++i) {
        const char* file = light::kPatterns[i].file;
        SCOPED_TRACE(file);
        const std::string path = built + file;
        // The image is loaded from the built directory. A null result stops this iteration,
        // because the checks on channels and size below dereference it.
        const fx::PixelBufferPtr image = fx::loadImageFile(path.c_str(), false, nullptr, nullptr);
        ASSERT_TRUE(image);
        // Each image must be single-channel 512 by 512, the size that the sampling loop below
        // assumes.
        EXPECT_EQ(image->channels, 1);
        EXPECT_EQ(image->width, 512);
        EXPECT_EQ(image->height, 512);
        // Samples every eighth pixel in each direction, which is 64 x 64 = 4096 points. It counts
        // those whose first byte is above 128, so an all-dark or nearly dark image gives zero.
        int lit = 0;
        for (int y = 0; y < 512; y += 8)
            for (int x = 0; x < 512; x += 8) lit += image->pixelAddress(x, y)[0] > 128;
        // At least one sampled point must be lit. Light that falls only between the sample points
        // would not be counted.
        EXPECT_GT(lit, 0);
        // Opens the built file and the newly drawn file in binary mode so that their raw bytes are
        // compared without any text translation.
        std::ifstream a(path, std::ios::binary),
            b(again.path().toStdString() + "/" + file, std::ios::binary);
        // Reads each whole file into a string through istreambuf_iterator. The braces give the
        // end-of-stream iterator, and a file that failed to open reads as empty.
        const std::string first{std::istreambuf_iterator<char>(a), {}};
        const std::string second{std::istreambuf_iterator<char>(b), {}};
        // Non-emptiness is required as well as equality, because two files that both failed to
        // open would read as equal empty strings and pass.
        EXPECT_TRUE(!first.empty() && first == second);
    }
}
#endif

}  // namespace
