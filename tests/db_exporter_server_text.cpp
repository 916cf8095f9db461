// A whole report exported from PostgreSQL reads its dates, times and time stamps as the
// server's own text (cast to varchar in the statement): every cell the driver can carry is
// written as the typed reading writes it, in the CSV and the workbook, and the ones it
// cannot (BC, infinity, the year 10000) as the server holds them.
#include "TestSupport.h"
#include "support/CheckScratchFixture.h"
#include "support/ExporterRun.h"
#include "support/WorkbookReadBack.h"

#include "app/ExportRunUnit.h"
#include "common/CodePage1251.h"
#include "db/QueryUnit.h"
#include "reports/ReportListUnit.h"
#include "reports/ServerTextColumnsUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The sales summary's columns; its dates and times in every type a hostile view may give
// them: date, time and time stamp (read as text), a time stamp and a time with zone (not).
const char* const kSummaryView =
    "create view SalesSummaryAudit as select * from (values "
    "('U1', 1, 'Обект', date '2026-03-01', time '10:11:12', 1, 1, 1.00::numeric(12,2), 0.00::numeric(12,2), "
    "  0.20::numeric(12,2), 1.20::numeric(12,2), 'F1', timestamp '2026-03-01 10:11:12.5', "
    "  timestamptz '2026-03-01 10:11:12+02', time '00:00:00', timetz '10:00:00+02', 'Клиент'),"
    "('U2', 2, 'Обект', date 'infinity', time '24:00:00', 2, 2, 1, 0, 0, 1, null, timestamp '-infinity', "
    "  timestamptz 'infinity', time '23:59:59.999999', null, null),"
    "('U3', 3, null, date '0044-03-15 BC', time '10:11:12.000001', 3, 3, 1, 0, 0, 1, 'F3', "
    "  timestamp '0044-03-15 12:00:00 BC', timestamptz '-infinity', null, null, null),"
    "('U4', 4, 'Обект', date '10000-01-01', null, 4, 4, 1, 0, 0, 1, 'F4', timestamp '10000-01-01 10:00:00', "
    "  timestamptz '2026-03-02 00:00:00+00', time '12:00:00.5', null, null),"
    "('U5', 5, 'Обект', date '1900-02-28', time '12:00:00.5', 5, 5, 1, 0, 0, 1, 'F5', "
    "  timestamp '1899-12-31 00:00:00', timestamptz '2026-03-03 00:00:00+00', time '00:00:01', null, null),"
    "('U6', 6, 'Обект', date '1900-03-01', time '00:00:00', 6, 6, 1, 0, 0, 1, 'F6', "
    "  timestamp '2024-02-29 23:59:59.999999', timestamptz '2026-03-04 00:00:00+00', time '00:00:00', null, null),"
    "('U7', 7, 'Обект', date '0001-01-01', null, 7, 7, 1, 0, 0, 1, null, null, "
    "  timestamptz '2026-03-05 00:00:00+00', null, null, null),"
    "('U8', 8, 'Обект', null, null, 8, 8, 1, 0, 0, 1, null, timestamp '2026-03-01 00:00:00', "
    "  timestamptz '2026-03-06 00:00:00+00', time '10:00', null, null),"
    // Two rows alike in every column before the invoice's time stamp, BC: as text 45 BC
    // would come before 46 BC.
    "('U9', 9, 'Обект', date '2026-03-02', time '10:00:00', 9, 9, 1, 0, 0, 1, 'F9', "
    "  timestamp '0045-01-01 00:00:00 BC', timestamptz '2026-03-05 12:00:00+00', null, null, null),"
    "('U9', 9, 'Обект', date '2026-03-02', time '10:00:00', 9, 9, 1, 0, 0, 1, 'F9', "
    "  timestamp '0046-01-01 00:00:00 BC', timestamptz '2026-03-05 12:00:00+00', null, null, null)"
    ") as v(UNP, DocNomer, StoreName, StartDocDate, StartDocTime, PosId, UserKod, TotalSumNoVat, SumDiscounts, "
    "SumVAT, TotalSumWithVAT, InvoiceNumber, InvoiceDate, EndDocDate, EndDocTime, PartnerCode, PartnerName)";

// What the server holds in the cells the driver's structures cannot carry (it makes
// "0000-00-00" of infinity, "15.03.0044" of 44 BC, "1000-00-00" of the year 10000), by UNP:
// the start date (column 4) and the invoice's time stamp (column 13).
struct TTrueCell {
    const char* Unp;
    int Column;
    const char* Text;
};
constexpr TTrueCell kTrueCells[] = {
    {"U2", 3, "infinity"},      {"U2", 12, "-infinity"},
    {"U3", 3, "0044-03-15 BC"}, {"U3", 12, "0044-03-15 12:00:00 BC"},
    {"U4", 3, "10000-01-01"},   {"U4", 12, "10000-01-01 10:00:00"},
};
const char* TrueCell(const QString& unp, int column)
{
    for (const TTrueCell& c : kTrueCells)
        if (unp == QLatin1StringView(c.Unp) && column == c.Column)
            return c.Text;
    return nullptr;
}

} // namespace

TEST(ExporterServerText, PostgresDatesAreReadAsTheServersText)
{
    auto db = TestManager(dbPostgres, kScratchPgDsn);
    TScratchViews views(*db, {QString::fromUtf8(kSummaryView)});
    const TRepository repository(dbPostgres);
    const TReportFilters filters;

    // The plain dates, times and time stamps are read as text, the zoned ones as before;
    // the order stays the typed columns'.
    QString typedSql, countSql;
    repository.FillReportQuery(rkSalesSummary, typedSql, countSql, filters);
    LearnServerTextColumns(*db, repository, ReportDef(rkSalesSummary));
    QString textSql;
    repository.FillReportQuery(rkSalesSummary, textSql, countSql, filters);
    for (const char* column : {"StartDocDate", "StartDocTime", "InvoiceDate", "EndDocTime"})
        EXPECT_TRUE(textSql.contains(QStringLiteral("CAST(%1 AS varchar)").arg(QLatin1StringView(column)))) << column;
    EXPECT_EQ(textSql.count(QStringLiteral("AS varchar)")), 4) << textSql.toStdString();
    EXPECT_TRUE(textSql.endsWith(QStringLiteral(" ORDER BY EndDocDate,UNP"))) << textSql.toStdString();
    EXPECT_EQ(repository.ComputedTypes(ReportDef(rkSalesSummary)),
              (std::vector<TFieldType>{ftUnknown, ftUnknown, ftUnknown, ftDate, ftTime, ftUnknown, ftUnknown,
                                       ftUnknown, ftUnknown, ftUnknown, ftUnknown, ftUnknown, ftDateTime, ftUnknown,
                                       ftTime, ftUnknown, ftUnknown}));

    // Every other cell is written as the typed reading writes it.
    QTemporaryDir dir;
    const auto quiet = [](qint64, qint64, bool) {};
    for (const TExportKind kind : {ekTextFile, ekExcel}) {
        SCOPED_TRACE(kind == ekTextFile ? "CSV" : "workbook");
        const QString ext = kind == ekTextFile ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        const QString typedFile = dir.filePath(QStringLiteral("typed") + ext);
        const QString textFile = dir.filePath(QStringLiteral("text") + ext);
        TExportJob typedJob;
        typedJob.Title = ReportTitle(rkSalesSummary);
        typedJob.Sql = typedSql;
        typedJob.CountSql = countSql;
        EXPECT_EQ(ExportJobToFile(*db, typedJob, kind, typedFile, typedFile, quiet).Written, 10);
        EXPECT_EQ(ExportReportToFile(*db, repository, ReportListItem(rkSalesSummary), filters, kind, textFile, textFile,
                                     quiet)
                      .Written,
                  10);
        int trueCells = 0;
        if (kind == ekTextFile) {
            const QStringList text = FromWindows1251(ReadAll(textFile)).split(QStringLiteral("\r\n"));
            const QStringList typed = FromWindows1251(ReadAll(typedFile)).split(QStringLiteral("\r\n"));
            ASSERT_EQ(text.size(), typed.size());
            EXPECT_EQ(text.size(), 1 + 10 + 1); // names, rows, the empty rest after the last CR LF
            for (qsizetype r = 0; r < text.size(); ++r) {
                const QStringList cells = text[r].split(u'\t'), typedCells = typed[r].split(u'\t');
                ASSERT_EQ(cells.size(), typedCells.size()) << text[r].toStdString();
                for (int c = 0; c < int(cells.size()); ++c) {
                    const char* truth = TrueCell(cells[0], c);
                    EXPECT_EQ(cells[c], truth ? QString::fromUtf8(truth) : typedCells[c]) << "line " << r << ", column " << c;
                    trueCells += truth != nullptr;
                }
            }
        } else {
            const QJsonArray text = ReadWorkbook(textFile)[0].toObject()[QStringLiteral("rows")].toArray();
            const QJsonArray typed = ReadWorkbook(typedFile)[0].toObject()[QStringLiteral("rows")].toArray();
            ASSERT_EQ(text.size(), typed.size());
            EXPECT_GE(text.size(), 1 + 10);
            for (qsizetype r = 0; r < text.size(); ++r) {
                const QJsonArray cells = text[r].toArray(), typedCells = typed[r].toArray();
                ASSERT_EQ(cells.size(), typedCells.size());
                const QString unp = cells.isEmpty() ? QString() : cells[0].toObject()[QStringLiteral("value")].toString();
                for (int c = 0; c < int(cells.size()); ++c) {
                    QJsonObject expected = typedCells[c].toObject();
                    if (const char* truth = TrueCell(unp, c)) { // the text, shown as a date's cell is
                        expected[QStringLiteral("value")] = QString::fromUtf8(truth);
                        expected[QStringLiteral("type")] = QStringLiteral("s");
                        ++trueCells;
                    }
                    EXPECT_EQ(cells[c].toObject(), expected) << "row " << r << ", column " << c;
                }
            }
        }
        EXPECT_EQ(trueCells, int(std::size(kTrueCells)));
    }
}

// Pages of a report read as text are ordered by the typed values, read from either end: the
// same rows as from the start, one after another the whole result in its order (the year
// 10000 after 2026, as no text sorts it).
TEST(ExporterServerText, PagesReadAsTextKeepTheTypedOrder)
{
    auto db = TestManager(dbPostgres, kScratchPgDsn);
    TScratchViews views(*db, {QString::fromUtf8(kSummaryView)});
    const TRepository repository(dbPostgres);
    LearnServerTextColumns(*db, repository, ReportDef(rkSalesSummary));
    const auto rows = [&db](const QString& sql) {
        QStringList out;
        TQuery q(&db->OpenConnection(), ckStatic);
        q.SetSQL(sql);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << q.Fields(i).AsString();
            out << cells.join(u'|');
        }
        return out;
    };
    const struct {
        int column; // sorted by (-1: the report's own order)
        bool descending;
        const char* unps;
    } cases[] = {
        {3, false, "U3 U7 U5 U6 U1 U9 U9 U4 U2 U8"}, // StartDocDate: 44 BC ... 10000, infinity, NULL
        {3, true, "U8 U2 U4 U9 U9 U1 U6 U5 U7 U3"},
        {12, false, "U2 U9 U9 U3 U5 U6 U8 U1 U4 U7"}, // InvoiceDate: -infinity, 46 BC ... 10000, NULL
        {-1, false, "U3 U1 U4 U5 U6 U7 U9 U9 U8 U2"}, // EndDocDate (with zone), UNP: the pair on page 3
    };
    const auto unps = [](const QStringList& rows) {
        QStringList out;
        for (const QString& row : rows)
            out << row.section(u'|', 0, 0);
        return out.join(u' ').toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << c.column << (c.descending ? " desc" : ""));
        TReportFilters whole;
        whole.SortColumn = c.column;
        whole.SortDescending = c.descending;
        QString sql, count;
        repository.FillReportQuery(rkSalesSummary, sql, count, whole);
        EXPECT_EQ(unps(rows(sql)), c.unps);
        QStringList paged;
        int fromEnd = 0;
        for (int page = 0; page < 4; ++page) {
            TReportFilters f = whole;
            f.RecordsPerPage = 3;
            f.PageNumber = page;
            repository.FillReportQuery(rkSalesSummary, sql, count, f);
            EXPECT_EQ(sql.count(QStringLiteral("AS varchar)")), 4) << sql.toStdString();
            const QString planned = repository.TakePagePlan()(10);
            fromEnd += planned.contains(QStringLiteral("page_from_end"));
            const QStringList pageRows = rows(planned);
            EXPECT_EQ(pageRows, rows(sql)) << planned.toStdString();
            paged << pageRows;
        }
        EXPECT_EQ(unps(paged), c.unps);
        // The pair in the order of its time stamps: 46 BC first.
        EXPECT_LT(paged.indexOf(QRegularExpression(QStringLiteral("^U9\\|.*0046-01-01.*"))),
                  paged.indexOf(QRegularExpression(QStringLiteral("^U9\\|.*0045-01-01.*"))));
        EXPECT_EQ(fromEnd, 2); // the back half
    }
}
