#pragma once
// The statistics of the pattern checks, on GSL's distributions and estimators: median and
// median absolute deviation, the modified z-score, Benford's first-two-digit frequencies with
// Nigrini's conformity bands and z statistic, the chi-square and binomial tails, and the
// seeded random choices of the samples (the same seed gives the same choice everywhere).

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace CheckStats {

// The middle of `values` (the mean of the two middle ones for an even count); NaN for none.
double Median(std::vector<double> values);

// Where a group's values lie: their median, the median of the absolute deviations from it
// (MAD) and the mean of those deviations.
struct TRobustScale {
    double Median = 0;
    double Mad = 0;
    double MeanAbsoluteDeviation = 0;
};
TRobustScale RobustScale(const std::vector<double>& values);

// The modified z-score of Iglewicz and Hoaglin: 0.6745 (x − median) / MAD. Where more than
// half the values are equal (MAD 0), the deviation is taken against 1.253314 times the mean
// absolute deviation instead; NaN when every value is the median (nothing stands out).
double ModifiedZ(double x, const TRobustScale& scale);
// The score above which a value stands out by default (Iglewicz and Hoaglin).
inline constexpr double kOutlierScore = 3.5;

// P(X ≥ statistic) for X chi-square distributed with `degrees` degrees of freedom.
double ChiSquareUpperP(double statistic, int degrees);
// P(X ≥ k) for X binomial with `n` trials of probability `p`.
double BinomialUpperP(qint64 k, qint64 n, double p);
// P(X ≥ k) for X Poisson distributed with mean `mean`.
double PoissonUpperP(qint64 k, double mean);

// Benford's expected share of amounts whose first two digits are `digits` (10 to 99):
// log10(1 + 1/digits).
double BenfordFirstTwo(int digits);
// Nigrini's conformity of the first-two-digit test by the mean absolute deviation of the
// shares from Benford's.
enum class TConformity { Close, Acceptable, Marginal, Nonconformity };
TConformity FirstTwoConformity(double meanAbsoluteDeviation);
// "близко съответствие", "приемливо съответствие", …
QString ConformityText(TConformity conformity);
// Nigrini's z statistic of one digit pair: how far its share `observed` (of `n` amounts) lies
// from the expected share, with the continuity correction; 0 where the correction covers it.
double DigitZ(double observed, double expected, qint64 n);

// A generator of random numbers for a sample, seeded: GSL's MT19937.
class TSeededRandom {
public:
    explicit TSeededRandom(std::uint32_t seed);
    ~TSeededRandom();
    TSeededRandom(const TSeededRandom&) = delete;
    TSeededRandom& operator=(const TSeededRandom&) = delete;

    // The generator's next 32 bits.
    std::uint32_t Next32();
    // A whole number from 0 to n − 1, each as likely (n ≥ 1).
    std::uint64_t Below(std::uint64_t n);
    // Knuth's selection sampling (Algorithm S): `k` of the positions 1..n, each set of k as
    // likely, in increasing order (all of them when k ≥ n). Memory grows with k only.
    std::vector<qint64> Choose(qint64 k, qint64 n);

private:
    struct TGsl;
    std::unique_ptr<TGsl> FGsl;
};

} // namespace CheckStats
