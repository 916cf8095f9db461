// The statistics of the pattern checks against published values: Benford's first-two-digit
// frequencies and Nigrini's bands, chi-square critical values, binomial and Poisson tails
// worked by hand, the modified z-score of Iglewicz and Hoaglin on a worked example, and the
// seeded generator as the reference MT19937.
#include "checks/CheckStatisticsUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

using namespace CheckStats;

TEST(CheckStatistics, BenfordFirstTwoDigits)
{
    // Nigrini, Benford's Law (2012), table 5.1: 10 → 0.0414, 50 → 0.0086, 99 → 0.0044.
    EXPECT_NEAR(BenfordFirstTwo(10), 0.0414, 0.00005);
    EXPECT_NEAR(BenfordFirstTwo(50), 0.0086, 0.00005);
    EXPECT_NEAR(BenfordFirstTwo(99), 0.0044, 0.00005);
    double sum = 0;
    for (int d = 10; d <= 99; ++d)
        sum += BenfordFirstTwo(d);
    EXPECT_NEAR(sum, 1.0, 1e-12);

    const struct {
        double Mad;
        TConformity Expected;
    } bands[] = {{0.0011, TConformity::Close},     {0.0012, TConformity::Close},
                 {0.0015, TConformity::Acceptable}, {0.0020, TConformity::Marginal},
                 {0.0023, TConformity::Nonconformity}};
    for (const auto& b : bands)
        EXPECT_EQ(FirstTwoConformity(b.Mad), b.Expected) << b.Mad;
}

TEST(CheckStatistics, TailsAtKnownPoints)
{
    // Chi-square critical values (NIST/SEMATECH e-Handbook, table 1.3.6.7.4).
    const struct {
        double Statistic;
        int Degrees;
        double P;
    } chi[] = {{3.841, 1, 0.05}, {16.919, 9, 0.05}, {21.666, 9, 0.01}, {27.877, 9, 0.001}};
    for (const auto& c : chi)
        EXPECT_NEAR(ChiSquareUpperP(c.Statistic, c.Degrees), c.P, c.P * 0.002) << c.Statistic;
    EXPECT_EQ(ChiSquareUpperP(0, 9), 1.0);
    // 112.022 is Nigrini's 5 % value for the 89 degrees of the first-two-digit test.
    EXPECT_NEAR(ChiSquareUpperP(112.022, 89), 0.05, 0.0005);

    // Binomial and Poisson tails worked by hand.
    EXPECT_NEAR(BinomialUpperP(3, 3, 0.5), 0.125, 1e-12);
    EXPECT_NEAR(BinomialUpperP(2, 10, 0.1), 1 - std::pow(0.9, 10) - std::pow(0.9, 9), 1e-12);
    EXPECT_EQ(BinomialUpperP(0, 10, 0.1), 1.0);
    EXPECT_EQ(BinomialUpperP(11, 10, 0.1), 0.0);
    EXPECT_NEAR(PoissonUpperP(1, 1.0), 1 - std::exp(-1.0), 1e-12);
    EXPECT_NEAR(PoissonUpperP(3, 2.0), 1 - std::exp(-2.0) * (1 + 2 + 2), 1e-12);

    // Nigrini's z of one digit pair: (|p − e| − 1/2n) / √(e(1 − e)/n).
    const double e = BenfordFirstTwo(10);
    EXPECT_NEAR(DigitZ(0.05, e, 1000), (0.05 - e - 0.0005) / std::sqrt(e * (1 - e) / 1000), 1e-12);
    EXPECT_EQ(DigitZ(e + 0.0001, e, 1000), 0); // within the continuity correction
}

TEST(CheckStatistics, ModifiedZScore)
{
    // {1, 2, 3, 4, 100}: median 3, absolute deviations {2, 1, 0, 1, 97}, MAD 1.
    const std::vector<double> values{1, 2, 3, 4, 100};
    const TRobustScale scale = RobustScale(values);
    EXPECT_EQ(scale.Median, 3);
    EXPECT_EQ(scale.Mad, 1);
    EXPECT_DOUBLE_EQ(scale.MeanAbsoluteDeviation, 101.0 / 5);
    EXPECT_DOUBLE_EQ(ModifiedZ(100, scale), 0.6745 * 97);
    EXPECT_DOUBLE_EQ(ModifiedZ(1, scale), -0.6745 * 2);
    EXPECT_GT(ModifiedZ(100, scale), kOutlierScore);
    EXPECT_LT(ModifiedZ(4, scale), kOutlierScore);

    // More than half equal: MAD 0, the mean absolute deviation (0.8) stands in.
    const TRobustScale flat = RobustScale({5, 5, 5, 5, 9});
    EXPECT_EQ(flat.Mad, 0);
    EXPECT_NEAR(ModifiedZ(9, flat), 4 / (1.253314 * 0.8), 1e-9);
    // All equal: nothing stands out.
    EXPECT_TRUE(std::isnan(ModifiedZ(5, RobustScale({5, 5, 5}))));
    EXPECT_TRUE(std::isnan(Median({})));
    EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
}

TEST(CheckStatistics, SeededChoicesRepeat)
{
    // The reference MT19937 (init_genrand(5489)) starts with 3499211612.
    TSeededRandom reference(5489);
    EXPECT_EQ(reference.Next32(), 3499211612u);
    EXPECT_EQ(reference.Below(1), 0u);
    TSeededRandom a(20261212), b(20261212), c(20261213);
    const std::vector<qint64> chosen = a.Choose(25, 1000);
    EXPECT_EQ(chosen, b.Choose(25, 1000));
    EXPECT_NE(chosen, c.Choose(25, 1000));
    ASSERT_EQ(chosen.size(), 25u);
    EXPECT_TRUE(std::is_sorted(chosen.begin(), chosen.end()));
    EXPECT_EQ(std::set<qint64>(chosen.begin(), chosen.end()).size(), 25u);
    EXPECT_GE(chosen.front(), 1);
    EXPECT_LE(chosen.back(), 1000);
    TSeededRandom d(1);
    const std::vector<qint64> all = d.Choose(10, 5);
    EXPECT_EQ(all, (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(d.Choose(0, 5).empty());
}
