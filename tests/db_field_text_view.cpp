// TField::TextView, which the CSV export reads every cell through, gives exactly AsString()
// on both engines for every kind of cell: text as the drivers hand it (UTF-16, UTF-8 with a
// BOM, malformed bytes, characters beyond the BMP, longer than its slot), decimals padded to
// their scale or not numbers at all, integers, reals and booleans in any text SQLite may hold
// for them, dates and times in any text an engine may hold or write for them, and NULLs; one
// scratch string serves every cell, as in the export. The bytes the spreadsheet export reads
// text and plain dates and times from are what AsString() and Value() read.
#include "TestSupport.h"
#include "db/QueryUnit.h"
#include "db/SqlDataManagerUnit.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

void ExpectTextViewIsAsString(TSqlDataManager& mgr, const QString& sql, int expectedRows)
{
    for (const TCursorKind kind : {ckForwardOnly, ckStatic}) {
        SCOPED_TRACE(kind == ckForwardOnly ? "forward-only" : "static");
        TQuery q(&mgr.OpenConnection(), kind);
        q.SetSQL(sql);
        q.Open();
        QString scratch;
        int rows = 0;
        for (q.First(); !q.Eof(); q.Next(), ++rows) {
            for (int i = 0; i < q.FieldCount(); ++i) {
                const TField& f = q.Fields(i);
                SCOPED_TRACE(QStringLiteral("row %1, %2").arg(rows + 1).arg(f.FieldName()).toStdString());
                EXPECT_EQ(f.TextView(scratch).toString(), f.AsString());
                // What the spreadsheet export reads from the bytes: what it reads otherwise.
                if (std::string_view bytes; f.TextBytes(bytes))
                    EXPECT_EQ(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), f.AsString());
                if (TPlainTemporal t; f.PlainTemporal(t) && !t.Fraction) {
                    const QTime time(t.Hour, t.Minute, t.Second);
                    const QDate date(t.Year, t.Month, t.Day);
                    const QVariant typed = f.DataType() == ftTime   ? QVariant(time)
                                           : f.DataType() == ftDate ? QVariant(date)
                                                                    : QVariant(QDateTime(date, time, Qt::UTC));
                    EXPECT_EQ(f.Value(), typed);
                }
            }
        }
        EXPECT_EQ(rows, expectedRows);
    }
}

} // namespace

TEST(FieldTextView, SqliteCellsReadAsAsStringReadsThem)
{
    auto mgr = TestManager(dbSqlite, kScratchDsn);
    for (const char* sql : {
             "drop table if exists t_view",
             "create table t_view (id integer, name varchar(8), amount numeric(12,2), qty numeric(12,3), "
             "price real, d date, ts timestamp, note text)",
             "insert into t_view values (1, 'Хляб', 12.5, 1, 0.1, '2026-03-01', '2026-03-01 10:11:12', 'ok')",
             "insert into t_view values (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
             "insert into t_view values (3, 'far longer than eight characters, Кирилица too', -0.5, '1e5', 1e300, "
             "'not a date', '2026-02-30 00:00:00', 'tab\there')",
             "insert into t_view values (4, cast(x'efbbbf41' as text), 'NaN', 'abc', -2.5, '2026-12-31', "
             "'2026-12-31 23:59:59.125', cast(x'ff41c328e282' as text))",
             "insert into t_view values (9223372036854775807, cast(x'f09f98802078' as text), 99999999999.99, '', 3, '', "
             "'', '')",
         })
        mgr->FastSql(QString::fromUtf8(sql));
    ExpectTextViewIsAsString(*mgr, QStringLiteral("select * from t_view order by id"), 5);

    // Dates and times as SQLite keeps them: any text in a date, time or time stamp column.
    mgr->FastSql(QStringLiteral("drop table if exists t_view_time"));
    mgr->FastSql(QStringLiteral("create table t_view_time (id integer, d date, ts timestamp, tm time)"));
    const char* rows[][3] = {
        {"2026-03-01", "2026-03-01 00:00:00", "00:00:00"},
        {"2026-03-01 10:11:12", "2026-03-01T10:11:12", "10:11:12.5"},
        {"2024-02-29", "2026-03-01 00:00:00.000", "23:59:59.000001"},
        {"2023-02-29", "2026-03-01 10:11:12+02", "24:00:00"},
        {"0000-01-01", "2026-03-01 24:00:00", "10:11"},
        {"2026-3-01", "2026-03-01 10:11:12.", "10:11:12 "},
        {"9999-12-31", "2026-03-01 10:60:00", "2026-03-01 10:11:12"},
        {"٢٠٢٦-03-01", "2026-03-01 10:11:12.5x", "1a:11:12"},
    };
    int id = 0;
    for (const auto& row : rows)
        mgr->FastSql(QStringLiteral("insert into t_view_time values (%1, '%2', '%3', '%4')")
                         .arg(++id)
                         .arg(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2])));
    ExpectTextViewIsAsString(*mgr, QStringLiteral("select * from t_view_time order by id"), id);

    // Numbers as SQLite keeps them: any value in an integer, real or boolean column.
    mgr->FastSql(QStringLiteral("drop table if exists t_view_number"));
    mgr->FastSql(QStringLiteral("create table t_view_number (id integer, n integer, r real, f float, b boolean)"));
    const char* numbers[][4] = {
        {"0", "0", "0.1", "0"},
        {"-0", "-0.0", "1e15", "1"},
        {"'+5'", "1e-7", "123456789012.34", "2"},
        {"12.7", "-2.5", "1e300", "'x'"},
        {"'0x1F'", "'1,5'", "'inf'", "'1'"},
        {"' 5'", "'NaN'", "99999999999.99", "-1"},
        {"-9223372036854775808", "3.000000000000001", "0.30000000000000004", "null"},
        {"'12abc'", "''", "'1e5'", "'true'"},
        {"42", "0.123456789012345", "1234567.12345678", "1"},
    };
    id = 0;
    for (const auto& row : numbers)
        mgr->FastSql(QStringLiteral("insert into t_view_number values (%1, %2, %3, %4, %5)")
                         .arg(++id)
                         .arg(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2]),
                              QString::fromUtf8(row[3])));
    ExpectTextViewIsAsString(*mgr, QStringLiteral("select * from t_view_number order by id"), id);
}

TEST(FieldTextView, PostgresCellsReadAsAsStringReadsThem)
{
    auto mgr = TestManager(dbPostgres);
    ExpectTextViewIsAsString(
        *mgr,
        QStringLiteral(
            "select * from (values "
            "(1, 'Хляб'::varchar(8), 12.5::numeric(12,2), 1::numeric(12,3), 0.1::float8, 9000000000::bigint, "
            "date '2026-03-01', 'ok'::text, 1.25::numeric(30,10), 'NaN'::numeric),"
            "(2, null, null, null, null, null, null, null, null, null),"
            "(3, 'far longer than eight, Кирилица', -0.5, 100000, 1e300, -9223372036854775808, "
            "date '2026-12-31', repeat('дълъг текст ', 400), 12345678901234567890.5, 1e-20),"
            "(4, '😀 x', 99999999999.99, 0, -2.5, 0, date '0001-01-01', e'tab\\tand\\nline', 0, -1)"
            ") as v(id, name, amount, qty, price, big, d, note, wide, loose) order by id"),
        4);
    ExpectTextViewIsAsString(
        *mgr,
        QStringLiteral(
            "select * from (values "
            "(1, date '2026-03-01', timestamp '2026-03-01 00:00:00', time '00:00:00', timestamptz '2026-03-01 10:11:12+02'),"
            "(2, date '2024-02-29', timestamp '2026-03-01 10:11:12.5', time '10:11:12.000001', null),"
            "(3, date 'infinity', timestamp '-infinity', time '24:00:00', timestamptz 'infinity'),"
            "(4, date '0044-03-15 BC', timestamp '0044-03-15 12:00:00 BC', time '23:59:59.999999', null),"
            "(5, date '10000-01-01', timestamp '10000-01-01 10:00:00', null, null)"
            ") as v(id, d, ts, tm, tz) order by id"),
        5);
}
