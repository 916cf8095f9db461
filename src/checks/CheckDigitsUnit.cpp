// The pattern checks of digits (see CheckDigitsUnit.h).
#include "CheckDigitsUnit.h"

#include "CheckComputeUnit.h"
#include "CheckSqlUnit.h"
#include "CheckStatisticsUnit.h"
#include "db/Exception.h"
#include "db/QueryUnit.h"

#include <QDate>

#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

// Fewer days leave the chi-square test without its expected 5 a digit.
constexpr qint64 kMinDays = 50;
// The last digit of a number spreads evenly only where the number has digits before it: days
// of takings under 100 лв. (in shops as thin as the demo's, most of them) favour the low
// digits and are not counted.
constexpr qint64 kMinTakingsCents = 10000;

// Reads the field's text and rounds it: "12345.6" gives 12346. A null gives 0, and so does text
// that is not a number.
qint64 Whole(const TField& f) { return f.IsNull() ? 0 : qint64(std::llround(f.AsString().toDouble())); }

// A value held as a date or date-time is used as it is. Anything else is parsed from its first 10
// characters as an ISO date, and a text that does not parse gives an invalid date, which
// LastDigitCompute skips.
QDate DayOf(const TField& f)
{
    const QVariant v = f.Value();
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    return QDate::fromString(f.AsString().left(10), Qt::ISODate);
}

// ---- last-digit -------------------------------------------------------------------------

// The takings of each store and day (T), and the reversed (R) and revoked (A) sales of each
// store on the day they were reversed or revoked, with their amounts.
QString LastDigitInputsSql(const TCheckSql& sql)
{
    // The fourth column is left empty. The first three name the date, store and device columns
    // that every view below has.
    const TFilterColumns noUser{u"EndDocDate", u"StoreN", u"FiscalDeviceN", u""};
    // Each of the three parts gives the same six columns, which LastDigitCompute reads by
    // position: kind, store, name, day, cents, sales. Reversed and revoked rows count DISTINCT
    // UNP, so a sale with several rows counts once.
    const QString perDay = QStringLiteral("SELECT %1 AS Kind, StoreN, MIN(StoreName) AS Name, %2 AS Day, SUM(%3) AS Cents, "
                                          "%4 AS Sales FROM %5%6 GROUP BY StoreN, %2");
    return perDay.arg(QStringLiteral("'T'"), QStringLiteral("EndDocDate"), sql.Cents(QStringLiteral("TotalSumWithVAT")),
                      QStringLiteral("COUNT(*)"), QStringLiteral("SalesSummaryAudit"), sql.WhereFilters(noUser)) +
           QStringLiteral(" UNION ALL ") +
           perDay.arg(QStringLiteral("'R'"), QStringLiteral("SaleReversedDate"), sql.Cents(QStringLiteral("CostSum")),
                      QStringLiteral("COUNT(DISTINCT UNP)"), QStringLiteral("SalesReversedAudit"),
                      sql.WhereFilters(noUser)) +
           QStringLiteral(" UNION ALL ") +
           perDay.arg(QStringLiteral("'A'"), QStringLiteral("SaleRevokedDate"), sql.Cents(QStringLiteral("CostSum")),
                      QStringLiteral("COUNT(DISTINCT UNP)"), QStringLiteral("SalesRevokedAudit"),
                      sql.WhereFilters(noUser));
}

// The order of the values must match kLastDigitColumns. The static_assert below checks only how
// many there are.
enum TLastDigitColumn {
    ldStoreName,
    ldStoreN,
    ldDays,
    ldZeroFive,
    ldTopDigit,
    ldTopShare,
    ldChiSquare,
    ldPValue,
    ldAmount,
    ldFinding,
    ldCount
};

constexpr TReportColumn kLastDigitColumns[] = {
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"StoreN", u"Номер на обект"},
    {u"Days", u"Дни с оборот от 100 лв. нагоре"},
    {u"ZeroFive", u"Дни, завършващи на 0 или 5, %"},
    {u"TopDigit", u"Най-честа последна цифра", TColumnRole::Text},
    {u"TopShare", u"Дял на най-честата цифра, %"},
    {u"ChiSquare", u"Хи-квадрат (9 степени)"},
    {u"PValue", u"p-стойност", TColumnRole::Text},
    {u"Amount", u"Оборот за периода – в лв.", TColumnRole::Amount},
    {u"Finding", u"Описание", TColumnRole::Text},
};
static_assert(std::size(kLastDigitColumns) == ldCount);

TComputedFindings LastDigitCompute(const TCheckSql& sql, TQuery& inputs)
{
    struct TStore {
        QString Name;
        std::map<QDate, qint64> Takings; // stotinki a day
    };
    std::map<qint64, TStore> stores;
    // These counts are summed over all stores, not kept per store.
    std::map<QDate, qint64> reversed, revoked; // sales a day, every store
    std::set<QDate> days;
    // Days of every kind go into `days`, so both line charts share one axis covering every day
    // that has any row.
    for (; !inputs.Eof(); inputs.Next()) {
        const QString kind = inputs.Fields(0).AsString();
        const QDate day = DayOf(inputs.Fields(3));
        if (!day.isValid())
            continue; // a day the view does not hold as a date counts for nothing
        if (kind == u"T") {
            // Stores are keyed by number, and each keeps the first name it is given.
            TStore& s = stores[Whole(inputs.Fields(1))];
            if (s.Name.isEmpty())
                s.Name = inputs.Fields(2).AsString();
            s.Takings[day] += Whole(inputs.Fields(4));
            days.insert(day);
        } else if (kind == u"R" || kind == u"A") {
            (kind == u"R" ? reversed : revoked)[day] += Whole(inputs.Fields(5));
            days.insert(day);
        } else {
            // An unknown kind stops the whole computation and shows this message.
            throw Exception(QStringLiteral("Данните за проверката съдържат неочакван ред \"%1\".").arg(kind));
        }
    }

    TComputedFindings result;
    const double level = sql.Params().Level;
    for (const auto& [storeN, s] : stores) {
        std::array<qint64, 10> counts{};
        qint64 n = 0, total = 0;
        // Every day adds to the period's total. Only days of 100 лв. or more are counted by digit.
        for (const auto& [day, cents] : s.Takings) {
            total += cents;
            if (cents < kMinTakingsCents)
                continue;
            // The last digit of the whole leva: 12345 stotinki is 123 лв., which gives digit 3.
            ++counts[size_t((cents / 100) % 10)];
            ++n;
        }
        // Each store gets a chart, even one with too few days for a finding. Its mark is the
        // expected count per digit, n/10.
        TCheckChart chart;
        chart.Title = s.Name + QStringLiteral(": последна цифра на дневния оборот");
        chart.Heading = QStringList{s.Name, QStringLiteral("Последна цифра на дневния оборот в левове")};
        chart.AxisTitle = QStringLiteral("Дни");
        TCheckChart::TSeries series{QStringLiteral("Дни с тази последна цифра (оборот от 100 лв. нагоре)"), {}};
        for (int d = 0; d < 10; ++d) {
            chart.Categories << QString::number(d);
            series.Values.push_back(double(counts[size_t(d)]));
        }
        chart.Series.push_back(std::move(series));
        chart.Marks.push_back({QStringLiteral("Очаквано"), double(n) / 10});
        result.Charts.push_back(std::move(chart));
        // Below kMinDays the chart is kept, but no test is run and no row is added.
        if (n < kMinDays)
            continue;
        const double expected = double(n) / 10;
        // This is chi-square against an even spread, with 9 degrees of freedom for 10 digits. For
        // example, with n = 100 the expected count is 10. Counts of 19 for digit 0 and 9 for each
        // other digit give 8.1 + 9 × 0.1 = 9.0.
        double chi = 0;
        for (qint64 c : counts)
            chi += (double(c) - expected) * (double(c) - expected) / expected;
        const double p = CheckStats::ChiSquareUpperP(chi, 9);
        // Written as a negation, so a p that is NaN also gives no row.
        if (!(p < level))
            continue;
        // max_element returns the first maximum, so of equal counts the lowest digit is reported.
        const int top = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
        const double zeroFive = 100.0 * double(counts[0] + counts[5]) / double(n);
        const double topShare = 100.0 * double(counts[size_t(top)]) / double(n);
        std::vector<QVariant> row(ldCount);
        row[ldStoreName] = s.Name;
        row[ldStoreN] = storeN;
        row[ldDays] = n;
        // The percentages and chi-square are rounded to 2 decimals for the grid. Amount is the
        // total in stotinki, including the days under 100 лв.
        row[ldZeroFive] = std::round(zeroFive * 100) / 100;
        row[ldTopDigit] = QString::number(top);
        row[ldTopShare] = std::round(topShare * 100) / 100;
        row[ldChiSquare] = std::round(chi * 100) / 100;
        row[ldPValue] = ProbabilityText(p);
        row[ldAmount] = total;
        row[ldFinding] = QStringLiteral("Дневният оборот завършва на %1 лв. в %2 % от %3 дни с оборот от 100 лв. нагоре, "
                                        "на 0 или 5 — в %4 % "
                                        "(очаквано по 10 % за цифра); хи-квадрат %5 при 9 степени на свобода, "
                                        "%6, под нивото %7")
                             .arg(top)
                             .arg(FigureWords(topShare, 1))
                             .arg(n)
                             .arg(FigureWords(zeroFive, 1), FigureWords(chi), PValueWords(p),
                                  TCheckParams::ScoreText(level).replace(u'.', u','));
        result.Rows.push_back(std::move(row));
    }

    // The takings of each store a day, and the reversals and revocations a day.
    TCheckChart takings;
    // Returns is copied from takings before any category or series is added, so it keeps the Lines
    // kind and the date categories.
    takings.Kind = TCheckChart::TKind::Lines;
    takings.DateCategories = true;
    takings.Title = QStringLiteral("Оборот по дни");
    takings.AxisTitle = QStringLiteral("лв.");
    TCheckChart returns = takings;
    returns.Title = QStringLiteral("Сторнирани и анулирани продажби по дни");
    returns.AxisTitle = QStringLiteral("Продажби");
    // The set is sorted, so the categories run in date order.
    for (const QDate& day : days) {
        takings.Categories << day.toString(Qt::ISODate);
        returns.Categories << day.toString(Qt::ISODate);
    }
    for (const auto& [storeN, s] : stores) {
        TCheckChart::TSeries line{QStringLiteral("№ %1").arg(storeN), {}, s.Name};
        for (const QDate& day : days) {
            const auto it = s.Takings.find(day);
            // A day with no takings for the store draws as 0, and stotinki become leva.
            line.Values.push_back(it == s.Takings.end() ? 0.0 : double(it->second) / 100);
        }
        takings.Series.push_back(std::move(line));
    }
    for (const auto& [name, perDay] : {std::pair{QStringLiteral("Сторнирани"), &reversed},
                                       std::pair{QStringLiteral("Анулирани"), &revoked}}) {
        TCheckChart::TSeries line{name, {}};
        for (const QDate& day : days) {
            const auto it = perDay->find(day);
            // These values are counts of sales, so they are not divided by 100.
            line.Values.push_back(it == perDay->end() ? 0.0 : double(it->second));
        }
        returns.Series.push_back(std::move(line));
    }
    // Inserting returns first and then takings at the front gives the order takings, returns, then
    // the per-store charts. With no days, stores is empty too, so there are no charts at all.
    if (!days.empty()) {
        result.Charts.insert(result.Charts.begin(), std::move(returns));
        result.Charts.insert(result.Charts.begin(), std::move(takings));
    }
    return result;
}

QString LastDigitSql(const TCheckSql& sql)
{
    // Until the findings are computed, Computed() is null, and the statement gives the columns
    // with no rows.
    return sql.LiteralRows(kLastDigitColumns, sql.Computed() ? sql.Computed()->Rows : std::vector<std::vector<QVariant>>{});
}

// No Pass is given, so the findings are complete once Compute returns.
constexpr TCheckComputation kLastDigitComputation{&LastDigitInputsSql, &LastDigitCompute};

const TCheckDef kDigitPatternChecks[] = {
    {"last-digit", TCheckGroup::Patterns, u"Измислен оборот",
     u"Обекти, чийто дневен оборот завършва на някоя цифра от целите левове много по-често от останалите "
     u"(хи-квадрат срещу равномерно разпределение).",
     rfPeriod | rfStore | rfFP, cpLevel,
     TReportDef{rkSalesSummary, u"check:last-digit", nullptr, kLastDigitColumns, int(std::size(kLastDigitColumns)),
                u" ORDER BY StoreName,StoreN"},
     1, ldAmount, TEvidenceKind::Store, u"StoreN", &LastDigitSql, &kLastDigitComputation},
};

} // namespace

std::span<const TCheckDef> DigitPatternChecks() { return kDigitPatternChecks; }
