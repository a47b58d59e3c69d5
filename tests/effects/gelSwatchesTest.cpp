// The swatch books against the reference table they were taken from (gels.csv of the shared
// reference data): the same names in the same order, the same values, and the few rows that
// deliberately differ from it for a stated reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "effects/gelSwatches.h"
#include "tests/support/testPaths.h"

namespace {

struct CsvRow {
    std::string table, name, red, green, blue, source;
};

// One line of the reference table; fields may be quoted (a source with commas).
std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

const std::vector<CsvRow>& referenceRows() {
    static const std::vector<CsvRow> rows = [] {
        std::vector<CsvRow> out;
        std::ifstream in(std::string(SHARED_DATA_DIR) + "/gels.csv");
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            const std::vector<std::string> f = splitCsv(line);
            if (f.size() == 6) out.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
        }
        return out;
    }();
    return rows;
}

struct Book {
    const char* title;  // the reference table's name for it
    const GelSwatch* rows;
    int count;
};

const Book kBooks[] = {
    {"GamColor CineFilters", gamCineFilterSwatches, 30},
    {"GamColor", gamColorSwatches, 137},
    {"GamColor Naked Cosmetics", gamNakedCosmeticsSwatches, 6},
    {"L gels", lGelSwatches, 193},
    {"Light-balancing filters", lightBalancingSwatches, 10},
    {"Photographic filters", photoFilterSwatches, 95},
    {"Rosco Calcolor", roscoCalcolorSwatches, 32},
    {"Rosco Cinegel", roscoCinegelSwatches, 38},
    {"Rosco Cinelux", roscoCineluxSwatches, 131},
    {"Rosco Velaquin Selection", roscoVelaquinSwatches, 10},
};

const GelSwatch* findRow(const GelSwatch* table, const std::string& name) {
    for (const GelSwatch* row = table; row->name; ++row)
        if (name == row->name) return row;
    return nullptr;
}

void expectSameValues(const GelSwatch& a, const GelSwatch& b) {
    EXPECT_EQ(a.red, b.red) << a.name;
    EXPECT_EQ(a.green, b.green) << a.name;
    EXPECT_EQ(a.blue, b.blue) << a.name;
}

TEST(GelSwatchBooks, CountsNamesAndOrderFollowTheReference) {
    const std::vector<CsvRow>& csv = referenceRows();
    ASSERT_EQ(csv.size(), 682u) << "gels.csv not found or changed: " << SHARED_DATA_DIR;
    for (const Book& book : kBooks) {
        SCOPED_TRACE(book.title);
        EXPECT_EQ(swatchCount(book.rows), book.count);
        std::vector<const CsvRow*> reference;
        for (const CsvRow& r : csv)
            if (r.table == book.title) reference.push_back(&r);
        ASSERT_EQ(int(reference.size()), book.count);
        for (int i = 0; i < book.count; ++i) EXPECT_EQ(book.rows[i].name, reference[i]->name) << i;
        // The end row is all zero.
        const GelSwatch& end = book.rows[book.count];
        EXPECT_EQ(end.name, nullptr);
        EXPECT_EQ(end.red + end.green + end.blue, 0.0);
    }
}

TEST(GelSwatchBooks, NamesAreKeptExactly) {
    EXPECT_NE(findRow(gamColorSwatches, "325 Bstard Amber"), nullptr);
    EXPECT_NE(findRow(lGelSwatches, "L779 Bstard Pink"), nullptr);
    EXPECT_NE(findRow(roscoCineluxSwatches, "R398 NeutralGrey"), nullptr);
    EXPECT_STREQ(photoFilterSwatches[57].name, "102  Yellow-Green");  // two blanks
    EXPECT_NE(findRow(lGelSwatches, "L232 SC WF Green->Tungsten"), nullptr);
    EXPECT_STREQ(roscoCinegelSwatches[17].name, "R3415 N.15 (1/2 Stop)");
}

// Each row has the reference's value, except the rows whose reason the table's comment gives.
TEST(GelSwatchBooks, ValuesEqualTheReferenceRowForRow) {
    int compared = 0, chosen = 0, shared = 0;
    for (const Book& book : kBooks) {
        int i = 0;
        for (const CsvRow& r : referenceRows()) {
            if (r.table != book.title) continue;
            const GelSwatch& row = book.rows[i++];
            SCOPED_TRACE(std::string(book.title) + " / " + r.name);
            EXPECT_EQ(row.reserved, 0);
            for (double v : {row.red, row.green, row.blue}) {
                EXPECT_GE(v, 0.0);
                EXPECT_LE(v, 1.0);
            }
            if (r.source == "none public") {
                // No published value: ours, of the same form (checked below where it is
                // another book's row).
                EXPECT_TRUE(r.red.empty() && r.green.empty() && r.blue.empty());
                ++chosen;
                continue;
            }
            const double ref[3] = {std::strtod(r.red.c_str(), nullptr),
                                   std::strtod(r.green.c_str(), nullptr),
                                   std::strtod(r.blue.c_str(), nullptr)};
            const double ours[3] = {row.red, row.green, row.blue};
            const GelSwatch* balancing = book.rows == photoFilterSwatches
                                             ? findRow(lightBalancingSwatches, r.name)
                                             : nullptr;
            if (balancing) {
                // One filter in two books: the light-balancing table's values, within the
                // spectral approximation's rounding of them.
                expectSameValues(row, *balancing);
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(ours[c], ref[c], 0.001);
                ++shared;
                continue;
            }
            for (int c = 0; c < 3; ++c) EXPECT_EQ(ours[c], ref[c]) << "channel " << c;
            ++compared;
        }
    }
    EXPECT_EQ(chosen, 38);
    EXPECT_EQ(shared, 10);
    EXPECT_EQ(compared + chosen + shared, 682);
}

// The rows the catalogue fixes, written out here as well: a change of the reference file cannot
// move them.
TEST(GelSwatchBooks, FixedRowsAreExact) {
    struct Fixed {
        const GelSwatch* table;
        const char* name;
        double red, green, blue;
    };
    const Fixed fixed[] = {
        {gamColorSwatches, "101 Lavender Blue", 0.78, 0.46, 0.65},
        {gamColorSwatches, "510 No Color Straw", 0.95, 0.91, 0.7},
        {gamColorSwatches, "995 Orchid", 0.54, 0.13, 0.53},
        {lGelSwatches, "L201 Full C.T.B.", 0.44, 0.62, 0.9},
        {lGelSwatches, "L204 Full C.T.Orange", 1, 0.7, 0.46},
        {lGelSwatches, "L209 0.3ND", 0.75, 0.74, 0.77},
        {lGelSwatches, "L211 0.9ND", 0.41, 0.4, 0.42},
        {photoFilterSwatches, "1A Pale Pink", 0.9536, 0.9295, 0.9351},
        {photoFilterSwatches, "80A Blue", 0.4101, 0.5935, 0.8622},
        {photoFilterSwatches, "85 Amber", 0.9926, 0.7619, 0.632},
        {photoFilterSwatches, "96 Neutral", 0.3404, 0.336, 0.2966},
        {photoFilterSwatches, "102  Yellow-Green", 0.6284, 0.8006, 0},
        {photoFilterSwatches, "CC05R", 0.9517, 0.9109, 0.9041},
        {photoFilterSwatches, "CC50R", 0.8803, 0.5869, 0.5737},
        {roscoCineluxSwatches, "R01 Light Bstard Amber", 1, 0.65, 0.67},
        {roscoCineluxSwatches, "R97 Light Grey", 0.69, 0.7, 0.67},
        {roscoCineluxSwatches, "R99 Chocolate", 0.7, 0.55, 0.47},
        {gamCineFilterSwatches, "1590 FluoroFilter CW", 0.96, 0.52, 0.45},
        {gamNakedCosmeticsSwatches, "NCW9 Warm Hi-light", 1, 0.82, 0.58},
        {lightBalancingSwatches, "82C Bluish", 0.7237, 0.7928, 0.8896},
        {roscoCalcolorSwatches, "R4390 90 Cyan", 0, 0.77, 0.77},
        {roscoCinegelSwatches, "R3102 Tough MT2", 1, 0.72, 0.5},
        {roscoVelaquinSwatches, "R2008 ZK Indigo", 0.13, 0.09, 0.52},
    };
    for (const Fixed& f : fixed) {
        const GelSwatch* row = findRow(f.table, f.name);
        ASSERT_NE(row, nullptr) << f.name;
        expectSameValues(*row, GelSwatch{f.name, 0, f.red, f.green, f.blue});
    }
}

// The same filter in two books has one value: light balancing is photographic rows 36 to 45,
// and the conversion and compensating filters that the photographic book names are theirs where
// the catalogue fixes them or no other value exists.
TEST(GelSwatchBooks, SharedFiltersAgreeAcrossBooks) {
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(photoFilterSwatches[36 + i].name, lightBalancingSwatches[i].name);
        expectSameValues(photoFilterSwatches[36 + i], lightBalancingSwatches[i]);
    }
    for (const char* name :
         {"80A Blue", "80B Blue", "80C Blue", "80D Blue", "85 Amber", "85C Amber"})
        expectSameValues(*findRow(photoFilterSwatches, name),
                         *findRow(colorConversionSwatches, name));
    for (const char* name : {"CC05R", "CC50R"})
        expectSameValues(*findRow(photoFilterSwatches, name),
                         *findRow(colorCompensatingSwatches, name));
}

TEST(GelSwatchBooks, CompensatingAndConversionBooks) {
    ASSERT_EQ(swatchCount(colorCompensatingSwatches), 36);
    ASSERT_EQ(swatchCount(colorConversionSwatches), 10);
    // Six colours in six densities, in the order R, B, G, Y, C, M.
    const char* const colours = "RBGYCM";
    const char* const densities[] = {"05", "10", "20", "30", "40", "50"};
    for (int c = 0; c < 6; ++c)
        for (int d = 0; d < 6; ++d)
            EXPECT_EQ(colorCompensatingSwatches[6 * c + d].name,
                      std::string("CC") + densities[d] + colours[c]);
    EXPECT_STREQ(colorConversionSwatches[5].name, "85B Amber");
    expectSameValues(colorConversionSwatches[5], GelSwatch{"", 0, 0.9915, 0.709, 0.4836});
    EXPECT_STREQ(colorConversionSwatches[9].name, "85N9 Amber");
    expectSameValues(colorCompensatingSwatches[20], GelSwatch{"", 0, 0.96, 0.958, 0.7836});
    for (const GelSwatch* table : {colorCompensatingSwatches, colorConversionSwatches})
        for (const GelSwatch* row = table; row->name; ++row)
            for (double v : {row->red, row->green, row->blue}) {
                EXPECT_GT(v, 0.0) << row->name;
                EXPECT_LT(v, 1.0) << row->name;
            }
}

// A filter's strengths form a series (CC05Y to CC50Y, 85N3 to 85N9, 1/8 to Full CTO): along it
// each channel moves one way, so a row that stands outside the span of its two neighbours in
// any channel (by more than the tables' rounding) is a slip of a digit. The rows that the
// catalogue fixes as they are, out of order, are named with their books.
struct SeriesStep {
    std::string series;
    double strength;
    const GelSwatch* row;
};

// The series a row belongs to and its strength there: the density of a colour-compensating
// filter, the neutral density of an amber, the fraction of a colour-temperature gel.
bool seriesOf(const GelSwatch& row, SeriesStep& step) {
    static const std::regex cc("^CC(\\d\\d)([RGBYCM])$");
    static const std::regex nd("^85N(\\d) Amber$");
    static const std::regex fraction("^\\S+ (?:Sun )?(1/8|1/4|1/2|3/4|Full) (.*)$");
    static const std::map<std::string, double> fractions = {
        {"1/8", 0.125}, {"1/4", 0.25}, {"1/2", 0.5}, {"3/4", 0.75}, {"Full", 1}};
    std::cmatch m;
    const char* name = row.name;
    if (std::regex_match(name, m, cc)) {
        step = {"CC" + m[2].str(), std::stod(m[1].str()), &row};
    } else if (std::regex_match(name, m, nd)) {
        step = {"85N", std::stod(m[1].str()), &row};
    } else if (std::regex_match(name, m, fraction)) {
        step = {m[2].str(), fractions.at(m[1].str()), &row};
    } else {
        return false;
    }
    return true;
}

TEST(GelSwatchBooks, StrengthsOfASeriesStayInOrder) {
    // Fixed by the catalogue (GamColor CineFilters): its 3/4 CTB is lighter in red and green than
    // its 1/2 and its 1/4 bluer than its 1/8 and 1/2, its 3/4 CTO lighter in green and blue than
    // its 1/2.
    const std::set<std::string> fixedOutOfOrder = {"1526 3/4 Blue CTB", "1529 1/2 Blue CTB",
                                                   "1532 1/4 Blue CTB", "1546 3/4 CTO",
                                                   "1549 1/2 CTO"};
    constexpr double kRounding = 0.02;
    std::vector<Book> books(std::begin(kBooks), std::end(kBooks));
    books.push_back({"Color Compensating", colorCompensatingSwatches, 36});
    books.push_back({"Color Conversion", colorConversionSwatches, 10});
    int checked = 0;
    for (const Book& book : books) {
        std::map<std::string, std::vector<SeriesStep>> series;
        for (const GelSwatch* row = book.rows; row->name; ++row) {
            SeriesStep step;
            if (seriesOf(*row, step)) series[step.series].push_back(step);
        }
        for (auto& [name, steps] : series) {
            std::sort(steps.begin(), steps.end(),
                      [](const auto& a, const auto& b) { return a.strength < b.strength; });
            for (size_t i = 1; i + 1 < steps.size(); ++i) {
                const GelSwatch& a = *steps[i - 1].row;
                const GelSwatch& b = *steps[i].row;
                const GelSwatch& c = *steps[i + 1].row;
                if (fixedOutOfOrder.count(b.name)) continue;
                ++checked;
                for (const auto member : {&GelSwatch::red, &GelSwatch::green, &GelSwatch::blue}) {
                    const double low = std::min(a.*member, c.*member) - kRounding;
                    const double high = std::max(a.*member, c.*member) + kRounding;
                    EXPECT_TRUE(b.*member >= low && b.*member <= high)
                        << book.title << ": " << b.name << " has " << b.*member << " between "
                        << a.name << " " << a.*member << " and " << c.name << " " << c.*member;
                }
            }
        }
    }
    EXPECT_GT(checked, 60);  // the twelve CC series, the ambers and the gels' fractions
}

}  // namespace
