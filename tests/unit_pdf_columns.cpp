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
        double size;                     // expected font size
        std::vector<double> widths;      // expected widths
        std::vector<bool> wraps;
    } cases[] = {
        {"fits at the base size", {100, 200, 300}, 9, {100, 200, 300}, {false, false, false}},
        {"fits a little smaller", {300, 300, 400}, 9 * 800.0 / 1000, {240, 240, 320}, {false, false, false}},
        {"below the floor: the widest wrap", {100, 100, 2900}, 6, {66.67, 66.67, 666.67}, {false, false, true}},
        {"two wide columns share what is left", {90, 1800, 2700}, 6, {60, 370, 370}, {false, true, true}},
        {"no column below the least width", {9, 3000, 3000}, 6, {20, 390, 390}, {false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TPdfColumnsFit fit = FitPdfColumns(c.natural, 800, 9, 6, 20);
        EXPECT_NEAR(fit.FontSize, c.size, 0.01);
        ASSERT_EQ(fit.Widths.size(), c.widths.size());
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_NEAR(fit.Widths[i], c.widths[i], 0.01) << i;
        EXPECT_EQ(fit.Wraps, c.wraps);
        EXPECT_LE(std::accumulate(fit.Widths.begin(), fit.Widths.end(), 0.0), 800 + 1e-6);
    }
    EXPECT_TRUE(FitPdfColumns({}, 800, 9, 6, 20).Widths.empty());
}
