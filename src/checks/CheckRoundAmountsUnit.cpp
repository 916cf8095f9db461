// The pattern check of round amounts (see CheckRoundAmountsUnit.h).
#include "CheckRoundAmountsUnit.h"

#include "CheckComputeUnit.h"
#include "CheckSqlUnit.h"
#include "CheckStatisticsUnit.h"
#include "db/Exception.h"
#include "db/QueryUnit.h"


#include <array>
#include <cmath>
#include <map>

namespace {

// An operator's share counts over enough sales, against enough of his colleagues'.
constexpr qint64 kMinSales = 30;
// An operator is tested only with at least 30 sales of his own and at least 100 by the store's
// others. For example, with 120 store sales and 40 by him, the others have 80 and he is skipped.
constexpr qint64 kMinOthers = 100;

// NULL gives 0. Otherwise the text is read as a double and rounded to the nearest whole, half away
// from zero, so "12.5" gives 13, and text that does not parse gives 0.
qint64 Whole(const TField& f) { return f.IsNull() ? 0 : qint64(std::llround(f.AsString().toDouble())); }

// The kinds of round amount, by the stotinki they are a multiple of.
struct TRound {
    // The divisor in stotinki that the sale's amount must be a multiple of.
    int Stotinki;
    // The label shown in the Measure column and as the chart series name.
    const char16_t* Measure;
};
// The order here fixes index k in TOperator::Round and the count columns 5, 6 and 7 of the inputs.
// Index 0, whole leva, also gives the store's chart mark.
constexpr TRound kRounds[] = {
    {100, u"Цели левове"},
    {500, u"Кратни на 5 лв."},
    {1000, u"Кратни на 10 лв."},
};

// S: per store and operator, the sales and how many of them come to each kind of round
// amount; U: the operators' names.
QString RoundAmountsInputsSql(const TCheckSql& sql)
{
    // The operator filter is left out, so colleagues' sales stay in the comparison. The filter is
    // applied afterwards to the findings through Filters().UserN.
    const TFilterColumns noUser{u"EndDocDate", u"StoreN", u"FiscalDeviceN", u""};
    // One SUM per kRounds entry, in its order, so the computation finds kind k at field 5 + k.
    QStringList counts;
    for (const TRound& r : kRounds)
        counts << QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(sql.MultipleOf(QStringLiteral("c"), r.Stotinki));
    // S rows count only sales with a positive amount. U rows put the name in field 2 and the id in
    // field 3, and pad with zeros to the S rows' column count so the UNION lines up.
    return QStringLiteral("SELECT 'S' AS Kind, StoreN, MIN(StoreName) AS Name, UserN, COUNT(*) AS Sales, %1 "
                          "FROM (SELECT StoreN, StoreName, UserN, %2 AS c FROM SalesSummaryAudit%3) s "
                          "WHERE c > 0 GROUP BY StoreN, UserN "
                          "UNION ALL SELECT 'U', 0, MIN(UserName), UserID, 0, 0, 0, 0 FROM UsersAudit GROUP BY UserID")
        .arg(counts.join(QStringLiteral(", ")), sql.Cents(QStringLiteral("TotalSumWithVAT")), sql.WhereFilters(noUser));
}

// Indexes into kRoundAmountColumns and into each finding row, in the same order.
enum TRoundColumn {
    raStoreName,
    raUserN,
    raMeasure,
    raUserName,
    raRound,
    raSales,
    raShare,
    raStoreShare,
    raTimes,
    raChance,
    raFinding,
    raCount
};

constexpr TReportColumn kRoundAmountColumns[] = {
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"UserN", u"Код на оператор"},
    {u"Measure", u"Вид кръгла сума", TColumnRole::Text},
    {u"UserName", u"Име оператор", TColumnRole::Text},
    {u"RoundSales", u"Продажби с кръгла сума"},
    {u"Sales", u"Продажби"},
    {u"Share", u"Дял, %"},
    {u"StoreShare", u"Дял при останалите от обекта, %"},
    {u"Times", u"Пъти по-често"},
    {u"Chance", u"Вероятност за толкова или повече случайно", TColumnRole::Text},
    {u"Finding", u"Описание", TColumnRole::Text},
};
// Keeps the enum and the column table the same length.
static_assert(std::size(kRoundAmountColumns) == raCount);

// Counts for one operator, or in TStore::All for the whole store.
struct TOperator {
    qint64 Sales = 0;
    std::array<qint64, std::size(kRounds)> Round{};
};

TComputedFindings RoundAmountsCompute(const TCheckSql& sql, TQuery& inputs)
{
    struct TStore {
        QString Name;
        TOperator All;
        std::map<qint64, TOperator> Operators;
    };
    // Ordered maps, so the charts and tests follow store number, then operator id.
    std::map<qint64, TStore> stores;
    std::map<qint64, QString> names;
    for (; !inputs.Eof(); inputs.Next()) {
        const QString kind = inputs.Fields(0).AsString();
        const qint64 user = Whole(inputs.Fields(3));
        if (kind == u"U") {
            names[user] = inputs.Fields(2).AsString();
            continue;
        }
        // Any kind other than S or U stops the check with an exception.
        if (kind != u"S")
            throw Exception(QStringLiteral("Данните за проверката съдържат неочакван ред \"%1\".").arg(kind));
        // The store's name is taken from its first S row.
        TStore& s = stores[Whole(inputs.Fields(1))];
        if (s.Name.isEmpty())
            s.Name = inputs.Fields(2).AsString();
        // Each S row adds to both the operator and the store total, and All is what the
        // colleagues' counts are derived from.
        TOperator& op = s.Operators[user];
        op.Sales += Whole(inputs.Fields(4));
        s.All.Sales += Whole(inputs.Fields(4));
        for (size_t k = 0; k < std::size(kRounds); ++k) {
            op.Round[k] += Whole(inputs.Fields(5 + int(k)));
            s.All.Round[k] += Whole(inputs.Fields(5 + int(k)));
        }
    }

    // Each operator and kind is one test; the level is shared by all of them (Bonferroni), so
    // that many operators do not make chance findings.
    struct TTest {
        const TStore* Store;
        qint64 User;
        size_t Kind;
        double Share, Others;
        double Chance;
    };
    std::vector<TTest> tests;
    TComputedFindings result;
    for (const auto& [storeN, s] : stores) {
        TCheckChart chart;
        chart.Title = s.Name + QStringLiteral(": кръгли суми по оператори");
        chart.Heading = QStringList{s.Name, QStringLiteral("Дял на продажбите с кръгла сума, %")};
        chart.AxisTitle = QStringLiteral("%");
        std::vector<TCheckChart::TSeries> series;
        for (const TRound& r : kRounds)
            series.push_back({QString::fromUtf16(r.Measure), {}});
        for (const auto& [user, op] : s.Operators) {
            // Colleagues' sales: the store total less the operator's own.
            const qint64 others = s.All.Sales - op.Sales;
            if (op.Sales < kMinSales || others < kMinOthers)
                continue;
            chart.Categories << QString::number(user);
            chart.Labels << (names.count(user) ? QStringLiteral("%1 %2").arg(user).arg(names[user]) : QString::number(user));
            for (size_t k = 0; k < std::size(kRounds); ++k) {
                const double share = double(op.Round[k]) / double(op.Sales);
                series[k].Values.push_back(100 * share);
                // A colleagues' share of none would make any round sale impossible: half a sale
                // stands in for it.
                const double rest = std::max(double(s.All.Round[k] - op.Round[k]), 0.5) / double(others);
                // The colleagues' rate is capped at 1 for the binomial call. With a floor of 0
                // round sales among 200 others, for example, the rate becomes 0.5/200 = 0.0025.
                const double chance = CheckStats::BinomialUpperP(op.Round[k], op.Sales, std::min(rest, 1.0));
                tests.push_back({&s, user, k, share, rest, chance});
            }
        }
        // A store with no qualifying operator gets no chart and adds no tests.
        if (chart.Categories.isEmpty())
            continue;
        chart.Series = std::move(series);
        // The mark is the share of whole-leva sales across all of the store's sales, the
        // operator's included.
        chart.Marks.push_back({QStringLiteral("Цели левове в обекта"),
                               s.All.Sales > 0 ? 100.0 * double(s.All.Round[0]) / double(s.All.Sales) : 0});
        result.Charts.push_back(std::move(chart));
    }
    // The Bonferroni level: for example, a Level of 0.05 over 25 tests gives 0.002. The max with 1
    // avoids division by zero when there are no tests.
    const double level = sql.Params().Level / double(std::max<size_t>(tests.size(), 1));
    // Zero means no operator filter. The tests of every operator still count towards the level
    // either way.
    const qint64 onlyUser = sql.Filters().UserN;
    for (const TTest& t : tests) {
        // A finding needs a chance below the shared level, a share above the colleagues' share,
        // and, under a filter, the filtered operator.
        if (!(t.Chance < level) || t.Share <= t.Others || (onlyUser != 0 && t.User != onlyUser))
            continue;
        const TOperator& op = t.Store->Operators.at(t.User);
        std::vector<QVariant> row(raCount);
        row[raStoreName] = t.Store->Name;
        row[raUserN] = t.User;
        row[raMeasure] = QString::fromUtf16(kRounds[t.Kind].Measure);
        row[raUserName] = names.count(t.User) ? names[t.User] : QString();
        row[raRound] = op.Round[t.Kind];
        row[raSales] = op.Sales;
        // Percent with two decimals: a share of 0.12345 gives round(1234.5)/100 = 12.35.
        row[raShare] = std::round(t.Share * 10000) / 100;
        row[raStoreShare] = std::round(t.Others * 10000) / 100;
        if (t.Others > 0)
            row[raTimes] = std::round(t.Share / t.Others * 100) / 100;
        row[raChance] = ProbabilityText(t.Chance);
        row[raFinding] = QStringLiteral("%1: %2 от %3 продажби (%4 %) при %5 % у останалите от обекта; толкова или "
                                        "повече случайно с вероятност %6, под %7 (%8, разделено на %9 проверени)")
                             .arg(QString::fromUtf16(kRounds[t.Kind].Measure))
                             .arg(op.Round[t.Kind])
                             .arg(op.Sales)
                             .arg(FigureWords(100 * t.Share), FigureWords(100 * t.Others), ProbabilityWords(t.Chance),
                                  QString::number(level, 'g', 3).replace(u'.', u','),
                                  TCheckParams::ScoreText(sql.Params().Level).replace(u'.', u','))
                             .arg(tests.size());
        result.Rows.push_back(std::move(row));
    }
    return result;
}

QString RoundAmountsSql(const TCheckSql& sql)
{
    // Before the computation has run, the literal rows are empty, so the statement gives no rows.
    return sql.LiteralRows(kRoundAmountColumns, sql.Computed() ? sql.Computed()->Rows : std::vector<std::vector<QVariant>>{});
}

// Pairs the aggregate statement with the computation that reads its rows.
constexpr TCheckComputation kRoundAmountsComputation{&RoundAmountsInputsSql, &RoundAmountsCompute};

// The entry reads cpLevel, reports on rkSalesSummary, and keys its evidence by UserN. It carries
// -1 where the reversal checks with an amount column carry that column's index.
const TCheckDef kRoundAmountChecks[] = {
    {"round-amounts", TCheckGroup::Patterns, u"Кръгли суми при оператор",
     u"Оператори, чиито продажби завършват на цели левове или на суми, кратни на 5 или 10 лв., много по-често "
     u"от тези на колегите им в обекта.",
     rfPeriod | rfStore | rfFP | rfUser, cpLevel,
     TReportDef{rkSalesSummary, u"check:round-amounts", nullptr, kRoundAmountColumns,
                int(std::size(kRoundAmountColumns)), u" ORDER BY StoreName,UserN,Measure"},
     3, -1, TEvidenceKind::Operator, u"UserN", &RoundAmountsSql, &kRoundAmountsComputation},
};

} // namespace

// The span views the file's static array.
std::span<const TCheckDef> RoundAmountChecks() { return kRoundAmountChecks; }
