// Pages read from either end on SQLite and PostgreSQL: every page of a small result full of
// ties (equal days, equal codes, NULLs, whole rows alike) holds the rows of the same page read
// with OFFSET, in the same order, and the pages one after another are the whole result in its
// total order; the last pages of the demo's sales detail alike. SQLite reads its own order
// (an index walk) with OFFSET only, a chosen column's from either end.
#include "TestSupport.h"
#include "db/QueryUnit.h"
#include "reports/RepositoryUnit.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

const TReportColumn kColumns[] = {
    {u"Day", u"Ден", TColumnRole::Date}, {u"Code", u"Код"}, {u"Name", u"Име"}, {u"Amount", u"Сума", TColumnRole::Amount}};
const TReportDef kPageCases{rkItems, u"PageCases", u"PageCases", kColumns, 4, u" ORDER BY Day,Code"};

QStringList Rows(TSqlDataManager& db, const QString& sql)
{
    TQuery q(&db.Connection(), ckForwardOnly);
    q.SetSQL(sql);
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList cells;
        for (int i = 0; i < q.FieldCount(); ++i)
            cells << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : q.Fields(i).AsString());
        rows << cells.join(u'|');
    }
    return rows;
}

// A page's statements: as LIMIT/OFFSET from the start, and as the window runs it once the
// count is known.
struct TPageStatements {
    QString FromStart, Planned;
};
TPageStatements PageOf(const TRepository& repository, const TReportDef& def, const QString& source,
                       TReportFilters filters, qint64 total)
{
    QString sql, count;
    repository.FillQueryFrom(def, source, QString(), sql, count, filters);
    const auto plan = repository.TakePagePlan();
    return {sql, plan ? plan(total) : sql};
}

} // namespace

TEST(ReportPages, EveryPageFromEitherEndHoldsTheSameRows)
{
    for (const auto& [type, dsn] : {std::pair{dbSqlite, kScratchDsn}, std::pair{dbPostgres, kScratchPgDsn}}) {
        SCOPED_TRACE(dsn.toStdString());
        auto db = TestManager(type, dsn);
        db->FastSql(QStringLiteral("drop table if exists PageCases"));
        db->FastSql(QStringLiteral("create table PageCases (Day date, Code integer, Name varchar(20), Amount numeric(8,2))"));
        // 95 rows over 3 days and 4 codes: ties in the report's own order everywhere, some
        // names and amounts NULL, and rows alike in every column.
        for (int i = 0; i < 95; ++i)
            db->FastSql(QStringLiteral("insert into PageCases values ('2026-03-0%1', %2, %3, %4)")
                            .arg(1 + i % 3)
                            .arg(i % 4)
                            .arg(i % 7 == 0 ? QStringLiteral("null") : QStringLiteral("'n%1'").arg(i % 5))
                            .arg(i % 11 == 0 ? QStringLiteral("null") : QString::number((i % 6) * 1.25)));
        const TRepository repository(type);
        const qint64 total = 95;
        QStringList all;
        int fromEnd = 0;
        for (const int descending : {0, 1}) {
            for (const int sortColumn : {-1, 2}) { // the own order; a click on "Име"
                all.clear();
                for (int page = 0; page < 10; ++page) {
                    SCOPED_TRACE(::testing::Message() << "column " << sortColumn << (descending ? " desc" : "") << ", page " << page);
                    TReportFilters f;
                    f.RecordsPerPage = 10;
                    f.PageNumber = page;
                    f.SortColumn = sortColumn;
                    f.SortDescending = descending != 0;
                    const TPageStatements s = PageOf(repository, kPageCases, QStringLiteral("PageCases"), f, total);
                    fromEnd += s.Planned.contains(QStringLiteral("page_from_end"));
                    const QStringList rows = Rows(*db, s.Planned);
                    EXPECT_EQ(rows, Rows(*db, s.FromStart));
                    EXPECT_EQ(rows.size(), page < 9 ? 10 : 5);
                    all << rows;
                }
                // One after another: the whole result in its total order, no row twice or left out.
                TReportFilters whole;
                whole.RecordsPerPage = 1000;
                whole.SortColumn = sortColumn;
                whole.SortDescending = descending != 0;
                EXPECT_EQ(all, Rows(*db, PageOf(repository, kPageCases, QStringLiteral("PageCases"), whole, total).FromStart));
            }
        }
        // Pages 5 to 9 of each order came from the end (on SQLite of each chosen order only).
        EXPECT_EQ(fromEnd, (type == dbSqlite ? 2 : 4) * 5);
    }
}

TEST(ReportPages, TheLastPagesOfTheSalesDetail)
{
    for (const auto& [type, dsn] : {std::pair{dbSqlite, kSqliteDsn}, std::pair{dbPostgres, kPostgresDsn}}) {
        SCOPED_TRACE(dsn.toStdString());
        auto db = TestManager(type, dsn);
        const TRepository repository(type);
        const TReportDef& def = ReportDef(rkSalesDetail);
        const qint64 total = db->FastSql(QStringLiteral("select count(*) from SalesDetailsAudit")).toLongLong();
        ASSERT_GT(total, 2000);
        const qint64 pages = (total + 99) / 100;
        for (qint64 page = pages - 3; page < pages; ++page) {
            SCOPED_TRACE(page);
            TReportFilters f;
            f.RecordsPerPage = 100;
            f.PageNumber = int(page);
            if (type == dbSqlite)
                f.SortColumn = 1; // a chosen order: SQLite reads its own with OFFSET
            const TPageStatements s = PageOf(repository, def, QString::fromUtf16(def.View), f, total);
            ASSERT_TRUE(s.Planned.contains(QStringLiteral("page_from_end")));
            const QStringList rows = Rows(*db, s.Planned);
            EXPECT_EQ(rows, Rows(*db, s.FromStart));
            EXPECT_EQ(rows.size(), page + 1 < pages ? 100 : total - page * 100);
        }
    }
}
