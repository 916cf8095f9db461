// The columns of a PDF page: one line in the base size when they fit, a smaller size down to
// the floor when that makes them fit, and past the floor the widest narrowed to one width with
// their texts wrapped; the widths never exceed the page, no column is narrower than the least.
#include "export/PdfColumnsUnit.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(PdfColumns, FitInTheLargestSizeOrWrapTheWidest)
{
    const struct {
        const char* what;
        std::vector<double> natural;
        std::vector<double> words;       // the longest word of each column
        double size;                     // expected font size
        std::vector<double> widths;      // expected widths
        std::vector<bool> wraps;
        double padding = 0;
    } cases[] = {
        {"fits at the base size", {100, 200, 300}, {}, 9, {100, 200, 300}, {false, false, false}},
        {"fits a little smaller", {300, 300, 400}, {}, 9 * 800.0 / 1000, {240, 240, 320}, {false, false, false}},
        {"below the floor: the widest wrap", {100, 100, 2900}, {}, 6, {66.67, 66.67, 666.67}, {false, false, true}},
        {"two wide columns share what is left", {90, 1800, 2700}, {}, 6, {60, 370, 370}, {false, true, true}},
        {"no column below the least width", {9, 3000, 3000}, {}, 6, {20, 390, 390}, {false, true, true}},
        {"a code keeps its one word whole, the others wrap", {600, 1500, 1500}, {600, 150, 150}, 6, {400, 200, 200},
         {false, true, true}},
        {"a wide column keeps its longest word", {300, 1500, 1500}, {0, 900, 150}, 6, {100, 600, 100},
         {true, true, true}},
        {"longest words too wide together: a common width", {1500, 1500, 1500}, {1500, 1500, 1500}, 6,
         {266.67, 266.67, 266.67}, {true, true, true}},
        // 10 of padding a column, which does not shrink with the texts: 770 for the texts.
        {"padded: fits a little smaller", {300, 300, 400}, {}, 9 * 770.0 / 1000, {241, 241, 318}, {false, false, false},
         10},
        {"padded: a code keeps its word and its padding", {600, 1500, 1500}, {600, 150, 150}, 6, {410, 195, 195},
         {false, true, true}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TPdfColumnsFit fit = FitPdfColumns(c.natural, 800, 9, 6, 20, c.words, c.padding);
        EXPECT_NEAR(fit.FontSize, c.size, 0.01);
        ASSERT_EQ(fit.Widths.size(), c.widths.size());
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_NEAR(fit.Widths[i], c.widths[i], 0.01) << i;
        EXPECT_EQ(fit.Wraps, c.wraps);
        EXPECT_LE(std::accumulate(fit.Widths.begin(), fit.Widths.end(), 0.0), 800 + 1e-6);
    }
    EXPECT_TRUE(FitPdfColumns({}, 800, 9, 6, 20).Widths.empty());
}
