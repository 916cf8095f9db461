// The samples of sales: the same seed takes the same sales on both engines and in the exporter,
// another seed others; the size and the filters are kept; SQL Anywhere gets each sale of a
// random sample by its position without a window function.
#include "CheckScratchFixture.h"
#include "ExporterRun.h"
#include "checks/CheckComputeUnit.h"
#include "checks/CheckPassUnit.h"
#include "checks/CheckQueryUnit.h"
#include "checks/CheckSqlUnit.h"
#include "common/CodePage1251.h"
#include "db/Exception.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const TCheckDef& Sample() { return Check("sample-random"); }

QStringList SampleKeys(TDbType type, quint32 seed, const TReportFilters& filters = {}, int size = 25)
{
    const auto db = TestManager(type);
    TCheckParams params;
    params.Seed = seed;
    params.SampleSize = size;
    return Keys(Sample(), Findings(*db, Sample(), filters, params));
}

} // namespace

TEST(SampleChecks, TheSameSeedTakesTheSameSalesEverywhere)
{
    const QStringList sqlite = SampleKeys(dbSqlite, kTestSeed);
    ASSERT_EQ(sqlite.size(), 25);
    EXPECT_EQ(SampleKeys(dbPostgres, kTestSeed), sqlite);
    EXPECT_NE(SampleKeys(dbSqlite, kTestSeed + 1), sqlite);
    // Positions ("position|UNP") rise and lie within the sales.
    const qint64 sales = TestManager(dbSqlite)->FastSql(QStringLiteral("select count(*) from SalesSummaryAudit")).toLongLong();
    QList<qint64> positions;
    for (const QString& key : sqlite)
        positions << key.section(u'|', 0, 0).toLongLong();
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end());
    EXPECT_GE(positions.front(), 1);
    EXPECT_LE(positions.back(), sales);
    EXPECT_EQ(SampleKeys(dbSqlite, kTestSeed, {}, 3).size(), 3);

    // A store and month: every sale taken is of them, the same on both engines.
    TReportFilters march;
    march.FromDate = DateToDays(QDate(2026, 3, 1));
    march.ToDate = DateToDays(QDate(2026, 3, 31));
    march.StoreN = 2;
    const QStringList filtered = SampleKeys(dbSqlite, kTestSeed, march, 10);
    EXPECT_EQ(filtered.size(), 10);
    EXPECT_EQ(SampleKeys(dbPostgres, kTestSeed, march, 10), filtered);
    const auto db = TestManager(dbSqlite);
    for (const QString& key : filtered)
        EXPECT_EQ(db->FastSql(QStringLiteral("select count(*) from SalesSummaryAudit where UNP = ? and StoreN = 2 and "
                                             "EndDocDate between '2026-03-01' and '2026-03-31'"),
                              {key.section(u'|', 1)})
                      .toInt(),
                  1)
            << key.toStdString();

    // The exporter takes the same sales with the same seed, and says the seed.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.csv"));
    const ExportRun run = RunExporter(Source(dbPostgres) + QStringList{"--check", "sample-random", "--seed",
                                                                       QString::number(kTestSeed), "--format", "csv",
                                                                       "--output", file, "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = FromWindows1251(csv.readAll()).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Начално число на случайния избор: %1").arg(kTestSeed)));
    QStringList exported;
    for (const QString& line : lines) {
        const QStringList cells = line.split(u'\t');
        if (cells.size() == Sample().Grid.ColumnCount && !cells[0].isEmpty() && cells[0].front().isDigit())
            exported << cells[0] + u'|' + cells[1];
    }
    exported.sort();
    EXPECT_EQ(exported, sqlite);
}

// Sales missing their time, device or UNP are counted after the others on every engine (the
// engines put NULLs first or last by their own rules): the same seed takes the same sales.
TEST(SampleChecks, MissingValuesDoNotMoveTheSalesApart)
{
    QList<QStringList> taken;
    for (TDbType type : {dbSqlite, dbPostgres}) {
        const auto db = TestManager(type, type == dbSqlite ? kScratchDsn : kScratchPgDsn);
        TScratchViews views(*db, {QStringLiteral("create table SalesSummaryAudit (UNP varchar(30), DocNomer integer, "
                                                 "StoreName varchar(30), FiscalDeviceN integer, UserN integer, "
                                                 "StoreN integer, EndDocDate date, EndDocTime varchar(8), "
                                                 "TotalSumWithVAT numeric(12,2))")});
        QStringList rows;
        for (int i = 1; i <= 40; ++i) {
            const QString time = i % 7 == 0 ? QStringLiteral("null") : QStringLiteral("'10:%1:00'").arg(i, 2, 10, QLatin1Char('0'));
            const QString device = i % 5 == 0 ? QStringLiteral("null") : QString::number(1 + i % 3);
            const QString unp = i % 9 == 0 ? QStringLiteral("null") : QStringLiteral("'U%1'").arg(i, 3, 10, QLatin1Char('0'));
            const QString day = type == dbPostgres ? QStringLiteral("date '2026-03-02'") : QStringLiteral("'2026-03-02'");
            rows << QStringLiteral("(%1, %2, 'Обект', %3, 1, 1, %4, %5, %6.50)").arg(unp).arg(i).arg(device, day, time).arg(i);
        }
        views.Sql(QStringLiteral("insert into SalesSummaryAudit values ") + rows.join(u','));
        TCheckParams params;
        params.Seed = kTestSeed;
        params.SampleSize = 15;
        QStringList keys;
        for (const TRow& row : Findings(*db, Sample(), {}, params))
            keys << row.value(QStringLiteral("Position")) + u'|' + row.value(QStringLiteral("DocNomer"));
        keys.sort();
        taken << keys;
    }
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].size(), 15);
    EXPECT_EQ(taken[0], taken[1]);
}

// Monetary-unit sampling: the same sales with the same seed on both engines; each sale holds
// one chosen unit or more (the units chosen add up to the size asked for, or one more where the
// interval leaves a piece at the end), and the cumulative amounts rise.
TEST(SampleChecks, MonetaryUnitsTakeTheSameSalesEverywhere)
{
    const TCheckDef& mus = Check("sample-mus");
    TCheckParams params;
    params.Seed = kTestSeed;
    params.SampleSize = 30;
    const auto sqliteDb = TestManager(dbSqlite), pgDb = TestManager(dbPostgres);
    const std::vector<TRow> sqlite = Findings(*sqliteDb, mus, {}, params);
    const std::vector<TRow> pg = Findings(*pgDb, mus, {}, params);
    EXPECT_EQ(Keys(mus, pg), Keys(mus, sqlite));
    ASSERT_GE(sqlite.size(), 20u);
    qint64 hits = 0;
    double cumulative = 0;
    for (const TRow& row : sqlite) {
        hits += row.value(QStringLiteral("Hits")).toLongLong();
        const double now = row.value(QStringLiteral("Cumulative")).toDouble();
        EXPECT_GT(now, cumulative);
        cumulative = now;
    }
    EXPECT_GE(hits, 30);
    EXPECT_LE(hits, 31);
    params.Seed = kTestSeed + 1;
    EXPECT_NE(Keys(mus, Findings(*sqliteDb, mus, {}, params)), Keys(mus, sqlite));
}

TEST(SampleChecks, SqlAnywhereTakesEachSaleByItsPosition)
{
    const TRepository repo(dbSybase);
    TCheckSql sql(repo, TReportFilters{}, TCheckParams{}, kCheckDay);
    TComputedFindings computed;
    computed.Rows = {{qint64(7)}, {qint64(1234)}};
    sql.SetComputed(&computed);
    const QString text = Sample().Build(sql);
    EXPECT_FALSE(text.contains(QStringLiteral(" OVER"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("TOP 1 START AT 7 7 AS Position"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("TOP 1 START AT 1234 1234 AS Position"))) << text.toStdString();
    sql.SetComputed(nullptr);
    EXPECT_TRUE(Sample().Build(sql).contains(QStringLiteral("WHERE 1 = 0")));
    // Monetary units come from a pass over the sales in their order, without a window
    // function; the findings' statement holds the sales the pass kept.
    TComputedFindings units;
    units.Figures = {15, 12000};
    const TCheckPass pass = PassOf(Check("sample-mus"), sql, units);
    EXPECT_FALSE(pass.Sql.contains(QStringLiteral(" OVER"), Qt::CaseInsensitive)) << pass.Sql.toStdString();
    EXPECT_TRUE(pass.Sql.contains(QStringLiteral(" ORDER BY "))) << pass.Sql.toStdString();
    units.Rows = {{qint64(3), QStringLiteral("ABCD1234-0001-0000003")}};
    sql.SetComputed(&units);
    EXPECT_TRUE(Check("sample-mus").Build(sql).contains(QStringLiteral("3 AS Position"))) << Check("sample-mus").Build(sql).toStdString();
}

namespace {

// The sales a monetary-unit sample takes, every column as text (numbers to the stotinka).
QStringList MusRows(TSqlDataManager& db, const TCheckParams& params, bool windowless)
{
    const TCheckDef& mus = Check("sample-mus");
    TRepository repo(db.DbModel().DbType());
    repo.SetWindowless(windowless);
    const TCheckSql sql(repo, {}, params, kCheckDay);
    const std::shared_ptr<const TComputedFindings> computed = ComputeFindings(mus, sql, db);
    TCheckQuery query(repo, kCheckDay);
    query.SetComputed(computed);
    TQuery q(&db.OpenConnection(), ckStatic);
    q.SetSQL(query.FindingsSql(mus, {}, params) + QStringLiteral(" ORDER BY Position"));
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList cells;
        for (int i = 0; i < q.FieldCount(); ++i) {
            // A number as the engine typed it ("55.2", "55.20", "55.2000") to the stotinka, a
            // day typed or as SQLite's text alike.
            const TField& f = q.Fields(i);
            bool number = false;
            const double value = f.AsString().toDouble(&number);
            const QDate day = QDate::fromString(f.AsString(), QStringLiteral("dd.MM.yyyy"));
            cells << (f.IsNull() ? QStringLiteral("<null>")
                      : number   ? QString::number(value, 'f', 2)
                      : day.isValid() ? day.toString(Qt::ISODate)
                                      : f.AsString());
        }
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

// Where the engine has no window functions (SQL Anywhere) a monetary-unit sample comes from a
// pass over the sales in their order: the same sales, positions, cumulative amounts and units
// as the statement with window functions, on both engines.
TEST(SampleChecks, APassOverTheSalesTakesWhatTheWindowStatementTakes)
{
    TCheckParams params;
    params.Seed = kTestSeed;
    params.SampleSize = 40;
    for (TDbType type : {dbSqlite, dbPostgres}) {
        const auto db = TestManager(type);
        const QStringList window = MusRows(*db, params, false);
        ASSERT_GE(window.size(), 30) << type;
        EXPECT_EQ(MusRows(*db, params, true).join(u'\n').toStdString(), window.join(u'\n').toStdString()) << type;
    }
}

// The pass runs on a worker: its findings come back through the event loop, and a cancel
// reaches the statement it waits for (a server busy for half a minute lets go at once).
TEST(SampleChecks, APassOnAWorkerEndsOrIsCancelledAtOnce)
{
    const auto db = TestManager(dbPostgres);
    TComputedFindings start;
    start.Note = QStringLiteral("начало");
    std::shared_ptr<const TComputedFindings> findings;
    QString failure;
    bool ended = false;
    TCheckPassRun run([&] { ended = run.TakeFindings(findings, failure); });
    auto sum = std::make_shared<qint64>(0);
    TCheckPass pass;
    pass.Sql = QStringLiteral("SELECT g FROM generate_series(1, 1000) g ORDER BY g");
    pass.Row = [sum](TQuery& row) { *sum += row.Fields(0).AsLargeInt(); };
    pass.End = [sum](TComputedFindings& f) { f.Figures = {*sum}; };
    run.Start(db->OpenConnection(), pass, start, {});
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 20000) // the completion comes through the event loop
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(findings) << failure.toStdString();
    EXPECT_EQ(findings->Figures, std::vector<qint64>{500500});
    EXPECT_EQ(findings->Note, QStringLiteral("начало"));

    pass.Sql = QStringLiteral("SELECT pg_sleep(30)");
    ended = false;
    run.Start(db->OpenConnection(), pass, start, {});
    QTest::qWait(300); // the statement is with the server
    ASSERT_TRUE(run.Executing());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(run.StopWithin(std::chrono::milliseconds(5000)));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(run.Executing());
    // The connection is free for the next statement.
    EXPECT_EQ(db->FastSql(QStringLiteral("select 7")).toInt(), 7);
}
