// The statistics of the pattern checks (see CheckStatisticsUnit.h).
#include "CheckStatisticsUnit.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_rng.h>
#include <gsl/gsl_statistics_double.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace CheckStats {

double Median(std::vector<double> values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // The vector is taken by value, so the sort does not touch the caller's values; GSL needs at
    // least one value, hence the NaN above.
    return gsl_stats_median(values.data(), 1, values.size()); // sorts the copy
}

TRobustScale RobustScale(const std::vector<double>& values)
{
    TRobustScale scale;
    // An empty input gives all three fields as 0.
    if (values.empty())
        return scale;
    scale.Median = Median(values);
    std::vector<double> deviations;
    deviations.reserve(values.size());
    double sum = 0;
    for (double v : values) {
        deviations.push_back(std::fabs(v - scale.Median));
        sum += deviations.back();
    }
    scale.MeanAbsoluteDeviation = sum / double(values.size());
    // Example: {1, 2, 2, 9} has median 2 and deviations 1, 0, 0, 7, so the MAD is 0.5 and the mean
    // deviation is 2.
    scale.Mad = Median(std::move(deviations));
    return scale;
}

double ModifiedZ(double x, const TRobustScale& scale)
{
    const double deviation = x - scale.Median;
    if (scale.Mad > 0)
        return 0.6745 * deviation / scale.Mad;
    if (scale.MeanAbsoluteDeviation > 0)
        return deviation / (1.253314 * scale.MeanAbsoluteDeviation);
    return std::numeric_limits<double>::quiet_NaN();
}

double ChiSquareUpperP(double statistic, int degrees)
{
    // A statistic of 0 or less leaves the whole distribution at or above it.
    if (statistic <= 0)
        return 1.0;
    return gsl_cdf_chisq_Q(statistic, double(degrees));
}

double BinomialUpperP(qint64 k, qint64 n, double p)
{
    if (k <= 0)
        return 1.0;
    // More successes than trials cannot occur.
    if (k > n)
        return 0.0;
    // P(X > k − 1)
    return gsl_cdf_binomial_Q(unsigned(k - 1), p, unsigned(n));
}

double PoissonUpperP(qint64 k, double mean)
{
    if (k <= 0)
        return 1.0;
    // With a mean of 0 the variable is always 0, so any k of 1 or more has probability 0.
    if (mean <= 0)
        return 0.0;
    return gsl_cdf_poisson_Q(unsigned(k - 1), mean);
}

// Example: 10 gives log10(1.1) ≈ 0.0414.
double BenfordFirstTwo(int digits) { return std::log10(1.0 + 1.0 / double(digits)); }

TConformity FirstTwoConformity(double meanAbsoluteDeviation)
{
    // Each band's bound is inclusive: 0.0012 is still Close, 0.0015 is Acceptable.
    if (meanAbsoluteDeviation <= 0.0012)
        return TConformity::Close;
    if (meanAbsoluteDeviation <= 0.0018)
        return TConformity::Acceptable;
    if (meanAbsoluteDeviation <= 0.0022)
        return TConformity::Marginal;
    return TConformity::Nonconformity;
}

QString ConformityText(TConformity conformity)
{
    switch (conformity) {
    case TConformity::Close: return QStringLiteral("близко съответствие");
    case TConformity::Acceptable: return QStringLiteral("приемливо съответствие");
    case TConformity::Marginal: return QStringLiteral("гранично съответствие");
    case TConformity::Nonconformity: return QStringLiteral("несъответствие");
    }
    return {};
}

double DigitZ(double observed, double expected, qint64 n)
{
    if (n <= 0 || expected <= 0 || expected >= 1)
        return 0;
    const double nd = double(n);
    // Example: n = 1000, expected 0.0414, observed 0.05 gives (0.0086 − 0.0005) / 0.0063 ≈ 1.29.
    const double numerator = std::fabs(observed - expected) - 1.0 / (2.0 * nd);
    if (numerator <= 0)
        return 0;
    return numerator / std::sqrt(expected * (1.0 - expected) / nd);
}

// Keeps the GSL types out of the header; the destructor frees the generator once it has been
// allocated.
struct TSeededRandom::TGsl {
    gsl_rng* Rng = nullptr;
    ~TGsl()
    {
        if (Rng)
            gsl_rng_free(Rng);
    }
};

// The same seed gives the same sequence of draws on every run.
TSeededRandom::TSeededRandom(std::uint32_t seed) : FGsl(std::make_unique<TGsl>())
{
    FGsl->Rng = gsl_rng_alloc(gsl_rng_mt19937);
    if (!FGsl->Rng)
        throw std::bad_alloc();
    gsl_rng_set(FGsl->Rng, seed);
}

TSeededRandom::~TSeededRandom() = default;

std::uint32_t TSeededRandom::Next32() { return std::uint32_t(gsl_rng_get(FGsl->Rng)); }

std::uint64_t TSeededRandom::Below(std::uint64_t n)
{
    if (n <= 1)
        return 0;
    // Two 32-bit draws make a fraction fine enough for any count of sales or stotinki.
    const double high = Next32();
    // high * 2^32 + low over 2^64 gives a fraction from 0 up to below 1.
    const double u = (high * 4294967296.0 + double(Next32())) / 18446744073709551616.0;
    // The clamp keeps a product that rounds up to n inside 0..n − 1.
    return std::min<std::uint64_t>(std::uint64_t(u * double(n)), n - 1);
}

std::vector<qint64> TSeededRandom::Choose(qint64 k, qint64 n)
{
    std::vector<qint64> chosen;
    if (k <= 0 || n <= 0)
        return chosen;
    k = std::min(k, n);
    chosen.reserve(size_t(k));
    // The loop stops as soon as k positions are taken. Example: k = 2 and n = 4 take position 1
    // with probability 2/4.
    for (qint64 t = 0; t < n && qint64(chosen.size()) < k; ++t) {
        // Position t + 1 is taken with probability (still wanted) / (still to look at).
        const qint64 wanted = k - qint64(chosen.size());
        if (double(n - t) * gsl_rng_uniform(FGsl->Rng) < double(wanted))
            chosen.push_back(t + 1);
    }
    return chosen;
}

} // namespace CheckStats
