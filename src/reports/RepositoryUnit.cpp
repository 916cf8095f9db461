// The report query builder and the report definitions it builds from.
#include "RepositoryUnit.h"

#include "ReportPageOrderUnit.h"

#include "db/DbEngineUnit.h"
#include "db/Exception.h"
#include "db/SqlDataManagerUnit.h"
#include "reports/ReportFindUnit.h"
#include "reports/ReportSortUnit.h"

#include <QStringList>
#include <cmath>
#include <functional>
#include <exception>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// Origin of the day numbers used by DateToDays and DaysToDate: the day after it is 1, the day
// before it is -1.
QDate DayZero() { return QDate(1899, 12, 30); }

// ---- Report catalogue ------------------------------------------------------------------

constexpr const char16_t* kSalesOrder = u" ORDER BY EndDocDate,UNP";

// Each entry gives the view's column name, the title it is selected under, and optionally a role.
// Amount columns are summed by TotalsSelectList and TReportTotals. Titles must differ in their
// first 63 UTF-8 bytes, or TReportPageOrder::Of refuses and plain paging is used.
constexpr TReportColumn kSalesSummaryColumns[] = {
    {u"UNP", u"УНП", TColumnRole::Text},
    {u"DocNomer", u"Номер документ"},
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"StartDocDate", u"Дата откриване продажба"},
    {u"StartDocTime", u"Време откриване продажба"},
    {u"PosId", u"Код на работно място"},
    {u"UserKod", u"Код на оператор"},
    {u"TotalSumNoVat", u"Сума лв. без ДДС", TColumnRole::Amount},
    {u"SumDiscounts", u"Отстъпка лв.", TColumnRole::Amount},
    {u"SumVAT", u"ДДС сума", TColumnRole::Amount},
    {u"TotalSumWithVAT", u"Дължима сума", TColumnRole::Amount},
    {u"InvoiceNumber", u"Номер фактура", TColumnRole::Text},
    {u"InvoiceDate", u"Дата фактура"},
    {u"EndDocDate", u"Дата приключване продажба"},
    {u"EndDocTime", u"Време приключване продажба"},
    {u"PartnerCode", u"Клиент код", TColumnRole::Text},
    {u"PartnerName", u"Клиент име", TColumnRole::Text},
};

// kSalesOrder orders by EndDocDate, which is not among these columns. TReportPageOrder::Of
// therefore selects it inside as page_key_1 and orders the outer query by that key.
constexpr TReportColumn kSalesDetailColumns[] = {
    {u"UNP", u"УНП", TColumnRole::Text},
    {u"DocNomer", u"Номер документ"},
    {u"ItemCode", u"Код на стоката", TColumnRole::Text},
    {u"ItemName", u"Наименование на стоката", TColumnRole::Text},
    {u"SoldItems", u"Количество"},
    {u"UnitPrice", u"Единична цена (без отстъпка) – без ДДС, в лв."},
    {u"Discount", u"Отстъпка (сума) – в лв.", TColumnRole::Amount},
    {u"VAT", u"ДДС ставка"},
    {u"VATSum", u"ДДС – сума, в лв.", TColumnRole::Amount},
    {u"CostSum", u"Обща сума – в лв.", TColumnRole::Amount},
};

// Here EndDocDate and UNP are both shown, so the reversed page's outer query orders by their
// titles.
constexpr TReportColumn kPaymentsColumns[] = {
    {u"UNP", u"УНП", TColumnRole::Text},
    {u"DocNomer", u"Номер документ"},
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"StartDocDate", u"Дата откриване продажба"},
    {u"UserCode", u"Код на оператор"},
    {u"TotalSumNoVat", u"Сума лв. без ДДС", TColumnRole::Amount},
    {u"TotalSumWithVAT", u"Платена сума, лв.", TColumnRole::Amount},
    {u"SumVAT", u"ДДС - сума - в лв.", TColumnRole::Amount},
    {u"EndDocDate", u"Дата приключване продажба"},
    {u"PartnerCode", u"Клиент код", TColumnRole::Text},
    {u"PartnerName", u"Клиент име", TColumnRole::Text},
    {u"FiscalDeviceN", u"Номер на ФУ"},
    {u"PayDate", u"Дата на плащане"},
    {u"PayTypeName", u"Начин на плащане", TColumnRole::Text},
};

constexpr TReportColumn kReversedSalesColumns[] = {
    {u"UNP", u"УНП", TColumnRole::Text},
    {u"DocNomer", u"Номер документ"},
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"ItemCode", u"Код на стоката", TColumnRole::Text},
    {u"ItemName", u"Наименование на стоката", TColumnRole::Text},
    {u"SoldItems", u"Количество"},
    {u"UnitPrice", u"Единична цена (без отстъпка) – без ДДС, в лв."},
    {u"Discount", u"Отстъпка (сума) – в лв.", TColumnRole::Amount},
    {u"VAT", u"ДДС ставка"},
    {u"VATSum", u"ДДС – сума, в лв.", TColumnRole::Amount},
    {u"CostSum", u"Обща сума – в лв.", TColumnRole::Amount},
    {u"EndDocDate", u"Дата приключване продажба"},
    {u"EndDocTime", u"Време на приключване на продажба"},
    {u"SaleReversedDate", u"Дата на сторниране на продажбата"},
    {u"SaleReversedTime", u"Време на сторниране на продажбата"},
    {u"FiscalDeviceN", u"Номер на ФУ"},
    {u"UserN", u"Код на оператор"},
};

constexpr TReportColumn kRevokedSalesColumns[] = {
    {u"UNP", u"УНП", TColumnRole::Text},
    {u"DocNomer", u"Номер документ"},
    {u"StoreName", u"Търговски Обект", TColumnRole::Text},
    {u"ItemCode", u"Код на стоката", TColumnRole::Text},
    {u"ItemName", u"Наименование на стоката", TColumnRole::Text},
    {u"SoldItems", u"Количество"},
    {u"UnitPrice", u"Единична цена (без отстъпка) – без ДДС, в лв."},
    {u"Discount", u"Отстъпка (сума) – в лв.", TColumnRole::Amount},
    {u"VAT", u"ДДС ставка"},
    {u"VATSum", u"ДДС – сума, в лв.", TColumnRole::Amount},
    {u"CostSum", u"Обща сума – в лв.", TColumnRole::Amount},
    {u"StartDocDate", u"Дата откриване продажба"},
    {u"StartDocTime", u"Време на откриване на продажба"},
    {u"SaleRevokedDate", u"Дата на анулиране на продажбата"},
    {u"SaleRevokedTime", u"Време на анулиране на продажбата"},
    {u"FiscalDeviceN", u"Номер на ФУ"},
    {u"UserN", u"Код на оператор"},
};

// Reference lists are ordered by their code column; every other shown column is added after it to
// make the order total.
constexpr TReportColumn kItemsColumns[] = {
    {u"ItemCode", u"Код на стоката", TColumnRole::Text},
    {u"ItemName", u"Наименование", TColumnRole::Text},
    {u"ItemCreateDate", u"Дата на добавяне на стоката"},
    {u"ItemLastChangeDate", u"Дата на последна промяна"},
    {u"ItemDeactivatedDate", u"Дата на деактивиране"},
};

constexpr TReportColumn kPartnersColumns[] = {
    {u"Bulstat", u"БУЛСТАТ", TColumnRole::Text},
    {u"PartnerName", u"Име на партньора", TColumnRole::Text},
    {u"PartnerCreateDate", u"Дата на добавяне на партньора"},
    {u"PartnerLastChangeDate", u"Дата на последна промяна"},
    {u"PartnerDeactivatedDate", u"Дата на деактивиране"},
};

constexpr TReportColumn kActivityTypesColumns[] = {
    {u"OperationCode", u"Код"},
    {u"OperationName", u"Наименование", TColumnRole::Text},
    {u"OperationCreateDate", u"Дата на добавяне в системата"},
    {u"OperationChangeDate", u"Дата на последна промяна"},
    {u"OperationDeactivateDate", u"Дата на деактивиране"},
};

constexpr TReportColumn kPayTypesColumns[] = {
    {u"PayTypeCode", u"Код"},
    {u"PayTypeName", u"Наименование", TColumnRole::Text},
    {u"PayTypeCreateDate", u"Дата на добавяне в системата"},
    {u"PayTypeChangeDate", u"Дата на последна промяна"},
    {u"PayTypeDate", u"Дата на деактивиране"},
};

constexpr TReportColumn kStoresColumns[] = {
    {u"PartnerCode", u"Код"},
    {u"PartnerName", u"Наименование", TColumnRole::Text},
    {u"PartnerAddress", u"Местонахождение", TColumnRole::Text},
    {u"PartnerCreateDate", u"Дата на добавяне в системата"},
    {u"PartnerLastChangeDate", u"Дата на последна промяна"},
    {u"PartnerDeactivatedDate", u"Дата на деактивиране"},
};

constexpr TReportColumn kUsersColumns[] = {
    {u"UserID", u"Уникален код"},
    {u"UserName", u"Имена по документ за самоличност", TColumnRole::Text},
    {u"UserCreateDate", u"Дата на добавяне в системата"},
    {u"UserChangeDate", u"Дата на последна промяна"},
    {u"UserDeactivatedDate", u"Дата на деактивиране"},
    {u"ActivitiesForPeriod", u"Присвоени роли", TColumnRole::Text},
    {u"Notes", u"Бележки", TColumnRole::Text},
};

// Only ActivityDateTime is named in the order; rows with the same time are ordered further by the
// remaining shown columns by position.
constexpr TReportColumn kUsersLogColumns[] = {
    {u"UserID", u"Код оператор"},
    {u"UserName", u"Име оператор", TColumnRole::Text},
    {u"Role", u"Роля", TColumnRole::Text},
    {u"ActivityDateTime", u"Дата и час"},
    {u"ActivityType", u"Вид дейност", TColumnRole::Text},
    {u"ActivityText", u"Описание", TColumnRole::Text},
    {u"UNP", u"УНП", TColumnRole::Text},
};

// The column count comes from std::size, so it always matches the array.
#define REPORT(kind, name, view, columns, orderBy) \
    {kind, name, view, columns, int(std::size(columns)), orderBy}

// Indexed by TReportKind.
constexpr TReportDef kReports[] = {
    REPORT(rkSalesSummary, u"SalesSummary", u"SalesSummaryAudit", kSalesSummaryColumns, kSalesOrder),
    REPORT(rkSalesDetail, u"SalesDetail", u"SalesDetailsAudit", kSalesDetailColumns, kSalesOrder),
    REPORT(rkPayments, u"Payments", u"SalesPaymentsAudit", kPaymentsColumns, kSalesOrder),
    REPORT(rkReversedSales, u"ReversedSales", u"SalesReversedAudit", kReversedSalesColumns, kSalesOrder),
    REPORT(rkRevokedSales, u"RevokedSales", u"SalesRevokedAudit", kRevokedSalesColumns, kSalesOrder),
    REPORT(rkItems, u"Items", u"ItemsAudit", kItemsColumns, u" ORDER BY ItemCode"),
    REPORT(rkPartners, u"Partners", u"PartnersAudit", kPartnersColumns, u" ORDER BY Bulstat"),
    REPORT(rkActivityTypes, u"ActivityTypes", u"OperationsAudit", kActivityTypesColumns,
           u" ORDER BY OperationCode"),
    REPORT(rkPayTypes, u"PayTypes", u"PayTypesAudit", kPayTypesColumns, u" ORDER BY PayTypeCode"),
    REPORT(rkStores, u"Stores", u"StoreNamesAudit", kStoresColumns, u" ORDER BY PartnerCode"),
    REPORT(rkUsers, u"Users", u"UsersAudit", kUsersColumns, u" ORDER BY UserID"),
    REPORT(rkUsersLog, u"UsersLog", u"UsersLogAudit", kUsersLogColumns, u" ORDER BY ActivityDateTime"),
};

#undef REPORT

// One entry per kind; with the check below, kReports[kind] in ReportDef always picks the entry for
// that kind.
static_assert(std::size(kReports) == ReportKindCount);

// Checked at compile time: a reordered entry fails the build instead of showing the wrong report.
constexpr bool CatalogueIndexedByKind()
{
    for (int i = 0; i < ReportKindCount; ++i)
        if (kReports[i].Kind != i)
            return false;
    return true;
}
static_assert(CatalogueIndexedByKind());

// " Column as \"Caption\", " for every column, the last one ending in a single space; a
// column marked in `asText` as " CAST(Column AS varchar) as \"Caption\"".
QString SelectList(const TReportDef& def, const std::vector<bool>& asText = {})
{
    // Two columns a and b titled A and B give ` a as "A",  b as "B" `. The trailing space lets
    // callers append "FROM " directly.
    QString list;
    for (int i = 0; i < def.ColumnCount; ++i) {
        // Entries beyond asText's size count as not text, so an empty vector casts nothing.
        const bool text = size_t(i) < asText.size() && asText[size_t(i)];
        list += text ? u" CAST(" : u" ";
        list += QStringView(def.Columns[i].Column);
        if (text)
            list += u" AS varchar)";
        list += u" as \"";
        list += QStringView(def.Columns[i].Caption);
        list += i + 1 < def.ColumnCount ? u"\", " : u"\" ";
    }
    return list;
}

} // namespace

// Whole days since DayZero, for example 1 for the day after it.
double DateToDays(QDate date)
{
    return double(DayZero().daysTo(date));
}

QDate DaysToDate(double days)
{
    // Truncation drops the time of day: 45000.75 gives the date of day 45000, and -0.5 gives
    // DayZero itself.
    return DayZero().addDays(qint64(std::trunc(days)));
}

const TReportDef& ReportDef(TReportKind kind)
{
    return kReports[kind];
}

std::vector<TFieldType> ComputedColumnTypes(const TReportDef& def)
{
    // Only date and time roles get a type. ftUnknown marks columns left to the driver, and
    // ComputedTypes may overlay them with the server's kinds.
    std::vector<TFieldType> types(size_t(def.ColumnCount), ftUnknown);
    for (int i = 0; i < def.ColumnCount; ++i) {
        switch (def.Columns[i].Role) {
        case TColumnRole::Date: types[size_t(i)] = ftDate; break;
        case TColumnRole::Time: types[size_t(i)] = ftTime; break;
        case TColumnRole::DateTime: types[size_t(i)] = ftDateTime; break;
        default: break;
        }
    }
    return types;
}

// ---- TRepository -----------------------------------------------------------------------

TRepository::TRepository(TDbType dialect) : FDialect(dialect), FEngine(FindDbEngine(dialect))
{
    // A dialect with no engine of its own uses the dbSybase engine, so FEngine is never null after
    // construction.
    if (!FEngine)
        FEngine = &DbEngine(dbSybase);
}

namespace {

// A repository of `dialect` when `isAuditDb` finds the audit views.
std::unique_ptr<TRepository> CheckedRepository(TDbType dialect, const std::function<bool()>& isAuditDb)
{
    static const QString kRecognitionError =
        QStringLiteral("Възникна грешка при опит за разпознаване на типа на базата данни : ");

    bool found = false;
    try {
        // Both exception kinds are rethrown as Exception with the recognition prefix. A check that
        // returns false means the audit views were not found.
        found = isAuditDb();
    } catch (const Exception& e) {
        throw Exception(kRecognitionError + e.Message());
    } catch (const std::exception& e) {
        throw Exception(kRecognitionError + QString::fromUtf8(e.what()));
    }
    if (!found)
        throw Exception(QStringLiteral("Избраната база данни не е валидна Дравик база!"));
    return std::make_unique<TRepository>(dialect);
}

} // namespace

std::unique_ptr<TRepository> TRepository::CreateRepository(const TSqlDBModel& aDbModel)
{
    return CheckedRepository(aDbModel.DbType(), [&aDbModel] {
        // The checking manager has a connection of its own; leaving this block frees it.
        std::unique_ptr<TSqlDataManager> manager = TSqlDataModule::CreateManager(&aDbModel);
        // The probe looks for SalesSummaryAudit, the view of the first catalogue entry.
        return manager && manager->IsTableExists(QStringLiteral("SalesSummaryAudit"));
    });
}

std::unique_ptr<TRepository> TRepository::CreateRepository(TSqlDataManager& manager)
{
    // This form runs the check on the caller's manager and connection instead of creating a
    // manager.
    return CheckedRepository(manager.DbModel().DbType(),
                             [&manager] { return manager.IsTableExists(QStringLiteral("SalesSummaryAudit")); });
}

// The year is padded to four digits, and the month and day to two. Engines with QuotedIso get a
// quoted ISO literal; the others get the eight digits unquoted.
QString TRepository::FormatSqlDate(double date) const
{
    const QDate d = DaysToDate(date);
    const QString year = QString::number(d.year()).rightJustified(4, u'0');
    const QString month = QString::number(d.month()).rightJustified(2, u'0');
    const QString day = QString::number(d.day()).rightJustified(2, u'0');
    if (FEngine->DateLiterals == TDateLiteralForm::QuotedIso)
        return QLatin1Char('\'') + year + QLatin1Char('-') + month + QLatin1Char('-') + day + QLatin1Char('\'');
    return year + month + day;
}

QString TRepository::BuildWhereClause(TReportKind kind, TReportFilters reportFilters) const
{
    QString where;
    // A date range is added only when both ends are nonzero. A one-sided range adds no date term,
    // and day 0 (DayZero) cannot be chosen as a bound.
    if (reportFilters.FromDate != 0 && reportFilters.ToDate != 0) {
        where += QStringLiteral("EndDocDate >= ") + FormatSqlDate(reportFilters.FromDate) +
                 QStringLiteral(" AND EndDocDate <= ") + FormatSqlDate(reportFilters.ToDate);
    }
    // A zero value means no filter. Each term starts with a space, so the clause may read "WHERE
    // StoreN = 5", which SQL accepts.
    const auto addTerm = [&where](const char16_t* term, int32_t value) {
        if (value == 0)
            return;
        if (!where.isEmpty())
            where += u" AND ";
        where += QStringView(term);
        where += QString::number(value);
    };
    addTerm(u" StoreN = ", reportFilters.StoreN);
    addTerm(u" FiscalDeviceN = ", reportFilters.FiscalDeviceN);
    addTerm(u" UserN = ", reportFilters.UserN);
    const QString find = TReportFind::WhereTerm(*FEngine, ReportDef(kind), reportFilters.FindText);
    if (!find.isEmpty()) {
        if (!where.isEmpty())
            where += u" AND ";
        where += find;
    }
    // With no terms the clause is empty and FROM is followed by nothing.
    if (!where.isEmpty())
        where.prepend(QStringLiteral("WHERE "));
    return where;
}

QString TRepository::BuildPagingClause(TReportFilters reportFilters) const
{
    // A page size of zero or less means the whole result, with no paging clause.
    if (reportFilters.RecordsPerPage <= 0)
        return {};
    const qint64 pageSize = reportFilters.RecordsPerPage;
    // Page size 50 on page 2 skips 100 rows. That gives " LIMIT 50 OFFSET 100", or "TOP 50 START
    // AT 101", because START AT counts from 1.
    const qint64 skipped = pageSize * reportFilters.PageNumber;
    if (FEngine->Paging == TPagingForm::LimitOffset)
        return QStringLiteral(" LIMIT ") + QString::number(pageSize) + QStringLiteral(" OFFSET ") +
               QString::number(skipped);
    return QStringLiteral("TOP ") + QString::number(pageSize) + QStringLiteral(" START AT ") +
           QString::number(skipped + 1);
}

void TRepository::FillReportQuery(TReportKind kind, QString& reportSql, QString& recCountSql,
                                  TReportFilters reportFilters) const
{
    const TReportDef& def = ReportDef(kind);
    FillQueryFrom(def, QString::fromUtf16(def.View), BuildWhereClause(kind, reportFilters), reportSql, recCountSql,
                  reportFilters);
}

void TRepository::SetServerTextColumns(const TReportDef& def, std::vector<TFieldType> kinds) const
{
    // The map is keyed by the definition's address; catalogue entries are static, so the address
    // stays valid. Every accessor takes FTextColumnsMutex.
    const std::lock_guard lock(FTextColumnsMutex);
    FTextColumns[&def] = std::move(kinds);
}

bool TRepository::KnowsServerTextColumns(const TReportDef& def) const
{
    const std::lock_guard lock(FTextColumnsMutex);
    return FTextColumns.count(&def) > 0;
}

QString TRepository::ServerTextProbe(const TReportDef& def) const
{
    // The probe is made only on PostgreSQL and only until the kinds are known; an empty string
    // means there is nothing to probe. LIMIT 0 returns the columns' types without rows.
    if (FDialect != dbPostgres || KnowsServerTextColumns(def))
        return {};
    return QStringLiteral("SELECT ") + SelectList(def) + QStringLiteral("FROM ") + QString::fromUtf16(def.View) +
           QStringLiteral(" LIMIT 0");
}

std::vector<TFieldType> TRepository::ComputedTypes(const TReportDef& def) const
{
    // Kinds found on the server replace the role-derived ones wherever they are not ftUnknown.
    std::vector<TFieldType> types = ComputedColumnTypes(def);
    const std::lock_guard lock(FTextColumnsMutex);
    if (const auto known = FTextColumns.find(&def); known != FTextColumns.end())
        for (size_t i = 0; i < known->second.size() && i < types.size(); ++i)
            if (known->second[i] != ftUnknown)
                types[i] = known->second[i];
    return types;
}

std::vector<bool> TRepository::TextColumns(const TReportDef& def) const
{
    // True where the server reported a kind. Empty for an unprobed definition, so SelectList then
    // casts nothing.
    std::vector<bool> text;
    const std::lock_guard lock(FTextColumnsMutex);
    if (const auto known = FTextColumns.find(&def); known != FTextColumns.end())
        for (const TFieldType kind : known->second)
            text.push_back(kind != ftUnknown);
    return text;
}

void TRepository::FillQueryFrom(const TReportDef& def, const QString& source, const QString& where,
                                QString& reportSql, QString& recCountSql, const TReportFilters& reportFilters) const
{
    // With an empty where this leaves "FROM view " with a trailing space. Both the count and the
    // page statement share it.
    const QString fromPart = QStringLiteral("FROM ") + source + QLatin1Char(' ') + where;
    recCountSql = QStringLiteral("SELECT count(*) ") + fromPart;

    // The plan is cleared first, so TakePagePlan never hands out a plan made for an earlier
    // statement.
    FPagePlan = nullptr;
    const QString orderBy = TReportSort::OrderBy(def, reportFilters);
    const std::vector<bool> asText = TextColumns(def);
    const QString textList = SelectList(def, asText);
    // SQLite walks the index of a report's own order to a deep page about as fast as to a
    // near one, and a total order would sort within every day (twenty times slower in the
    // middle at a million sales): there only a chosen column's order, which sorts anyway, is
    // read from either end.
    const bool chosen = reportFilters.SortColumn >= 0 && reportFilters.SortColumn < def.ColumnCount;
    if (FEngine->Paging == TPagingForm::LimitOffset && reportFilters.RecordsPerPage > 0 &&
        (chosen || FDialect != dbSqlite)) {
        // If Of refuses (a duplicate title or an order term that is no column name), the code
        // falls through to the plain statement below.
        if (std::optional<TReportPageOrder> order = TReportPageOrder::Of(def, orderBy, asText)) {
            const QString list = SelectList(def);
            const qint64 pageSize = reportFilters.RecordsPerPage;
            const qint64 page = reportFilters.PageNumber;
            // The total is not known yet (-1), so this is the plain LIMIT/OFFSET form. Once the
            // count is in, the plan rebuilds the statement. For example, 50 rows on page 18 of
            // 1000 read the last rows reversed with LIMIT 50 OFFSET 50.
            reportSql = order->PageStatement(list, textList, fromPart, pageSize, page, -1);
            // The lambda captures everything by value, so the plan stays usable after this call
            // returns.
            FPagePlan = [order = *order, list, textList, fromPart, pageSize, page](qint64 total) {
                return order.PageStatement(list, textList, fromPart, pageSize, page, total);
            };
            return;
        }
    }
    const QString paging = BuildPagingClause(reportFilters);
    reportSql = QStringLiteral("SELECT ");
    // TOP ... START AT goes right after SELECT, since textList starts with a space; LIMIT/OFFSET
    // goes after ORDER BY.
    if (FEngine->Paging == TPagingForm::TopStartAt)
        reportSql += paging;
    reportSql += textList;
    reportSql += fromPart;
    reportSql += orderBy;
    if (FEngine->Paging == TPagingForm::LimitOffset)
        reportSql += paging;
}

// std::exchange hands the plan out once; a second call without a new FillQueryFrom gets an empty
// function.
std::function<QString(qint64 total)> TRepository::TakePagePlan() const { return std::exchange(FPagePlan, nullptr); }

QString TRepository::FindTerm(const TReportDef& def, const QString& text) const
{
    return TReportFind::WhereTerm(*FEngine, def, text);
}

namespace {

// One amount column's three totals on SQLite. A value is added as hundredths when it is a
// whole number, or a double that is the nearest double to a number of two decimals (it is
// equal to its own rounding to two places), and well inside the range where a double holds
// every hundredth: such sums are exact 64-bit integers. A stored text or blob is no number;
// a double with more decimals, or a number too large for that, cannot be added exactly.
QString SqliteAmountTotals(QStringView column)
{
    // Examples: 12.34 stored as a real equals its rounding and adds 1234 hundredths. 12.345 counts
    // as inexact. The text '12' counts as no number. A null is counted nowhere, and sum skips it.
    const QString c = column.toString();
    const QString exact =
        QStringLiteral("(typeof(%1) = 'integer' AND %1 BETWEEN -1e12 AND 1e12 OR typeof(%1) = 'real' AND "
                       "%1 BETWEEN -1e12 AND 1e12 AND %1 = round(%1, 2))")
            .arg(c);
    // The first sum is null when no value was exact; ReadRow accepts a null sum. The two boolean
    // sums count matching rows.
    return QStringLiteral("sum(CASE WHEN %2 THEN CAST(round(%1 * 100) AS INTEGER) END), "
                          "sum(typeof(%1) IN ('text', 'blob')), "
                          "sum(typeof(%1) IN ('integer', 'real') AND NOT %2)")
        .arg(c, exact);
}

} // namespace

// Only SQLite sums in hundredths; ReadRow must be told the same, through TReportTotals's
// inHundredths.
bool TRepository::TotalsInHundredths() const { return FDialect == dbSqlite; }

QString TRepository::FillTotalsQuery(TReportKind kind, TReportFilters reportFilters) const
{
    const TReportDef& def = ReportDef(kind);
    return TotalsQueryFrom(def, QString::fromUtf16(def.View), BuildWhereClause(kind, reportFilters));
}

QString TRepository::TotalsSelectList(const TReportDef& def) const
{
    QStringList sums;
    for (int i = 0; i < def.ColumnCount; ++i) {
        // Amount columns are visited in catalogue order, three fields each, matching
        // TReportTotals's FColumns.
        if (def.Columns[i].Role != TColumnRole::Amount)
            continue;
        const QStringView column(def.Columns[i].Column);
        if (TotalsInHundredths())
            sums << SqliteAmountTotals(column);
        else if (FDialect == dbPostgres) // a double column's values are added as the decimals they show
            sums << QStringLiteral("CAST(sum(CAST(%1 AS numeric)) AS varchar), 0, 0").arg(column);
        else
            sums << QStringLiteral("CAST(sum(%1) AS varchar(100)), 0, 0").arg(column);
    }
    return sums.join(QStringLiteral(", "));
}

QString TRepository::TotalsQueryFrom(const TReportDef& def, const QString& source, const QString& where) const
{
    const QString sums = TotalsSelectList(def);
    // With no amount column there is no statement; an empty string is returned instead of a SELECT
    // with nothing to select.
    if (sums.isEmpty())
        return {};
    return QStringLiteral("SELECT ") + sums + QStringLiteral(" FROM ") + source + QLatin1Char(' ') + where;
}

// Each Fill...Query passes its own kind to FillReportQuery, which builds the where clause from the
// filters and the statements from the kind's catalogue entry.
void TRepository::FillSalesSummaryQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkSalesSummary, reportSql, recCountSql, reportFilters);
}

void TRepository::FillSalesDetailQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkSalesDetail, reportSql, recCountSql, reportFilters);
}

void TRepository::FillPaymentsQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkPayments, reportSql, recCountSql, reportFilters);
}

void TRepository::FillReversedSalesQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkReversedSales, reportSql, recCountSql, reportFilters);
}

void TRepository::FillRevokedSalesQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkRevokedSales, reportSql, recCountSql, reportFilters);
}

void TRepository::FillItemsQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkItems, reportSql, recCountSql, reportFilters);
}

void TRepository::FillPartnersQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkPartners, reportSql, recCountSql, reportFilters);
}

void TRepository::FillActivityTypesQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkActivityTypes, reportSql, recCountSql, reportFilters);
}

void TRepository::FillPayTypesQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkPayTypes, reportSql, recCountSql, reportFilters);
}

void TRepository::FillStoresQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkStores, reportSql, recCountSql, reportFilters);
}

void TRepository::FillUsersQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkUsers, reportSql, recCountSql, reportFilters);
}

void TRepository::FillUsersLogQuery(QString& reportSql, QString& recCountSql, TReportFilters reportFilters) const
{
    FillReportQuery(rkUsersLog, reportSql, recCountSql, reportFilters);
}
