// The sums, reversals and people checks beyond the demo's planted findings: the tolerance,
// the log's activity types that mean a reversal, the filters, and values a hostile database
// stores where a number or a single record is expected.
#include "CheckScratchFixture.h"
#include "checks/CheckCatalogueUnit.h"
#include "checks/CheckQueryUnit.h"
#include "db/QueryUnit.h"
#include "reports/RepositoryUnit.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QStringList ExpectedKeys(const char* key)
{
    QStringList keys;
    for (const QJsonValue& v : ExpectedNumbers().value(QStringLiteral("checks")).toObject().value(QLatin1StringView(key)).toArray())
        keys << v.toString();
    keys.sort();
    return keys;
}

class ChecksOnDemo : public ::testing::TestWithParam<TDbType> {};

// The planted sales differ from their lines by 0.50, 2.00 and 0.01: the default tolerance
// (0.01) keeps the 0.01 out, none keeps it in, 1.00 also leaves the 0.50 out.
TEST_P(ChecksOnDemo, ToleranceDecidesWhichLineSumsDiffer)
{
    // Each case runs on the demo database of the engine the suite is instantiated with, so every
    // expectation below must hold on SQLite and on PostgreSQL alike.
    const auto db = TestManager(GetParam());
    const TCheckDef& def = Check("sale-lines");
    // Runs the line-sums check with only the tolerance changed (in stotinki), with no filters and
    // every other parameter at its default.
    const auto at = [&](qint64 cents) {
        TCheckParams params;
        params.ToleranceCents = cents;
        return Findings(*db, def, {}, params);
    };
    // The Difference column comes back as text in leva; it is turned into whole stotinki with
    // rounding, so "0.50" gives 50 and "0.01" gives 1 even where the double product lands just
    // under.
    const auto difference = [](const TRow& row) { return qRound64(row.value(QStringLiteral("Difference")).toDouble() * 100); };

    // A tolerance of 1 stotinka is the default, so these findings must be exactly the ones
    // recorded for the check.
    const std::vector<TRow> byDefault = at(1);
    ASSERT_EQ(Keys(def, byDefault), ExpectedKeys("sale-lines"));
    QStringList withinLev;
    // Every default finding must differ by more than the tolerance; those within 100 stotinki (the
    // 0.50 sale, for example) are the ones a 1.00 tolerance should drop.
    for (const TRow& row : byDefault) {
        EXPECT_GT(difference(row), 1) << KeyOf(def, row).toStdString();
        if (difference(row) <= 100)
            withinLev << KeyOf(def, row);
    }
    // Guards the last step: if no finding lay within a lev, comparing at 100 would prove nothing.
    EXPECT_FALSE(withinLev.isEmpty());

    // With no tolerance, each finding kept by default must stay, and exactly one more appears: the
    // sale whose difference is 1 stotinka.
    const std::vector<TRow> exact = at(0);
    QStringList added;
    for (const TRow& row : exact)
        if (!Keys(def, byDefault).contains(KeyOf(def, row))) {
            added << KeyOf(def, row);
            EXPECT_EQ(difference(row), 1);
        }
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(exact.size(), byDefault.size() + 1);

    // Keys come sorted and removeAll keeps the order, so the expected list for a 1.00 tolerance is
    // the default findings minus those within a lev, ready to compare.
    QStringList beyondLev = Keys(def, byDefault);
    for (const QString& key : withinLev)
        beyondLev.removeAll(key);
    EXPECT_EQ(Keys(def, at(100)), beyondLev);
}

TEST_P(ChecksOnDemo, ActivityTypesNameTheReversalsInTheLog)
{
    const auto db = TestManager(GetParam());
    const TCheckDef& def = Check("rev-other-operator");
    // With an empty list no log entry counts as a reversal, so the check must find nothing at all.
    TCheckParams none;
    none.ReversalActivities.clear();
    EXPECT_TRUE(Findings(*db, def, {}, none).empty());

    // The first two texts carry quotes, a backslash and a comment mark; they must be matched as
    // plain values, neither breaking the statement nor widening it, so only the real activity type
    // finds anything.
    TCheckParams hostile;
    hostile.ReversalActivities = {QStringLiteral("x') OR ('1'='1"), QStringLiteral("Сторно \\' \"; --"),
                                  QStringLiteral("Сторниране на продажба")};
    EXPECT_EQ(Keys(def, Findings(*db, def, {}, hostile)), ExpectedKeys("rev-other-operator"));
    // Dropping the real type leaves the two odd texts, which no log entry holds, so the findings
    // must be empty.
    hostile.ReversalActivities.removeLast();
    EXPECT_TRUE(Findings(*db, def, {}, hostile).empty());
}

// A filter keeps exactly the unfiltered findings of its store (by their fiscal devices) and
// period (by the finding's date column).
TEST_P(ChecksOnDemo, FiltersKeepTheFindingsOfTheirStoreAndPeriod)
{
    const auto db = TestManager(GetParam());
    // The test's own notion of a store: a finding belongs to store 1 when its fiscal device is one
    // seen in that store's sales.
    QSet<QString> storeDevices;
    {
        TQuery q(&db->OpenConnection(), ckStatic);
        q.SetSQL(QStringLiteral("SELECT DISTINCT FiscalDeviceN FROM SalesSummaryAudit WHERE StoreN = 1"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            storeDevices << q.Fields(0).AsString();
    }
    ASSERT_FALSE(storeDevices.isEmpty());
    // The period covers all of 2026; the case list tries store alone, period alone and both
    // together.
    const QDate from(2026, 1, 1), to(2026, 12, 31);
    struct TCase {
        const char* Name;
        bool Store, Period;
    };
    int kept = 0, dropped = 0;
    for (const TCase& c : {TCase{"store", true, false}, TCase{"period", false, true}, TCase{"both", true, true}}) {
        TReportFilters filters;
        if (c.Store)
            filters.StoreN = 1;
        if (c.Period) {
            filters.FromDate = DateToDays(from);
            filters.ToDate = DateToDays(to);
        }
        for (const TCheckDef& def : CheckList()) {
            if (def.Group != TCheckGroup::Sums && def.Group != TCheckGroup::Reversals && def.Group != TCheckGroup::People)
                continue;
            // A check that offers no store or no period filter is skipped for the cases that use
            // it.
            if ((c.Store && !(def.Filters & rfStore)) || (c.Period && !(def.Filters & rfPeriod)))
                continue;
            // Without a FiscalDeviceN column a row cannot be tied to a store by the rule above.
            const bool hasDevice = std::any_of(def.Grid.Columns, def.Grid.Columns + def.Grid.ColumnCount,
                                               [](const TReportColumn& col) { return QStringView(col.Column) == u"FiscalDeviceN"; });
            // Such a check still runs with the store filter, so a failing statement would show,
            // but its rows are not compared.
            if (c.Store && !hasDevice) {
                Findings(*db, def, filters); // op-inactive: its rows name no device; it still runs
                continue;
            }
            SCOPED_TRACE(std::string(c.Name) + " " + def.Key);
            // Most checks date a finding by EndDocDate; these two keys use their own date column.
            const QString dateColumn = QString::fromLatin1(def.Key) == u"op-inactive"          ? QStringLiteral("WorkDate")
                                       : QString::fromLatin1(def.Key) == u"masterdata-changed" ? QStringLiteral("ChangeDate")
                                                                                               : QStringLiteral("EndDocDate");
            QStringList expected;
            const std::vector<TRow> all = Findings(*db, def);
            for (const TRow& row : all) {
                // Dates arrive as dd.MM.yyyy or, as SQLite text, in ISO form; the second parse is
                // the fallback.
                QDate day = QDate::fromString(row.value(dateColumn), QStringLiteral("dd.MM.yyyy"));
                if (!day.isValid())
                    day = QDate::fromString(row.value(dateColumn), Qt::ISODate);
                // Under a period filter each row needs a readable date, or its expected membership
                // could not be decided.
                ASSERT_TRUE(!c.Period || day.isValid()) << row.value(dateColumn).toStdString();
                // The expected list is built from the unfiltered findings by the store and period
                // rules, then compared with what the filtered statement returns.
                if ((!c.Store || storeDevices.contains(row.value(QStringLiteral("FiscalDeviceN")))) &&
                    (!c.Period || (day >= from && day <= to)))
                    expected << KeyOf(def, row);
            }
            expected.sort();
            EXPECT_EQ(Keys(def, Findings(*db, def, filters)), expected);
            // Across all cases the filters must have both kept and dropped findings, or the
            // comparisons could pass without testing anything.
            kept += int(expected.size());
            dropped += int(all.size() - expected.size());
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ChecksOnDemo, ::testing::Values(dbSqlite, dbPostgres),
                         [](const auto& info) { return info.param == dbSqlite ? "Sqlite" : "Postgres"; });

// An activity type with quotes and backslashes reaches the statement as the very text the
// log holds: it finds the reversal logged under it and nothing else.
TEST_P(ChecksOnScratch, HostileActivityTypeIsMatchedAsItIs)
{
    const auto db = Db();
    // Doubling the single quotes lets the insert's literal store the hostile text exactly as the
    // parameter holds it.
    const QString hostile = QStringLiteral("Сторно' OR '1'='1 \\' \" --");
    QString stored = hostile;
    stored.replace(u'\'', QStringLiteral("''"));
    TScratchViews views(*db, {QStringLiteral("create table SalesSummaryAudit (UNP varchar(30), UserKod integer, "
                                             "DocNomer integer, FiscalDeviceN integer, StoreName varchar(30), "
                                             "EndDocDate date, StoreN integer, UserN integer)"),
                              QStringLiteral("create table UsersLogAudit (UserID integer, UserName varchar(30), "
                                             "ActivityDateTime timestamp, ActivityType varchar(60), UNP varchar(30), "
                                             "EndDocDate date)")});
    // Both sales were made by operator 5; the log names other users (7 and 8) for each.
    views.Sql(QStringLiteral("insert into SalesSummaryAudit values ('U1', 5, 1, 1, 'Обект', %1, 1, 5), "
                             "('U2', 5, 2, 1, 'Обект', %1, 1, 5)")
                  .arg(Day("2026-03-02")));
    // U1 is logged under the hostile type and U2 under the ordinary reversal type.
    views.Sql(QStringLiteral("insert into UsersLogAudit values (7, 'Иван', null, '%1', 'U1', %2), "
                             "(8, 'Петър', null, 'Сторниране на продажба', 'U2', %2)")
                  .arg(stored, Day("2026-03-02")));
    const TCheckDef& def = Check("rev-other-operator");
    TCheckParams params;
    params.ReversalActivities = {hostile};
    // Keys are UNP and user ID: the hostile type finds its own reversal and not the ordinary one.
    EXPECT_EQ(Keys(def, Findings(*db, def, {}, params)), QStringList{QStringLiteral("U1|7")});
    // With default parameters only the ordinary type counts, so only U2 is found.
    EXPECT_EQ(Keys(def, Findings(*db, def)), QStringList{QStringLiteral("U2|8")});
}

// An item code with more than one record: a line counts only when none of them was active
// on its day.
TEST_P(ChecksOnScratch, ItemWithManyRecordsIsInactiveOnlyWhenNoneIsActive)
{
    const auto db = Db();
    TScratchViews views(*db, {QStringLiteral("create table ItemsAudit (ItemCode varchar(20), ItemName varchar(30), "
                                             "ItemCreateDate date, ItemLastChangeDate date, ItemDeactivatedDate date)"),
                              QStringLiteral("create table SalesDetailsAudit (UNP varchar(30), DocNomer integer, "
                                             "ItemCode varchar(20), ItemName varchar(30), CostSum numeric(12,2), "
                                             "EndDocDate date, StoreN integer, FiscalDeviceN integer, UserN integer)")});
    // X has two records, the first active from 2025-01-01 to its deactivation on 2025-03-01 and
    // the second from 2025-06-01 on; Y's only record starts on 2025-05-01.
    views.Sql(QStringLiteral("insert into ItemsAudit values ('X', 'Стока', %1, %1, %2), ('X', 'Стока', %3, %3, null), "
                             "('Y', 'Друга', %4, %4, null)")
                  .arg(Day("2025-01-01"), Day("2025-03-01"), Day("2025-06-01"), Day("2025-05-01")));
    const struct {
        const char* Unp;
        const char* Code;
        const char* Day;
    } lines[] = {
        {"L1", "X", "2025-02-01"}, // the first record is active
        {"L2", "X", "2025-03-01"}, // its deactivation day still counts
        {"L3", "X", "2025-04-15"}, // between the two: none is active
        {"L4", "X", "2025-07-01"}, // the second record is active
        {"L5", "Y", "2025-04-01"}, // before its only record was added
    };
    for (const auto& line : lines)
        views.Sql(QStringLiteral("insert into SalesDetailsAudit values ('%1', 1, '%2', 'Стока', 1.00, %3, 1, 1, 1)")
                      .arg(QLatin1StringView(line.Unp), QLatin1StringView(line.Code), Day(line.Day)));
    const TCheckDef& def = Check("item-inactive");
    // L2 is not flagged, so a record still counts on its deactivation day; L3 falls between X's
    // records and L5 before Y's.
    EXPECT_EQ(Keys(def, Findings(*db, def)), (QStringList{QStringLiteral("X|L3"), QStringLiteral("Y|L5")}));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ChecksOnScratch, ::testing::Values(dbSqlite, dbPostgres),
                         [](const auto& info) { return info.param == dbSqlite ? "Sqlite" : "Postgres"; });

// Amounts that are not numbers on SQLite (a text, NULL) flag their sale as such; an amount
// with more than 2 decimals counts rounded to stotinki.
TEST(ChecksOnHostileSqlite, AmountsThatAreNoNumbersFlagTheirSale)
{
    // A scratch SQLite database: its type affinity keeps 'пет' and '10,00' as text in numeric
    // columns, which is what this test needs.
    const auto db = TestManager(dbSqlite, kScratchDsn);
    TScratchViews views(*db, {QStringLiteral("create table SalesSummaryAudit (UNP varchar(30), DocNomer integer, "
                                             "FiscalDeviceN integer, StoreName varchar(30), UserN integer, StoreN integer, "
                                             "EndDocDate date, TotalSumWithVAT numeric(12,2), SumVAT numeric(12,2))"),
                              QStringLiteral("create table SalesDetailsAudit (UNP varchar(30), EndDocDate date, "
                                             "StoreN integer, FiscalDeviceN integer, UserN integer, "
                                             "CostSum numeric(12,2), VATSum numeric(12,2))")});
    // Each sale has one summary row and one detail row per line, all with VAT zero, so only the
    // amounts decide.
    const struct {
        const char* Unp;
        const char* Total;
        std::vector<const char*> Lines;
    } sales[] = {
        {"A", "10.00", {"5.00", "5.00"}},           // adds up
        {"B", "10.00", {"5.00", "'пет'"}},          // a text in a line
        {"C", "null", {"10.00"}},                   // no amount due
        {"D", "10.00", {"5.00", "null"}},           // a line without an amount
        {"E", "10.00", {"3.334", "3.333", "3.333"}}, // 3.33 x 3: 0.01 short
        {"F", "'10,00'", {"10.00"}},                // an amount due stored as a text
        {"G", "10.004", {"10.00"}},                 // the same in stotinki
    };
    for (const auto& sale : sales) {
        views.Sql(QStringLiteral("insert into SalesSummaryAudit values ('%1', 1, 1, 'Обект', 1, 1, '2026-03-02', %2, 0)")
                      .arg(QLatin1StringView(sale.Unp), QLatin1StringView(sale.Total)));
        for (const char* cost : sale.Lines)
            views.Sql(QStringLiteral("insert into SalesDetailsAudit values ('%1', '2026-03-02', 1, 1, 1, %2, 0)")
                          .arg(QLatin1StringView(sale.Unp), QLatin1StringView(cost)));
    }
    const TCheckDef& def = Check("sale-lines");
    const std::vector<TRow> found = Findings(*db, def);
    // A and G add up once rounded to stotinki; E's lines round to 3.33 each, 9.99 in all, which
    // the default tolerance of 1 stotinka lets pass.
    EXPECT_EQ(Keys(def, found), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                             QStringLiteral("F")}));
    // Every flagged sale here is flagged for a missing or non-numeric amount, not for a
    // difference.
    for (const TRow& row : found)
        EXPECT_EQ(row.value(QStringLiteral("Finding")), QStringLiteral("Сума без стойност или не е число"));
    TCheckParams exact;
    // With no tolerance, E's 0.01 shortfall is flagged too, alongside the four sales whose amounts
    // are not numbers.
    exact.ToleranceCents = 0;
    EXPECT_EQ(Keys(def, Findings(*db, def, {}, exact)),
              (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"),
                           QStringLiteral("F")}));
}

} // namespace
