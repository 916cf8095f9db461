// The report query builder: the exact texts of the count and page queries for every
// filter combination and dialect, and the report catalogue they are built from.

#include "db/Exception.h"
#include "db/SqlDbModelUnit.h"
#include "reports/RepositoryUnit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using FillOp = void (TRepository::*)(QString&, QString&, TReportFilters) const;

// Expected texts are UTF-8 std::strings so that a mismatch prints as a readable diff.
std::string U8(const QString& s) { return s.toStdString(); }

// Turns a calendar date into the day count that TReportFilters holds, with no fraction. Because
// 1899-12-30 is day 0 (see the date tests below), Day(2026, 3, 1) gives 46082.
double Day(int y, int m, int d) { return DateToDays(QDate(y, m, d)); }

// Zero means "not set" for the store, device and user, and a period term is written only when both
// dates are set; the page number counts from zero, and a non-positive perPage turns paging off.
TReportFilters Filters(double from, double to, int32_t store, int32_t device, int32_t user, int32_t page,
                       int32_t perPage)
{
    // Designated initializers have to follow the declaration order of TReportFilters. Members left
    // unnamed, such as the sort column and the find text, keep their defaults, so every record
    // built here has neither an order nor a find.
    return TReportFilters{.FromDate = from, .ToDate = to, .StoreN = store, .FiscalDeviceN = device, .UserN = user,
                          .PageNumber = page, .RecordsPerPage = perPage};
}

// The sales summary's 17 select items exactly as the builder writes them. Each item starts with a
// space and the items are joined by ", ", which gives the double spaces. The trailing space lets
// "FROM" follow directly, so expected texts are built as "SELECT " + list + "FROM ...".
const std::string kSummaryItems =
    " UNP as \"УНП\",  DocNomer as \"Номер документ\",  StoreName as \"Търговски Обект\", "
    " StartDocDate as \"Дата откриване продажба\",  StartDocTime as \"Време откриване продажба\", "
    " PosId as \"Код на работно място\",  UserKod as \"Код на оператор\", "
    " TotalSumNoVat as \"Сума лв. без ДДС\",  SumDiscounts as \"Отстъпка лв.\",  SumVAT as \"ДДС сума\", "
    " TotalSumWithVAT as \"Дължима сума\",  InvoiceNumber as \"Номер фактура\", "
    " InvoiceDate as \"Дата фактура\",  EndDocDate as \"Дата приключване продажба\", "
    " EndDocTime as \"Време приключване продажба\",  PartnerCode as \"Клиент код\", "
    " PartnerName as \"Клиент име\" ";

// The five select items of the items report, with the same spacing rules as above. ItemCode comes
// first, so it is position 1 in PostgreSQL's appended positions.
const std::string kItemsItems =
    " ItemCode as \"Код на стоката\",  ItemName as \"Наименование\", "
    " ItemCreateDate as \"Дата на добавяне на стоката\",  ItemLastChangeDate as \"Дата на последна промяна\", "
    " ItemDeactivatedDate as \"Дата на деактивиране\" ";

// ---- Date helpers ------------------------------------------------------------------------

TEST(RepositoryDates, DayCountsFromTheLastDaysOf1899)
{
    // One date and the day number expected for it, checked in both directions.
    struct Case {
        QDate date;
        double days;
    };
    // Worked numbers: 1899-12-31 is day 1, so 1900-01-01 is day 2. March 1 and March 31 are 30
    // days apart, so 46082 and 46112.
    const Case cases[] = {
        {QDate(1899, 12, 30), 0},     {QDate(1899, 12, 29), -1},    {QDate(1900, 1, 1), 2},
        {QDate(2000, 1, 1), 36526},   {QDate(2026, 3, 1), 46082},   {QDate(2026, 3, 31), 46112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DateToDays(c.date), c.days);
        // The reverse conversion must land on the same date, so the two helpers stay exact
        // inverses for whole days.
        EXPECT_EQ(DaysToDate(c.days), c.date);
    }
}

TEST(RepositoryDates, TimeOfDayIsDropped)
{
    // Any fraction below 1 is a time of day on the same date, even 0.999 of a day.
    EXPECT_EQ(DaysToDate(46082.999), QDate(2026, 3, 1));
    EXPECT_EQ(DaysToDate(46082.5), QDate(2026, 3, 1));
    // Before the day zero the fraction still is the time of day, not a step back.
    EXPECT_EQ(DaysToDate(-1.25), QDate(1899, 12, 29));
}

// ---- Whole texts of the documented examples, in every dialect ------------------------------

struct WholeTextCase {
    // Names the case in the trace.
    const char* name;
    TDbType dialect;
    // A pointer to the named fill operation, called through ->* so that one loop can cover several
    // operations.
    FillOp fill;
    TReportFilters filters;
    // The whole page text that is expected.
    std::string reportSql;
    // The whole count text that is expected; it never has ORDER BY or paging.
    std::string recCountSql;
};

TEST(RepositoryQueries, WholeTextsOfTheExamples)
{
    // Page 2 of 100 rows, with device 0 left out of the terms. This gives START AT 201 (2*100+1)
    // on SQL Anywhere and OFFSET 200 on SQLite and PostgreSQL.
    const TReportFilters march = Filters(Day(2026, 3, 1), Day(2026, 3, 31), 5, 0, 12, 2, 100);
    // No filters and the first page of 100. There is no WHERE at all, the count keeps the view's
    // trailing space, and the page begins at START AT 1 / OFFSET 0.
    const TReportFilters firstPage = Filters(0, 0, 0, 0, 0, 0, 100);
    // SQL Anywhere compares dates as yyyymmdd integers. Each term after a date starts with its own
    // space after "AND ", which gives the double spaces.
    const std::string summaryWhere =
        "WHERE EndDocDate >= 20260301 AND EndDocDate <= 20260331 AND  StoreN = 5 AND  UserN = 12";
    // SQLite and PostgreSQL compare quoted ISO dates instead.
    const std::string summaryWhereIso =
        "WHERE EndDocDate >= '2026-03-01' AND EndDocDate <= '2026-03-31' AND  StoreN = 5 AND  UserN = 12";

    // PostgreSQL's pages append the positions of every shown column not already in the ordering.
    // For the summary, UNP is 1 and EndDocDate is 14, so 2 to 13 and then 15 to 17 follow. For the
    // items, ItemCode is 1, so 2 to 5 follow.
    const WholeTextCase cases[] = {
        {"sybase sales summary", dbSybase, &TRepository::FillSalesSummaryQuery, march,
         "SELECT TOP 100 START AT 201" + kSummaryItems + "FROM SalesSummaryAudit " + summaryWhere +
             " ORDER BY EndDocDate,UNP",
         "SELECT count(*) FROM SalesSummaryAudit " + summaryWhere},
        {"no engine type writes the SQL Anywhere text", dbNone, &TRepository::FillSalesSummaryQuery, march,
         "SELECT TOP 100 START AT 201" + kSummaryItems + "FROM SalesSummaryAudit " + summaryWhere +
             " ORDER BY EndDocDate,UNP",
         "SELECT count(*) FROM SalesSummaryAudit " + summaryWhere},
        {"sybase items", dbSybase, &TRepository::FillItemsQuery, firstPage,
         "SELECT TOP 100 START AT 1" + kItemsItems + "FROM ItemsAudit  ORDER BY ItemCode",
         "SELECT count(*) FROM ItemsAudit "},
        {"sqlite sales summary", dbSqlite, &TRepository::FillSalesSummaryQuery, march,
         "SELECT " + kSummaryItems + "FROM SalesSummaryAudit " + summaryWhereIso +
             " ORDER BY EndDocDate,UNP LIMIT 100 OFFSET 200",
         "SELECT count(*) FROM SalesSummaryAudit " + summaryWhereIso},
        {"postgres sales summary", dbPostgres, &TRepository::FillSalesSummaryQuery, march,
         "SELECT " + kSummaryItems + "FROM SalesSummaryAudit " + summaryWhereIso +
             " ORDER BY EndDocDate, UNP, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17 LIMIT 100 OFFSET 200",
         "SELECT count(*) FROM SalesSummaryAudit " + summaryWhereIso},
        {"sqlite items", dbSqlite, &TRepository::FillItemsQuery, firstPage,
         "SELECT " + kItemsItems + "FROM ItemsAudit  ORDER BY ItemCode LIMIT 100 OFFSET 0",
         "SELECT count(*) FROM ItemsAudit "},
        {"postgres items", dbPostgres, &TRepository::FillItemsQuery, firstPage,
         "SELECT " + kItemsItems + "FROM ItemsAudit  ORDER BY ItemCode, 2, 3, 4, 5 LIMIT 100 OFFSET 0",
         "SELECT count(*) FROM ItemsAudit "},
    };
    // Every case runs through a fresh repository of its dialect.
    for (const WholeTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRepository repository(c.dialect);
        // Both outputs are filled beforehand, so an exact match shows that the fill replaces their
        // contents rather than appending to them.
        QString reportSql = QStringLiteral("left over"), recCountSql = QStringLiteral("left over");
        (repository.*c.fill)(reportSql, recCountSql, c.filters);
        EXPECT_EQ(U8(reportSql), c.reportSql);
        EXPECT_EQ(U8(recCountSql), c.recCountSql);
    }
}

// ---- Filter clause ------------------------------------------------------------------------

struct FilterCase {
    // Names the case in the trace.
    const char* name;
    // The filters under test; none of these cases turns paging on.
    TReportFilters filters;
    std::string where;    // SQL Anywhere
    std::string whereIso; // SQLite and PostgreSQL
};

// Runs the sales summary alone, since every dialect writes the same terms and only the dates' form
// differs.
TEST(RepositoryQueries, FilterClauseCombinations)
{
    // The bounds used by most cases.
    const double mar1 = Day(2026, 3, 1);
    const double mar31 = Day(2026, 3, 31);
    // The cases show the rules: one date alone writes no period term; the time of day is cut off
    // (mar1 + 0.75 still gives 20260301); a reversed period is kept as given; and any nonzero
    // number, even a negative one or INT32_MIN, becomes a term, written in full.
    const FilterCase cases[] = {
        {"nothing set", Filters(0, 0, 0, 0, 0, 0, 0), "", ""},
        {"only the first date", Filters(mar1, 0, 0, 0, 0, 0, 0), "", ""},
        {"only the last date", Filters(0, mar31, 0, 0, 0, 0, 0), "", ""},
        {"only the first date and a store", Filters(mar1, 0, 5, 0, 0, 0, 0), "WHERE  StoreN = 5",
         "WHERE  StoreN = 5"},
        {"one single day", Filters(mar1, mar1, 0, 0, 0, 0, 0),
         "WHERE EndDocDate >= 20260301 AND EndDocDate <= 20260301",
         "WHERE EndDocDate >= '2026-03-01' AND EndDocDate <= '2026-03-01'"},
        {"times of day are dropped", Filters(mar1 + 0.75, mar31 + 0.999, 0, 0, 0, 0, 0),
         "WHERE EndDocDate >= 20260301 AND EndDocDate <= 20260331",
         "WHERE EndDocDate >= '2026-03-01' AND EndDocDate <= '2026-03-31'"},
        {"reversed period is not corrected", Filters(mar31, Day(2026, 1, 5), 0, 0, 0, 0, 0),
         "WHERE EndDocDate >= 20260331 AND EndDocDate <= 20260105",
         "WHERE EndDocDate >= '2026-03-31' AND EndDocDate <= '2026-01-05'"},
        {"only the fiscal device", Filters(0, 0, 0, 7, 0, 0, 0), "WHERE  FiscalDeviceN = 7",
         "WHERE  FiscalDeviceN = 7"},
        {"only the user", Filters(0, 0, 0, 0, 12, 0, 0), "WHERE  UserN = 12", "WHERE  UserN = 12"},
        {"store, device and user without a period", Filters(0, 0, 5, 7, 12, 0, 0),
         "WHERE  StoreN = 5 AND  FiscalDeviceN = 7 AND  UserN = 12",
         "WHERE  StoreN = 5 AND  FiscalDeviceN = 7 AND  UserN = 12"},
        {"period and device", Filters(mar1, mar31, 0, 7, 0, 0, 0),
         "WHERE EndDocDate >= 20260301 AND EndDocDate <= 20260331 AND  FiscalDeviceN = 7",
         "WHERE EndDocDate >= '2026-03-01' AND EndDocDate <= '2026-03-31' AND  FiscalDeviceN = 7"},
        {"everything", Filters(mar1, mar31, 5, 7, 12, 0, 0),
         "WHERE EndDocDate >= 20260301 AND EndDocDate <= 20260331 AND  StoreN = 5 AND  FiscalDeviceN = 7 AND  UserN = 12",
         "WHERE EndDocDate >= '2026-03-01' AND EndDocDate <= '2026-03-31' AND  StoreN = 5 AND  FiscalDeviceN = 7 "
         "AND  UserN = 12"},
        {"negative numbers are terms too", Filters(0, 0, -1, -7, INT32_MIN, 0, 0),
         "WHERE  StoreN = -1 AND  FiscalDeviceN = -7 AND  UserN = -2147483648",
         "WHERE  StoreN = -1 AND  FiscalDeviceN = -7 AND  UserN = -2147483648"},
        {"largest numbers", Filters(0, 0, INT32_MAX, 0, 0, 0, 0), "WHERE  StoreN = 2147483647",
         "WHERE  StoreN = 2147483647"},
    };
    // Each case is checked in the three dialects that have their own text.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (TDbType dialect : {dbSybase, dbSqlite, dbPostgres}) {
            SCOPED_TRACE(int(dialect));
            // Chooses the integer dates for SQL Anywhere and the ISO dates for the other two.
            const std::string& where = dialect == dbSybase ? c.where : c.whereIso;
            // A repository of the dialect being checked.
            const TRepository repository(dialect);
            QString reportSql, recCountSql;
            // The sales summary builds both texts from the case's filters.
            repository.FillSalesSummaryQuery(reportSql, recCountSql, c.filters);
            // No paging here, so the page query is the same in every dialect but for the dates.
            EXPECT_EQ(U8(recCountSql), "SELECT count(*) FROM SalesSummaryAudit " + where);
            // With paging off, PostgreSQL also keeps the report's own " ORDER BY EndDocDate,UNP"
            // and appends no positions. The positions come only with a page.
            EXPECT_EQ(U8(reportSql),
                      "SELECT " + kSummaryItems + "FROM SalesSummaryAudit " + where + " ORDER BY EndDocDate,UNP");
        }
    }
}

// The users' log shows and orders by ActivityDateTime but its period compares EndDocDate.
TEST(RepositoryQueries, UsersLogPeriodComparesEndDocDate)
{
    // SQL Anywhere with no paging, so the whole tail can be compared literally.
    const TRepository repository(dbSybase);
    QString reportSql, recCountSql;
    // Gives March as the period and leaves everything else unset.
    repository.FillUsersLogQuery(reportSql, recCountSql, Filters(Day(2026, 3, 1), Day(2026, 3, 31), 0, 0, 0, 0, 0));
    // The WHERE follows the view after one space, and ORDER BY follows the last term after one
    // space.
    const std::string tail =
        "FROM UsersLogAudit WHERE EndDocDate >= 20260301 AND EndDocDate <= 20260331 ORDER BY ActivityDateTime";
    // The count stops at the last date term.
    EXPECT_EQ(U8(recCountSql), "SELECT count(*) FROM UsersLogAudit WHERE EndDocDate >= 20260301 AND "
                               "EndDocDate <= 20260331");
    // Only the end is compared: the last select item, UNP, and then the tail. The full text is
    // streamed on failure.
    EXPECT_TRUE(U8(reportSql).ends_with(" UNP as \"УНП\" " + tail)) << U8(reportSql);
}

// ---- Paging clause ------------------------------------------------------------------------

struct PagingCase {
    // The dialect whose paging clause is checked.
    TDbType dialect;
    // The page number, counted from zero.
    int32_t page;
    // Rows per page; zero or less means no paging.
    int32_t perPage;
    // Empty except on SQL Anywhere, where paging goes into the select list.
    std::string afterSelect; // between "SELECT " and the first item's own space
    // On SQLite and PostgreSQL, LIMIT/OFFSET, plus PostgreSQL's appended positions.
    std::string afterOrder;  // after " ORDER BY ItemCode"
};

// Uses the items report because its ordering and select list are short.
TEST(RepositoryQueries, PagingClause)
{
    // SQL Anywhere starts at page*perPage+1 (3*300+1 = 901, 7*5000+1 = 35001). 30000*100000+1 =
    // 3000000001 is larger than INT32_MAX (2147483647), so the start has to be computed wider than
    // 32 bits. A perPage of 0 or -100 removes paging whatever the page, and PostgreSQL then
    // appends no positions.
    const PagingCase cases[] = {
        {dbSybase, 0, 300, "TOP 300 START AT 1", ""},
        {dbSybase, 1, 300, "TOP 300 START AT 301", ""},
        {dbSybase, 3, 300, "TOP 300 START AT 901", ""},
        {dbSybase, 7, 5000, "TOP 5000 START AT 35001", ""},
        {dbSybase, 0, 0, "", ""},
        {dbSybase, 3, 0, "", ""},
        {dbSybase, 3, -100, "", ""},
        {dbSybase, 30000, 100000, "TOP 100000 START AT 3000000001", ""}, // past 32 bits
        {dbSqlite, 0, 300, "", " LIMIT 300 OFFSET 0"},
        {dbSqlite, 1, 300, "", " LIMIT 300 OFFSET 300"},
        {dbSqlite, 3, 300, "", " LIMIT 300 OFFSET 900"},
        {dbSqlite, 3, 0, "", ""},
        {dbSqlite, 3, -100, "", ""},
        {dbPostgres, 3, 300, "", ", 2, 3, 4, 5 LIMIT 300 OFFSET 900"},
        {dbPostgres, 0, 0, "", ""},
        {dbPostgres, 30000, 100000, "", ", 2, 3, 4, 5 LIMIT 100000 OFFSET 3000000000"},
    };
    // The trace names the dialect, the page and the page size, because the cases have no names.
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dialect " << int(c.dialect) << ", page " << c.page << " of "
                                          << c.perPage);
        // A repository of the case's dialect.
        const TRepository repository(c.dialect);
        QString reportSql, recCountSql;
        // Only the page and the page size are set; every filter stays unset.
        repository.FillItemsQuery(reportSql, recCountSql, Filters(0, 0, 0, 0, 0, c.page, c.perPage));
        // The select list follows "SELECT " plus any SQL Anywhere prefix, and whatever follows
        // ORDER BY depends on the dialect.
        EXPECT_EQ(U8(reportSql),
                  "SELECT " + c.afterSelect + kItemsItems + "FROM ItemsAudit  ORDER BY ItemCode" + c.afterOrder);
        // Paging never reaches the count.
        EXPECT_EQ(U8(recCountSql), "SELECT count(*) FROM ItemsAudit ");
    }
}

// ---- Catalogue ----------------------------------------------------------------------------

struct CatalogueCase {
    // The kind whose catalogue entry is checked.
    TReportKind kind;
    // The named fill operation of that kind.
    FillOp fill;
    // The report's name as the catalogue stores it.
    const char* name;
    // The view that the report reads from.
    const char* view;
    // How many columns the report shows.
    int columnCount;
    // The whole select list the builder writes for the report.
    std::string selectList;
    // The report's own ordering, with its leading space.
    const char* orderBy;
};

// Checks each catalogue entry and the SQL Anywhere texts built from it with default filters.
TEST(RepositoryCatalogue, EveryReportsViewColumnsAndOrdering)
{
    // The sales detail's ten select items.
    const std::string detailItems =
        " UNP as \"УНП\",  DocNomer as \"Номер документ\",  ItemCode as \"Код на стоката\", "
        " ItemName as \"Наименование на стоката\",  SoldItems as \"Количество\", "
        " UnitPrice as \"Единична цена (без отстъпка) – без ДДС, в лв.\", "
        " Discount as \"Отстъпка (сума) – в лв.\",  VAT as \"ДДС ставка\", "
        " VATSum as \"ДДС – сума, в лв.\",  CostSum as \"Обща сума – в лв.\" ";
    // The eleven leading items shared by reversed and revoked sales. The text ends in ", " so that
    // each report's six own items can follow.
    const std::string itemLines =
        " UNP as \"УНП\",  DocNomer as \"Номер документ\",  StoreName as \"Търговски Обект\", "
        " ItemCode as \"Код на стоката\",  ItemName as \"Наименование на стоката\",  SoldItems as \"Количество\", "
        " UnitPrice as \"Единична цена (без отстъпка) – без ДДС, в лв.\", "
        " Discount as \"Отстъпка (сума) – в лв.\",  VAT as \"ДДС ставка\", "
        " VATSum as \"ДДС – сума, в лв.\",  CostSum as \"Обща сума – в лв.\", ";

    // One case per kind, in the kinds' order.
    const CatalogueCase cases[] = {
        {rkSalesSummary, &TRepository::FillSalesSummaryQuery, "SalesSummary", "SalesSummaryAudit", 17,
         kSummaryItems, " ORDER BY EndDocDate,UNP"},
        {rkSalesDetail, &TRepository::FillSalesDetailQuery, "SalesDetail", "SalesDetailsAudit", 10, detailItems,
         " ORDER BY EndDocDate,UNP"},
        {rkPayments, &TRepository::FillPaymentsQuery, "Payments", "SalesPaymentsAudit", 14,
         " UNP as \"УНП\",  DocNomer as \"Номер документ\",  StoreName as \"Търговски Обект\", "
         " StartDocDate as \"Дата откриване продажба\",  UserCode as \"Код на оператор\", "
         " TotalSumNoVat as \"Сума лв. без ДДС\",  TotalSumWithVAT as \"Платена сума, лв.\", "
         " SumVAT as \"ДДС - сума - в лв.\",  EndDocDate as \"Дата приключване продажба\", "
         " PartnerCode as \"Клиент код\",  PartnerName as \"Клиент име\",  FiscalDeviceN as \"Номер на ФУ\", "
         " PayDate as \"Дата на плащане\",  PayTypeName as \"Начин на плащане\" ",
         " ORDER BY EndDocDate,UNP"},
        {rkReversedSales, &TRepository::FillReversedSalesQuery, "ReversedSales", "SalesReversedAudit", 17,
         itemLines +
             " EndDocDate as \"Дата приключване продажба\",  EndDocTime as \"Време на приключване на продажба\", "
             " SaleReversedDate as \"Дата на сторниране на продажбата\", "
             " SaleReversedTime as \"Време на сторниране на продажбата\",  FiscalDeviceN as \"Номер на ФУ\", "
             " UserN as \"Код на оператор\" ",
         " ORDER BY EndDocDate,UNP"},
        {rkRevokedSales, &TRepository::FillRevokedSalesQuery, "RevokedSales", "SalesRevokedAudit", 17,
         itemLines +
             " StartDocDate as \"Дата откриване продажба\",  StartDocTime as \"Време на откриване на продажба\", "
             " SaleRevokedDate as \"Дата на анулиране на продажбата\", "
             " SaleRevokedTime as \"Време на анулиране на продажбата\",  FiscalDeviceN as \"Номер на ФУ\", "
             " UserN as \"Код на оператор\" ",
         " ORDER BY EndDocDate,UNP"},
        {rkItems, &TRepository::FillItemsQuery, "Items", "ItemsAudit", 5, kItemsItems, " ORDER BY ItemCode"},
        {rkPartners, &TRepository::FillPartnersQuery, "Partners", "PartnersAudit", 5,
         " Bulstat as \"БУЛСТАТ\",  PartnerName as \"Име на партньора\", "
         " PartnerCreateDate as \"Дата на добавяне на партньора\", "
         " PartnerLastChangeDate as \"Дата на последна промяна\", "
         " PartnerDeactivatedDate as \"Дата на деактивиране\" ",
         " ORDER BY Bulstat"},
        {rkActivityTypes, &TRepository::FillActivityTypesQuery, "ActivityTypes", "OperationsAudit", 5,
         " OperationCode as \"Код\",  OperationName as \"Наименование\", "
         " OperationCreateDate as \"Дата на добавяне в системата\", "
         " OperationChangeDate as \"Дата на последна промяна\", "
         " OperationDeactivateDate as \"Дата на деактивиране\" ",
         " ORDER BY OperationCode"},
        {rkPayTypes, &TRepository::FillPayTypesQuery, "PayTypes", "PayTypesAudit", 5,
         " PayTypeCode as \"Код\",  PayTypeName as \"Наименование\", "
         " PayTypeCreateDate as \"Дата на добавяне в системата\", "
         " PayTypeChangeDate as \"Дата на последна промяна\",  PayTypeDate as \"Дата на деактивиране\" ",
         " ORDER BY PayTypeCode"},
        {rkStores, &TRepository::FillStoresQuery, "Stores", "StoreNamesAudit", 6,
         " PartnerCode as \"Код\",  PartnerName as \"Наименование\",  PartnerAddress as \"Местонахождение\", "
         " PartnerCreateDate as \"Дата на добавяне в системата\", "
         " PartnerLastChangeDate as \"Дата на последна промяна\", "
         " PartnerDeactivatedDate as \"Дата на деактивиране\" ",
         " ORDER BY PartnerCode"},
        {rkUsers, &TRepository::FillUsersQuery, "Users", "UsersAudit", 7,
         " UserID as \"Уникален код\",  UserName as \"Имена по документ за самоличност\", "
         " UserCreateDate as \"Дата на добавяне в системата\",  UserChangeDate as \"Дата на последна промяна\", "
         " UserDeactivatedDate as \"Дата на деактивиране\",  ActivitiesForPeriod as \"Присвоени роли\", "
         " Notes as \"Бележки\" ",
         " ORDER BY UserID"},
        {rkUsersLog, &TRepository::FillUsersLogQuery, "UsersLog", "UsersLogAudit", 7,
         " UserID as \"Код оператор\",  UserName as \"Име оператор\",  Role as \"Роля\", "
         " ActivityDateTime as \"Дата и час\",  ActivityType as \"Вид дейност\",  ActivityText as \"Описание\", "
         " UNP as \"УНП\" ",
         " ORDER BY ActivityDateTime"},
    };
    // Adding a report kind without adding a case here stops the build.
    static_assert(std::size(cases) == ReportKindCount);

    // Each case names its trace by the report's name.
    for (const CatalogueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The catalogue entry that the case is checked against.
        const TReportDef& def = ReportDef(c.kind);
        EXPECT_EQ(def.Kind, c.kind);
        EXPECT_EQ(U8(QString::fromUtf16(def.Name)), c.name);
        EXPECT_EQ(U8(QString::fromUtf16(def.View)), c.view);
        // The stored ordering starts with its space, as the builder appends it as given.
        EXPECT_EQ(U8(QString::fromUtf16(def.OrderBy)), c.orderBy);
        // ASSERT, because a wrong count makes the select list check meaningless.
        ASSERT_EQ(def.ColumnCount, c.columnCount);

        // SQL Anywhere with default filters: no paging prefix and no WHERE.
        const TRepository repository(dbSybase);
        QString reportSql, recCountSql;
        (repository.*c.fill)(reportSql, recCountSql, TReportFilters{});
        // Without a WHERE, the view's trailing space and the ordering's leading space give two
        // spaces.
        const std::string from = std::string("FROM ") + c.view + " ";
        EXPECT_EQ(U8(reportSql), "SELECT " + c.selectList + from + c.orderBy);
        // The count is the same FROM part with nothing after it.
        EXPECT_EQ(U8(recCountSql), "SELECT count(*) " + from);

        // The generic entry point gives the same texts as the named operation.
        QString genericSql, genericCount;
        // FillReportQuery picks the operation by kind; any mismatch with the named call would show
        // here.
        repository.FillReportQuery(c.kind, genericSql, genericCount, TReportFilters{});
        // The page text must equal the named call's.
        EXPECT_EQ(genericSql, reportSql);
        // The count text must equal the named call's.
        EXPECT_EQ(genericCount, recCountSql);
    }
}

// Four captions carry an en dash (U+2013) and the payments' VAT caption plain hyphens; the
// two look alike in source text, so they are checked by code point.
TEST(RepositoryCatalogue, DashesInCaptionsAreTheRightCharacters)
{
    // The en dash code point; an ordinary ASCII hyphen looks the same.
    const QChar enDash(0x2013);
    // The payments' VAT caption is spelled out by code point so that its hyphens are ASCII.
    const QString hyphenCaption =
        QString::fromUtf16(u"\u0414\u0414\u0421 - \u0441\u0443\u043c\u0430 - \u0432 \u043b\u0432.");
    // Every report's captions are checked.
    for (int k = 0; k < ReportKindCount; ++k) {
        const TReportDef& def = ReportDef(TReportKind(k));
        SCOPED_TRACE(U8(QString::fromUtf16(def.Name)));
        // Counts captions holding an en dash, not the dashes themselves.
        int enDashCaptions = 0;
        for (int i = 0; i < def.ColumnCount; ++i) {
            // A caption, read by code point.
            const QString caption = QString::fromUtf16(def.Columns[i].Caption);
            // A caption is counted once however many en dashes it holds.
            if (caption.contains(enDash))
                ++enDashCaptions;
            // A caption with an ASCII hyphen has to be the payments' VAT caption and no other.
            if (caption.contains(u'-')) {
                EXPECT_EQ(caption, hyphenCaption);
            }
        }
        // Only the three item-line reports have en dashes, in the UnitPrice, Discount, VATSum and
        // CostSum captions.
        const bool itemLines = k == rkSalesDetail || k == rkReversedSales || k == rkRevokedSales;
        // Four en-dash captions in those three reports, none anywhere else.
        EXPECT_EQ(enDashCaptions, itemLines ? 4 : 0);
    }
    // Index 7 is the eighth payments column, SumVAT.
    EXPECT_EQ(QString::fromUtf16(ReportDef(rkPayments).Columns[7].Caption), hyphenCaption);
    // Index 5 is the sales detail's UnitPrice, whose caption holds one en dash.
    EXPECT_EQ(QString::fromUtf16(ReportDef(rkSalesDetail).Columns[5].Caption),
              QString::fromUtf16(u"\u0415\u0434\u0438\u043d\u0438\u0447\u043d\u0430 \u0446\u0435\u043d\u0430 "
                                 u"(\u0431\u0435\u0437 \u043e\u0442\u0441\u0442\u044a\u043f\u043a\u0430) \u2013 "
                                 u"\u0431\u0435\u0437 \u0414\u0414\u0421, \u0432 \u043b\u0432."));
}

// ---- Validation of the database ------------------------------------------------------------

TEST(RepositoryCreate, UnsupportedDatabaseTypeGivesTheWrappedManagerMessage)
{
    // The driver name is not one the model recognizes, so its type is dbNone, as the ASSERT
    // confirms before going on.
    TSqlDBModel descriptor(QStringLiteral("AnyDsn"), QStringLiteral("Some Other Driver"));
    // Ensures the throw below comes from the type, not from something else.
    ASSERT_EQ(descriptor.DbType(), dbNone);
    try {
        // The result is discarded; only the exception matters.
        TRepository::CreateRepository(descriptor);
        // Reached only if no exception was thrown.
        FAIL() << "a repository was created for a database of no supported type";
    } catch (const Exception& e) {
        // The message is the repository's prefix, then " : ", then the manager's own text,
        // unchanged.
        EXPECT_EQ(U8(e.Message()), "Възникна грешка при опит за разпознаване на типа на базата данни : "
                                   "Not Implemented DbType in SqlDataManager.CreateManager!");
    }
}

} // namespace
