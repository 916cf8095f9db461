// The pattern checks of operators (see CheckOperatorsUnit.h).
#include "CheckOperatorsUnit.h"

#include "CheckComputeUnit.h"
#include "CheckSqlUnit.h"
#include "CheckStatisticsUnit.h"
#include "db/Exception.h"
#include "db/QueryUnit.h"


#include <cmath>
#include <map>

namespace {

// An operator's rates count only over enough work: fewer sales or days tell little.
constexpr qint64 kMinSales = 30;
constexpr qint64 kMinLogDays = 5;
// A group of fewer operators has no "usual" to stand out from.
constexpr int kMinOperators = 3;
// A rate stands out only where its count is not a likely fluke of few events: the chance of
// as many or more at the group's pooled rate is below this.
constexpr double kChanceLevel = 0.001;

const QString kAllStores = QStringLiteral("Всички обекти");
const QString kReversalsMeasure = QStringLiteral("Сторнирани продажби на 100 продажби");
const QString kRevocationsMeasure = QStringLiteral("Анулирани продажби на 100 продажби");

// ---- op-outliers ------------------------------------------------------------------------

// One statement of aggregates, a row per kind and group: S sales, R reversed and A revoked
// sales per store and operator; L the chosen log activities and D the days in the log per
// operator; U the operators' names. The operator filter is left to the findings: the others
// of the store are what an operator is measured against.
QString OpOutliersInputsSql(const TCheckSql& sql)
{
    // The fourth column, the operator's, is left empty, so the sales, reversals and revocations of
    // every operator in the period, store and device are read. The user filter is applied only
    // when findings are picked.
    const TFilterColumns noUser{u"EndDocDate", u"StoreN", u"FiscalDeviceN", u""};
    // %1 to %6 are the kind, the event count, the cent sum, the day count, the table and its WHERE
    // clause. Each branch of the union must give the same eight columns in the same order, because
    // the compute step reads them by position.
    const QString perStore =
        QStringLiteral("SELECT %1 AS Kind, StoreN, MIN(StoreName) AS Name, UserN, NULL AS Activity, %2 AS Events, "
                       "SUM(%3) AS Cents, %4 AS Days FROM %5%6 GROUP BY StoreN, UserN");
    QString inputs =
        perStore.arg(QStringLiteral("'S'"), QStringLiteral("COUNT(*)"), sql.Cents(QStringLiteral("TotalSumWithVAT")),
                     QStringLiteral("COUNT(DISTINCT EndDocDate)"), QStringLiteral("SalesSummaryAudit"),
                     sql.WhereFilters(noUser)) +
        QStringLiteral(" UNION ALL ") +
        perStore.arg(QStringLiteral("'R'"), QStringLiteral("COUNT(DISTINCT UNP)"),
                     sql.Cents(QStringLiteral("CostSum")), QStringLiteral("NULL"),
                     QStringLiteral("SalesReversedAudit"), sql.WhereFilters(noUser)) +
        QStringLiteral(" UNION ALL ") +
        perStore.arg(QStringLiteral("'A'"), QStringLiteral("COUNT(DISTINCT UNP)"),
                     sql.Cents(QStringLiteral("CostSum")), QStringLiteral("NULL"), QStringLiteral("SalesRevokedAudit"),
                     sql.WhereFilters(noUser));
    // The log has no store or device: with either filter set its activities are left out.
    const bool logApplies = sql.Filters().StoreN == 0 && sql.Filters().FiscalDeviceN == 0;
    const TFilterColumns log{u"EndDocDate", u"", u"", u""};
    // Without this, no 'L' or 'D' rows are read, so no activity groups are formed and only the
    // reversal and revocation groups remain.
    if (logApplies && !sql.Params().OutlierActivities.isEmpty()) {
        QStringList names;
        for (const QString& name : sql.Params().OutlierActivities)
            names << sql.TextLiteral(name);
        // The activities statement already has a WHERE, so it takes the AND form of the date
        // filter. The days statement takes the WHERE form. Each 'D' row counts the distinct log
        // days of any activity, which gives the exposure the 'L' counts are divided by.
        inputs += QStringLiteral(" UNION ALL SELECT 'L', 0, NULL, UserID, ActivityType, COUNT(*), NULL, NULL "
                                 "FROM UsersLogAudit WHERE ActivityType IN (%1)%2 GROUP BY UserID, ActivityType "
                                 "UNION ALL SELECT 'D', 0, NULL, UserID, NULL, COUNT(DISTINCT EndDocDate), NULL, NULL "
                                 "FROM UsersLogAudit%3 GROUP BY UserID")
                      .arg(names.join(QStringLiteral(", ")), sql.AndFilters(log), sql.WhereFilters(log));
    }
    // Names are read for every user, whatever the filters, so any operator in any group can be
    // labelled.
    inputs += QStringLiteral(" UNION ALL SELECT 'U', 0, MIN(UserName), UserID, NULL, 0, NULL, NULL FROM UsersAudit "
                             "GROUP BY UserID");
    return inputs;
}

// Positions in a findings row. They must follow the order of kOpOutliersColumns; the static_assert
// below checks only that the counts match.
enum TOutlierColumn {
    ocStoreName,
    ocUserN,
    ocMeasure,
    ocUserName,
    ocEvents,
    ocBase,
    ocRate,
    ocMedian,
    ocMad,
    ocScore,
    ocChance,
    ocTimes,
    ocAmount,
    ocFinding,
    ocCount
};

constexpr TReportColumn kOpOutliersColumns[] = {
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"UserN", u"Код на оператор"},
    {u"Measure", u"Показател", TColumnRole::Text},
    {u"UserName", u"Име оператор", TColumnRole::Text},
    {u"Events", u"Брой"},
    {u"Base", u"Продажби / дни"},
    {u"Rate", u"Стойност"},
    {u"Median", u"Медиана за групата"},
    {u"Mad", u"Медианно абсолютно отклонение"},
    {u"Score", u"Модифицирана z-оценка"},
    {u"Chance", u"Вероятност за толкова или повече случайно", TColumnRole::Text},
    {u"Times", u"Пъти медианата"},
    {u"Amount", u"Сума – в лв.", TColumnRole::Amount},
    {u"Finding", u"Описание", TColumnRole::Text},
};
static_assert(std::size(kOpOutliersColumns) == ocCount);

// One operator's work in a group (a store, or all stores for the log's activities).
struct TWork {
    qint64 User = 0;
    qint64 Events = 0;
    qint64 Base = 0; // sales or days
    qint64 Cents = 0;
    // False for log activities, so their rows leave the amount cell empty.
    bool HasCents = false;
};

struct TGroup {
    QString Scope; // the store's name, or "all stores"
    QString Measure;
    QString Unit;  // of the base, in the finding's words
    double Per = 1; // rate = Per · events / base
    // Chooses the tail used in ChanceOf: binomial over w.Base trials, or Poisson with mean pooled
    // rate × days.
    bool Trials = true; // the base counts trials (sales: binomial), else exposure (days: Poisson)
    std::vector<TWork> Work;
};

// The chance of `w`'s count or more at the group's pooled rate.
double ChanceOf(const TWork& w, const TGroup& group)
{
    // The pooled rate includes `w` itself. Example: events 2, 3 and 25 over 100 sales each give
    // 30/300 = 0.1.
    qint64 events = 0, base = 0;
    for (const TWork& each : group.Work) {
        events += each.Events;
        base += each.Base;
    }
    // A group with no base gives a pooled rate of 0. For the binomial the rate is capped at 1, so
    // it can be used as a probability.
    const double pooled = base > 0 ? double(events) / double(base) : 0;
    return group.Trials ? CheckStats::BinomialUpperP(w.Events, w.Base, std::min(pooled, 1.0))
                        : CheckStats::PoissonUpperP(w.Events, pooled * double(w.Base));
}

// A null field and text that does not parse as an integer both read as 0.
qint64 Whole(const TField& f) { return f.IsNull() ? 0 : f.AsString().toLongLong(); }

TComputedFindings OpOutliersCompute(const TCheckSql& sql, TQuery& inputs)
{
    struct TStoreWork {
        QString Name;
        std::map<qint64, TWork> Sales, Reversed, Revoked;
    };
    std::map<qint64, TStoreWork> stores;
    std::map<qint64, QString> names;
    std::map<qint64, qint64> logDays;
    std::map<QString, std::map<qint64, qint64>> activities;
    // Field positions follow the SELECT: 0 Kind, 1 StoreN, 2 Name, 3 UserN, 4 Activity, 5 Events,
    // 6 Cents, 7 Days. For 'U' rows, field 2 holds the user's name.
    for (; !inputs.Eof(); inputs.Next()) {
        const QString kind = inputs.Fields(0).AsString();
        const qint64 store = Whole(inputs.Fields(1));
        const qint64 user = Whole(inputs.Fields(3));
        const qint64 events = Whole(inputs.Fields(5));
        TWork work{user, events, Whole(inputs.Fields(7)), Whole(inputs.Fields(6)), !inputs.Fields(6).IsNull()};
        if (kind == u"S" || kind == u"R" || kind == u"A") {
            TStoreWork& s = stores[store];
            // The first non-empty store name is kept, so later rows of another kind do not
            // overwrite it.
            if (s.Name.isEmpty())
                s.Name = inputs.Fields(2).AsString();
            (kind == u"S" ? s.Sales : kind == u"R" ? s.Reversed : s.Revoked)[user] = work;
        } else if (kind == u"L") {
            activities[inputs.Fields(4).AsString()][user] = events;
        } else if (kind == u"D") {
            logDays[user] = events;
        } else if (kind == u"U") {
            names[user] = inputs.Fields(2).AsString();
        } else {
            // Any kind the inputs statement does not produce ends the computation with an error
            // rather than being skipped.
            throw Exception(QStringLiteral("Данните за проверката съдържат неочакван ред \"%1\".").arg(kind));
        }
    }

    std::vector<TGroup> groups;
    for (const auto& [storeN, s] : stores) {
        // Per 100 makes the rate reversals per 100 sales. Example: 6 reversals over 200 sales
        // gives 3.0.
        TGroup reversals{s.Name, kReversalsMeasure, QStringLiteral("продажби"), 100, true, {}};
        TGroup revocations{s.Name, kRevocationsMeasure, QStringLiteral("продажби"), 100, true, {}};
        // Only operators with at least kMinSales sales join their store's groups. Those with no
        // reversals or revocations join with 0 events, so the median reflects every busy operator.
        // Reversals by operators without a sales row are dropped.
        for (const auto& [user, sales] : s.Sales) {
            if (sales.Events < kMinSales)
                continue;
            const auto take = [&](const std::map<qint64, TWork>& from, TGroup& group) {
                const auto it = from.find(user);
                // The base is the operator's sales count. Cents stay 0 and HasCents stays true
                // when nothing was reversed.
                TWork w{user, 0, sales.Events, 0, true};
                if (it != from.end()) {
                    w.Events = it->second.Events;
                    w.Cents = it->second.Cents;
                }
                group.Work.push_back(w);
            };
            take(s.Reversed, reversals);
            take(s.Revoked, revocations);
        }
        groups.push_back(std::move(reversals));
        groups.push_back(std::move(revocations));
    }
    for (const auto& [activity, counts] : activities) {
        TGroup group{kAllStores, QStringLiteral("„%1“ на ден работа").arg(activity), QStringLiteral("дни"), 1, false, {}};
        // Each operator with at least kMinLogDays log days joins every activity group, with a
        // count of 0 when that activity is absent.
        for (const auto& [user, days] : logDays) {
            if (days < kMinLogDays)
                continue;
            const auto it = counts.find(user);
            group.Work.push_back(TWork{user, it == counts.end() ? 0 : it->second, days, 0, false});
        }
        groups.push_back(std::move(group));
    }

    const double threshold = sql.Params().OutlierScore;
    // The user filter is applied only here. The median and spread below are still taken over the
    // whole group, so one operator is measured against the others.
    const qint64 onlyUser = sql.Filters().UserN;
    TComputedFindings result;
    for (const TGroup& group : groups) {
        // Groups this small yield neither findings nor a chart.
        if (int(group.Work.size()) < kMinOperators)
            continue;
        std::vector<double> rates;
        for (const TWork& w : group.Work)
            rates.push_back(group.Per * double(w.Events) / double(w.Base));
        const CheckStats::TRobustScale scale = CheckStats::RobustScale(rates);
        TCheckChart chart;
        chart.Title = group.Scope + QStringLiteral(": ") + group.Measure;
        chart.Heading = QStringList{group.Scope, group.Measure};
        chart.AxisTitle = group.Measure;
        TCheckChart::TSeries series{QStringLiteral("Оператор"), {}};
        // Every operator of the group goes into the chart. A row is written only when the score
        // exceeds the threshold and the count is unlikely by chance.
        for (size_t i = 0; i < group.Work.size(); ++i) {
            const TWork& w = group.Work[i];
            const QString name = names.count(w.User) ? names[w.User] : QString();
            chart.Categories << QString::number(w.User);
            chart.Labels << (name.isEmpty() ? QString::number(w.User) : QStringLiteral("%1 %2").arg(w.User).arg(name));
            series.Values.push_back(rates[i]);
            const double score = CheckStats::ModifiedZ(rates[i], scale);
            // Written as a negation so that a NaN score never counts as above the threshold.
            if (!(score > threshold) || (onlyUser != 0 && w.User != onlyUser))
                continue;
            const double chance = ChanceOf(w, group);
            if (!(chance < kChanceLevel))
                continue;
            std::vector<QVariant> row(ocCount);
            row[ocStoreName] = group.Scope;
            row[ocUserN] = w.User;
            row[ocMeasure] = group.Measure;
            row[ocUserName] = name;
            row[ocEvents] = w.Events;
            row[ocBase] = w.Base;
            // Rounding to two decimals. Example: 3.14159 × 100 rounds to 314, then ÷ 100 gives
            // 3.14.
            row[ocRate] = std::round(rates[i] * 100) / 100;
            row[ocMedian] = std::round(scale.Median * 100) / 100;
            row[ocMad] = std::round(scale.Mad * 100) / 100;
            row[ocScore] = std::round(score * 100) / 100;
            row[ocChance] = ProbabilityText(chance);
            // With a zero median the Times cell stays null, and the finding says the median is 0
            // instead of giving a ratio.
            if (scale.Median > 0)
                row[ocTimes] = std::round(rates[i] / scale.Median * 100) / 100;
            if (w.HasCents)
                row[ocAmount] = w.Cents;
            const QString times = scale.Median > 0
                                      ? QStringLiteral(" (%1 пъти медианата)").arg(FigureWords(rates[i] / scale.Median, 1))
                                      : QStringLiteral(" (медианата е 0)");
            // The first arg call fills %1 to %5. Each later arg call fills the lowest remaining
            // markers: %6 the events, %7 the base, %8 and %9 the unit and the chance. The
            // threshold text has its point replaced by a comma, as Bulgarian decimals are written.
            row[ocFinding] = QStringLiteral("%1 при медиана %2 за групата%3; модифицирана z-оценка %4 > %5 "
                                            "(%6 от %7 %8; случайно с вероятност %9)")
                                 .arg(FigureWords(rates[i]), FigureWords(scale.Median), times, FigureWords(score),
                                      TCheckParams::ScoreText(threshold).replace(u'.', u','))
                                 .arg(w.Events)
                                 .arg(w.Base)
                                 .arg(group.Unit, ProbabilityWords(chance));
            result.Rows.push_back(std::move(row));
        }
        chart.Series.push_back(std::move(series));
        chart.Marks.push_back({QStringLiteral("Медиана"), scale.Median});
        // The rate whose score is the threshold.
        const double spread = scale.Mad > 0 ? scale.Mad / 0.6745 : 1.253314 * scale.MeanAbsoluteDeviation;
        if (spread > 0)
            chart.Marks.push_back({QStringLiteral("Праг"), scale.Median + threshold * spread});
        result.Charts.push_back(std::move(chart));
    }
    return result;
}

QString OpOutliersSql(const TCheckSql& sql)
{
    // Before anything has been computed, an empty row set is passed, so the report still has its
    // columns.
    return sql.LiteralRows(kOpOutliersColumns, sql.Computed() ? sql.Computed()->Rows : std::vector<std::vector<QVariant>>{});
}

// Pairs the statement that reads the aggregates with the step that turns them into findings rows
// and charts.
constexpr TCheckComputation kOpOutliersComputation{&OpOutliersInputsSql, &OpOutliersCompute};

// The catalogue entry takes the period, store, device and user filters, and the outlier score and
// activities parameters that the compute step reads.
const TCheckDef kOperatorPatternChecks[] = {
    {"op-outliers", TCheckGroup::Patterns, u"Оператори, които се открояват",
     u"Оператори, чиито сторнирания, анулирания или избрани действия в дневника са много повече от обичайните за "
     u"обекта (модифицирана z-оценка).",
     rfPeriod | rfStore | rfFP | rfUser, cpOutlierScore | cpOutlierActivities,
     TReportDef{rkSalesSummary, u"check:op-outliers", nullptr, kOpOutliersColumns, int(std::size(kOpOutliersColumns)),
                u" ORDER BY StoreName,UserN,Measure"},
     3, ocAmount, TEvidenceKind::Operator, u"UserN", &OpOutliersSql, &kOpOutliersComputation},
};

} // namespace

// The span views a static array, so it stays valid for the life of the program.
std::span<const TCheckDef> OperatorPatternChecks() { return kOperatorPatternChecks; }
