// The samples of sales (see CheckSampleUnit.h).
#include "CheckSampleUnit.h"

#include "CheckComputeUnit.h"
#include "CheckSqlUnit.h"
#include "CheckStatisticsUnit.h"
#include "db/Exception.h"
#include "db/QueryUnit.h"

#include <QLocale>

#include <cmath>

namespace {

// The sales in the order a sample counts them: by the day and time they were closed, then the
// device, the document and the UNP (compared byte by byte on every engine), each missing value
// after the others (the engines put NULLs first or last by their own rules), so that a
// position is the same sale everywhere.
QString SaleOrder(const TCheckSql& sql)
{
    const QString unp = sql.Dialect() == dbPostgres ? QStringLiteral("UNP COLLATE \"C\"") : QStringLiteral("UNP");
    QStringList keys;
    for (const QString& key : {QStringLiteral("EndDocDate"), QStringLiteral("EndDocTime"),
                               QStringLiteral("FiscalDeviceN"), QStringLiteral("DocNomer"), unp})
        keys << QStringLiteral("CASE WHEN %1 IS NULL THEN 1 ELSE 0 END, %2").arg(key.section(u' ', 0, 0), key);
    return keys.join(QStringLiteral(", "));
}

// ---- sample-random ----------------------------------------------------------------------

QString RandomInputsSql(const TCheckSql& sql)
{
    return QStringLiteral("SELECT COUNT(*) AS Sales FROM SalesSummaryAudit") + sql.WhereFilters();
}

constexpr TReportColumn kSampleColumns[] = {
    {u"Position", u"Пореден номер в периода"},
    {u"UNP", u"УНП", TColumnRole::Text},
    {u"DocNomer", u"Номер документ"},
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"FiscalDeviceN", u"Номер на ФУ"},
    {u"UserN", u"Код на оператор"},
    {u"EndDocDate", u"Дата приключване", TColumnRole::Date},
    {u"EndDocTime", u"Време на приключване", TColumnRole::Time},
    {u"TotalSumWithVAT", u"Сума с ДДС – в лв.", TColumnRole::Amount},
};
constexpr int kSampleAmountColumn = 8;

const QString kSaleColumns = QStringLiteral("UNP, DocNomer, StoreName, FiscalDeviceN, UserN, EndDocDate, EndDocTime, "
                                            "TotalSumWithVAT");

TComputedFindings RandomCompute(const TCheckSql& sql, TQuery& inputs)
{
    const qint64 sales = inputs.Eof() ? 0 : qint64(std::llround(inputs.Fields(0).AsString().toDouble()));
    const quint32 seed = sql.Params().Seed;
    if (seed == 0)
        throw Exception(QStringLiteral("Извадката няма начално число на случайния избор."));
    CheckStats::TSeededRandom random(seed);
    TComputedFindings result;
    const std::vector<qint64> positions = random.Choose(sql.Params().SampleSize, sales);
    result.Note = QStringLiteral("Случайна извадка: %1 от %2 продажби, начално число %3")
                      .arg(positions.size())
                      .arg(QLocale(QLocale::Bulgarian).toString(sales))
                      .arg(seed);
    for (qint64 p : positions)
        result.Rows.push_back({p});
    return result;
}

QString RandomSql(const TCheckSql& sql)
{
    const TComputedFindings* computed = sql.Computed();
    if (!computed || computed->Rows.empty())
        return sql.LiteralRows(kSampleColumns, {});
    QStringList positions;
    for (const auto& row : computed->Rows)
        positions << QString::number(row.front().toLongLong());
    if (sql.WindowFunctions())
        return QStringLiteral("SELECT rn AS Position, %1 FROM (SELECT %1, ROW_NUMBER() OVER (ORDER BY %2) AS rn "
                              "FROM SalesSummaryAudit%3) t WHERE rn IN (%4)")
            .arg(kSaleColumns, SaleOrder(sql), sql.WhereFilters(), positions.join(QStringLiteral(", ")));
    // SQL Anywhere: each position's sale on its own, by TOP and START AT.
    QStringList each;
    for (const QString& p : positions)
        each << QStringLiteral("SELECT * FROM (SELECT TOP 1 START AT %1 %1 AS Position, %2 FROM SalesSummaryAudit%3 "
                               "ORDER BY %4) p%1")
                    .arg(p, kSaleColumns, sql.WhereFilters(), SaleOrder(sql));
    return each.join(QStringLiteral(" UNION ALL "));
}

constexpr TCheckComputation kRandomComputation{&RandomInputsSql, &RandomCompute};

// ---- sample-mus -------------------------------------------------------------------------

// The population of a monetary-unit sample: the sales of a positive amount, in stotinki.
QString MusCents(const TCheckSql& sql)
{
    const QString cents = sql.Cents(QStringLiteral("TotalSumWithVAT"));
    return sql.Dialect() == dbSqlite ? cents : QStringLiteral("CAST(%1 AS BIGINT)").arg(cents);
}

QString MusInputsSql(const TCheckSql& sql)
{
    return QStringLiteral("SELECT COUNT(*) AS Sales, SUM(c) AS Cents FROM (SELECT %1 AS c FROM SalesSummaryAudit%2) s "
                          "WHERE c > 0")
        .arg(MusCents(sql), sql.WhereFilters());
}

constexpr TReportColumn kMusColumns[] = {
    {u"Position", u"Пореден номер в периода"},
    {u"UNP", u"УНП", TColumnRole::Text},
    {u"DocNomer", u"Номер документ"},
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"FiscalDeviceN", u"Номер на ФУ"},
    {u"UserN", u"Код на оператор"},
    {u"EndDocDate", u"Дата приключване", TColumnRole::Date},
    {u"EndDocTime", u"Време на приключване", TColumnRole::Time},
    {u"TotalSumWithVAT", u"Сума с ДДС – в лв.", TColumnRole::Amount},
    {u"Cumulative", u"Натрупана сума – в лв."},
    {u"Hits", u"Избрани парични единици"},
};
constexpr int kMusAmountColumn = 8;

TComputedFindings MusCompute(const TCheckSql& sql, TQuery& inputs)
{
    const qint64 total = inputs.Eof() ? 0 : qint64(std::llround(inputs.Fields(1).AsString().toDouble()));
    const quint32 seed = sql.Params().Seed;
    if (seed == 0)
        throw Exception(QStringLiteral("Извадката няма начално число на случайния избор."));
    TComputedFindings result;
    if (total <= 0)
        return result;
    // The interval in stotinki, the first unit chosen from 1 to the interval at random.
    const qint64 interval = std::max<qint64>(1, total / sql.Params().SampleSize);
    CheckStats::TSeededRandom random(seed);
    const qint64 start = 1 + qint64(random.Below(std::uint64_t(interval)));
    result.Figures = {start, interval};
    result.Note = QStringLiteral("Извадка по парична единица: интервал %1 лв., начало %2 лв., начално число %3")
                      .arg(QString::number(double(interval) / 100, 'f', 2), QString::number(double(start) / 100, 'f', 2))
                      .arg(seed);
    return result;
}

// Without window functions the sales chosen come from a pass over the sales in their order
// (MusPass), as rows of their own.
QString MusSql(const TCheckSql& sql)
{
    const TComputedFindings* computed = sql.Computed();
    if (!computed || computed->Figures.size() != 2 || !sql.WindowFunctions())
        return sql.LiteralRows(kMusColumns, computed ? computed->Rows : std::vector<std::vector<QVariant>>{});
    const QString start = QString::number(computed->Figures[0]), interval = QString::number(computed->Figures[1]);
    // Units chosen up to an amount x (x ≥ 0): the whole part of (x − start + interval) / interval.
    const auto units = [&](const QString& x) {
        const QString upTo = QStringLiteral("%1 - %2 + %3").arg(x, start, interval);
        return sql.Dialect() == dbPostgres ? QStringLiteral("div(%1, %2)").arg(upTo, interval)
                                           : QStringLiteral("((%1) / %2)").arg(upTo, interval);
    };
    return QStringLiteral("SELECT Position, %1, %2 AS Cumulative, %3 - %4 AS Hits FROM (SELECT ROW_NUMBER() OVER (ORDER "
                          "BY %5) AS Position, %1, c, SUM(c) OVER (ORDER BY %5 ROWS UNBOUNDED PRECEDING) AS cum FROM "
                          "(SELECT %1, %6 AS c FROM SalesSummaryAudit%7) s WHERE c > 0) t WHERE %3 > %4")
        .arg(kSaleColumns, sql.Lev(QStringLiteral("cum")), units(QStringLiteral("cum")), units(QStringLiteral("cum - c")),
             SaleOrder(sql), MusCents(sql), sql.WhereFilters());
}

// The pass of an engine without window functions: the sales of a positive amount in their
// order, the amounts added up in the program, each sale that holds a chosen unit kept.
TCheckPass MusPass(const TCheckSql& sql, const TComputedFindings& computed)
{
    if (sql.WindowFunctions())
        return {};
    struct TState {
        qint64 Start = 0, Interval = 1;
        qint64 Position = 0, Cumulative = 0;
        std::vector<std::vector<QVariant>> Rows;
    };
    TCheckPass pass;
    pass.Sql = QStringLiteral("SELECT %1, c FROM (SELECT %1, %2 AS c FROM SalesSummaryAudit%3) s WHERE c > 0 ORDER BY %4")
                   .arg(kSaleColumns, MusCents(sql), sql.WhereFilters(), SaleOrder(sql));
    if (computed.Figures.size() != 2) { // no amount to sample (or none computed yet): nothing taken
        pass.Row = [](TQuery&) {};
        pass.End = [](TComputedFindings&) {};
        return pass;
    }
    auto state = std::make_shared<TState>();
    state->Start = computed.Figures[0];
    state->Interval = computed.Figures[1];
    pass.Row = [state](TQuery& row) {
        TState& s = *state;
        const qint64 cents = row.Fields(8).AsLargeInt();
        ++s.Position;
        // Units chosen up to an amount x (x ≥ 0): the whole part of (x − start + interval) / interval.
        const auto units = [&s](qint64 x) { return (x - s.Start + s.Interval) / s.Interval; };
        const qint64 before = units(s.Cumulative);
        s.Cumulative += cents;
        const qint64 hits = units(s.Cumulative) - before;
        if (hits <= 0)
            return;
        std::vector<QVariant> finding{s.Position};
        for (int i = 0; i < 7; ++i)
            finding.push_back(row.Fields(i).Value());
        finding.push_back(cents);
        finding.push_back(double(s.Cumulative) / 100);
        finding.push_back(hits);
        s.Rows.push_back(std::move(finding));
    };
    pass.End = [state](TComputedFindings& findings) { findings.Rows = std::move(state->Rows); };
    return pass;
}

constexpr TCheckComputation kMusComputation{&MusInputsSql, &MusCompute, &MusPass};

const TCheckDef kSampleChecks[] = {
    {"sample-random", TCheckGroup::Sample, u"Случайна извадка от продажби",
     u"Продажби, избрани случайно за проверка на хартия: всяка с еднакъв шанс, с начално число, по което изборът "
     u"се повтаря.",
     rfPeriod | rfStore | rfFP | rfUser, cpSampleSize | cpSeed,
     TReportDef{rkSalesSummary, u"check:sample-random", nullptr, kSampleColumns, int(std::size(kSampleColumns)),
                u" ORDER BY Position"},
     2, kSampleAmountColumn, TEvidenceKind::Sales, u"UNP", &RandomSql, &kRandomComputation},
    {"sample-mus", TCheckGroup::Sample, u"Извадка по парична единица",
     u"Продажби, избрани през равен интервал от натрупаните суми със случайно начало: по-големите продажби с "
     u"по-голям шанс, с начално число, по което изборът се повтаря.",
     rfPeriod | rfStore | rfFP | rfUser, cpSampleSize | cpSeed,
     TReportDef{rkSalesSummary, u"check:sample-mus", nullptr, kMusColumns, int(std::size(kMusColumns)),
                u" ORDER BY Position"},
     2, kMusAmountColumn, TEvidenceKind::Sales, u"UNP", &MusSql, &kMusComputation},
};

} // namespace

std::span<const TCheckDef> SampleChecks() { return kSampleChecks; }
