// The first-two-digit test of the sales' amounts (see CheckFirstDigitsUnit.h).
#include "CheckFirstDigitsUnit.h"

#include "CheckComputeUnit.h"
#include "CheckSqlUnit.h"
#include "CheckStatisticsUnit.h"
#include "db/Exception.h"
#include "db/QueryUnit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

// The test counts amounts from 10 лв. up (Nigrini: smaller amounts follow prices and coins
// more than the law), in scopes of so many of them at least.
constexpr qint64 kMinCents = 1000;
// A scope with fewer amounts still gets its picture, but no findings. It is also not counted in
// the divisor of the shared level.
constexpr qint64 kMinAmounts = 100;
// The arrays are indexed by pair minus 10: 10 is index 0 and 99 is index 89.
constexpr int kPairs = 90; // 10 to 99

// Reads the value as text and rounds it to the nearest whole number. A null reads as 0.
qint64 Whole(const TField& f) { return f.IsNull() ? 0 : qint64(std::llround(f.AsString().toDouble())); }

// No filter columns of the sales' own; the same empty set goes to WhereFilters for the inputs and
// to FilterTerms for the evidence.
const TFilterColumns kSalesFilters{};

// The sales of the run from 10 лв. up, counted and summed by store and first two digits.
QString FirstDigitsInputsSql(const TCheckSql& sql)
{
    // The innermost query turns TotalSumWithVAT into cents as c. The middle one keeps c >= 1000
    // and takes its leading digits as d. The outer one groups by store and d. FirstDigitsCompute
    // reads the result columns by position 0 to 4.
    return QStringLiteral("SELECT StoreN, MIN(StoreName) AS Name, d AS Digits, COUNT(*) AS Sales, SUM(c) AS Cents "
                          "FROM (SELECT StoreN, StoreName, c, %1 AS d FROM "
                          "(SELECT StoreN, StoreName, %2 AS c FROM SalesSummaryAudit%3) a WHERE c >= %4) b "
                          "GROUP BY StoreN, d")
        .arg(sql.LeadingDigits(QStringLiteral("c")), sql.Cents(QStringLiteral("TotalSumWithVAT")),
             sql.WhereFilters(kSalesFilters), QString::number(kMinCents));
}

// The order must match kFirstDigitsColumns; the static_assert below checks only that their counts
// agree.
enum TFirstDigitsColumn {
    fdStoreName,
    fdDigits,
    fdStoreN,
    fdSales,
    fdShare,
    fdExpected,
    fdTimes,
    fdZ,
    fdChance,
    fdAmounts,
    fdMad,
    fdConformity,
    fdChiSquare,
    fdPValue,
    fdAmount,
    fdFinding,
    fdCount
};

constexpr TReportColumn kFirstDigitsColumns[] = {
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"Digits", u"Първи две цифри", TColumnRole::Text},
    {u"StoreN", u"Номер на обект"},
    {u"Sales", u"Продажби с тези цифри"},
    {u"Share", u"Дял, %"},
    {u"Expected", u"Очакван дял по Бенфорд, %"},
    {u"Times", u"Пъти по-често"},
    {u"Z", u"z-статистика"},
    {u"Chance", u"Вероятност за толкова или повече случайно", TColumnRole::Text},
    {u"Amounts", u"Продажби от 10 лв. нагоре"},
    {u"Mad", u"Средно абсолютно отклонение"},
    {u"Conformity", u"Съответствие (Нигрини)", TColumnRole::Text},
    {u"ChiSquare", u"Хи-квадрат (89 степени)"},
    {u"PValue", u"p-стойност", TColumnRole::Text},
    {u"Amount", u"Сума на продажбите с тези цифри – в лв.", TColumnRole::Amount},
    {u"Finding", u"Описание", TColumnRole::Text},
};
static_assert(std::size(kFirstDigitsColumns) == fdCount);

// Count and Cents are per digit pair; N is the scope's total number of amounts.
struct TScope {
    QString Name;
    qint64 StoreN = 0; // 0: every store
    std::array<qint64, kPairs> Count{};
    std::array<qint64, kPairs> Cents{};
    qint64 N = 0;
};

// For example, Rounded(12.34567, 2) gives 12.35.
double Rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

TComputedFindings FirstDigitsCompute(const TCheckSql& sql, TQuery& inputs)
{
    std::map<qint64, TScope> stores;
    TScope all{QString::fromUtf16(kAllStoresScope)};
    for (; !inputs.Eof(); inputs.Next()) {
        const QString digits = inputs.Fields(2).AsString().trimmed();
        bool ok = false;
        // The digits must be exactly two characters and at least 10. "07" gives 7 and "5" has one
        // character, so both throw. No two-character number exceeds 99, so the index stays in
        // range.
        const int pair = digits.toInt(&ok);
        if (!ok || digits.size() != 2 || pair < 10)
            throw Exception(QStringLiteral("Данните за проверката съдържат неочаквани първи цифри \"%1\".").arg(digits));
        const qint64 storeN = Whole(inputs.Fields(0));
        // Stores are keyed by number, so scopes come out in store-number order. The name is taken
        // from the store's first row.
        TScope& s = stores[storeN];
        s.StoreN = storeN;
        if (s.Name.isEmpty())
            s.Name = inputs.Fields(1).AsString();
        const qint64 count = Whole(inputs.Fields(3)), cents = Whole(inputs.Fields(4));
        // Each row adds to its own store and to the all-stores scope, so the all-stores totals are
        // the sum over stores.
        for (TScope* scope : {&s, &all}) {
            scope->Count[size_t(pair - 10)] += count;
            scope->Cents[size_t(pair - 10)] += cents;
            scope->N += count;
        }
    }
    // The test over all stores where there are two or more; then each store's.
    std::vector<const TScope*> scopes;
    // With one store, the all-stores scope would repeat it, so it is left out.
    if (stores.size() > 1)
        scopes.push_back(&all);
    for (const auto& [storeN, s] : stores)
        scopes.push_back(&s);
    qint64 tested = 0;
    for (const TScope* s : scopes)
        tested += s->N >= kMinAmounts ? 1 : 0;

    // Each digit pair of each scope is one test: the level is shared by all of them
    // (Bonferroni), so that 90 pairs in many stores do not make chance findings.
    TComputedFindings result;
    const double level = sql.Params().Level;
    // For example, a level of 0.05 with 3 tested scopes gives 0.05 / 270, about 0.000185 per pair.
    // With no scope tested, the max keeps the divisor at 90.
    const double pairLevel = level / double(kPairs * std::max<qint64>(tested, 1));
    for (const TScope* s : scopes) {
        const double n = double(s->N);
        TCheckChart chart;
        chart.Title = s->Name + QStringLiteral(": първи две цифри на продажбите");
        chart.AxisTitle = QStringLiteral("Дял, %");
        TCheckChart::TSeries observed{QStringLiteral("Продажби"), {}};
        TCheckChart::TSeries expected{QStringLiteral("Очаквано по Бенфорд"), {}};
        double mad = 0, chi = 0;
        // mad is the mean of |o − e| over the 90 pairs, and chi is the sum of n(o − e)²/e. For a
        // scope with N = 0 both stay 0.
        for (int d = 10; d < 100; ++d) {
            const double e = CheckStats::BenfordFirstTwo(d);
            const double o = s->N > 0 ? double(s->Count[size_t(d - 10)]) / n : 0;
            mad += std::fabs(o - e) / kPairs;
            chi += s->N > 0 ? (o - e) * (o - e) * n / e : 0;
            chart.Categories << QString::number(d);
            observed.Values.push_back(Rounded(100 * o, 4));
            expected.Values.push_back(Rounded(100 * e, 4));
        }
        chart.Series.push_back(std::move(observed));
        chart.Curves.push_back(std::move(expected));
        const bool enough = s->N >= kMinAmounts;
        // 90 pairs give 89 degrees of freedom.
        const double p = CheckStats::ChiSquareUpperP(chi, kPairs - 1);
        const QString conformity = CheckStats::ConformityText(CheckStats::FirstTwoConformity(mad));
        // Short lines: the picture stands beside the grid.
        chart.Heading = QStringList{s->Name, QStringLiteral("Първи две цифри на %1 продажби от 10 лв.").arg(s->N)};
        if (enough)
            chart.Heading << QStringLiteral("Средно абс. отклонение %1: %2").arg(FigureWords(mad, 4), conformity)
                          << QStringLiteral("Хи-квадрат %1, %2").arg(FigureWords(chi), PValueWords(p));
        else
            chart.Heading << QStringLiteral("Твърде малко за проверката (под %1)").arg(kMinAmounts);
        result.Charts.push_back(std::move(chart));
        // The chart was already pushed, so a small scope still shows its picture.
        if (!enough)
            continue;
        for (int d = 10; d < 100; ++d) {
            const qint64 count = s->Count[size_t(d - 10)];
            const double e = CheckStats::BenfordFirstTwo(d);
            // Only pairs seen more often than expected are tested. The negated comparison also
            // skips a NaN.
            if (!(double(count) > e * n))
                continue;
            const double chance = CheckStats::BinomialUpperP(count, s->N, e);
            // The binomial chance of this count or more is compared with the shared per-pair
            // level, not with the run's level.
            if (!(chance < pairLevel))
                continue;
            const double share = 100.0 * double(count) / n;
            const double times = double(count) / (e * n);
            const double z = CheckStats::DigitZ(double(count) / n, e, s->N);
            std::vector<QVariant> row(fdCount);
            row[fdStoreName] = s->Name;
            row[fdDigits] = QString::number(d);
            // The all-stores finding leaves the store number null. FirstDigitsEvidence then adds
            // no store term and reads every store.
            if (s != &all)
                row[fdStoreN] = s->StoreN;
            row[fdSales] = count;
            row[fdShare] = Rounded(share, 2);
            row[fdExpected] = Rounded(100 * e, 2);
            row[fdTimes] = Rounded(times, 2);
            row[fdZ] = Rounded(z, 2);
            row[fdChance] = ProbabilityText(chance);
            row[fdAmounts] = s->N;
            row[fdMad] = Rounded(mad, 6);
            row[fdConformity] = conformity;
            row[fdChiSquare] = Rounded(chi, 2);
            row[fdPValue] = ProbabilityText(p);
            // The amount is stored in cents.
            row[fdAmount] = s->Cents[size_t(d - 10)];
            row[fdFinding] =
                QStringLiteral("%1 от %2 продажби от 10 лв. нагоре (%3 %) започват с %4, %5 пъти повече от очакваните по "
                               "Бенфорд %6 %; z = %7, вероятност %8 (под %9 за двойка цифри)")
                    .arg(count)
                    .arg(s->N)
                    .arg(FigureWords(share), QString::number(d), FigureWords(times), FigureWords(100 * e),
                         FigureWords(z), ProbabilityWords(chance), ProbabilityWords(pairLevel));
            result.Rows.push_back(std::move(row));
        }
    }
    return result;
}

// Before the computation has run, there are no rows to list.
QString FirstDigitsSql(const TCheckSql& sql)
{
    return sql.LiteralRows(kFirstDigitsColumns, sql.Computed() ? sql.Computed()->Rows : std::vector<std::vector<QVariant>>{});
}

// The run's sales of the finding's store (every store for the test over all of them) from
// 10 лв. up whose amounts start with its digits: the sales counted in the finding.
TEvidenceQuery FirstDigitsEvidence(const TCheckSql& sql, const std::vector<QVariant>& values)
{
    TEvidenceQuery query;
    QStringList terms;
    if (const QString filters = sql.FilterTerms(kSalesFilters); !filters.isEmpty())
        terms << filters;
    const QVariant storeN = values.empty() ? QVariant() : values[0];
    if (storeN.isValid() && !storeN.isNull()) {
        terms << QStringLiteral("StoreN = ?");
        query.Params.push_back(storeN);
    }
    const QString cents = sql.Cents(QStringLiteral("TotalSumWithVAT"));
    // The 10 лв. threshold is written into the text as a number, matching the inputs' c >= 1000,
    // not bound as a parameter.
    terms << QStringLiteral("%1 >= %2").arg(cents).arg(kMinCents);
    terms << QStringLiteral("%1 = ?").arg(sql.LeadingDigits(cents));
    query.Params.push_back(values.size() > 1 ? values[1].toString() : QString());
    query.Condition = terms.join(QStringLiteral(" AND "));
    return query;
}

// Pairs the inputs statement with the code that turns its rows into findings and pictures.
constexpr TCheckComputation kFirstDigitsComputation{&FirstDigitsInputsSql, &FirstDigitsCompute};

// The AmountDigits evidence kind makes the panel read only the sales summary, with the condition
// built by FirstDigitsEvidence.
const TCheckDef kFirstDigitChecks[] = {
    {"first-digits", TCheckGroup::Patterns, u"Първи цифри на сумите",
     u"Първите две цифри на сумите на продажбите, които се срещат много по-често, отколкото очаква законът на "
     u"Бенфорд.",
     rfPeriod | rfStore | rfFP | rfUser, cpLevel,
     TReportDef{rkSalesSummary, u"check:first-digits", nullptr, kFirstDigitsColumns, int(std::size(kFirstDigitsColumns)),
                u" ORDER BY StoreName,StoreN,Digits"},
     2, fdAmount, TEvidenceKind::AmountDigits, u"StoreN,Digits", &FirstDigitsSql, &kFirstDigitsComputation,
     &FirstDigitsEvidence},
};

} // namespace

// Exposes the catalogue entry as a span over the static array.
std::span<const TCheckDef> FirstDigitChecks() { return kFirstDigitChecks; }
