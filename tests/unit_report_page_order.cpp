// A page's statement from either end: the report's ordering made total by the shown columns'
// positions, a page in the front half read with LIMIT/OFFSET from the start, one in the back
// half with the ordering reversed from the end and put back in order outside (a key that is
// not shown selected under a name of its own); no reversal for an ordering by an expression.
#include "reports/ReportPageOrderUnit.h"

#include <gtest/gtest.h>

namespace {

const TReportColumn kColumns[] = {
    {u"Day", u"Ден"}, {u"Code", u"Код"}, {u"Name", u"Име"}, {u"Amount", u"Сума"}};
const TReportDef kDef{rkItems, u"Cases", u"CasesView", kColumns, 4, u" ORDER BY Day,Code"};

} // namespace

TEST(ReportPageOrder, FrontHalfFromTheStartBackHalfFromTheEnd)
{
    // "Hidden" is ordered by but not shown: the page selects it under a key's name.
    const auto order = TReportPageOrder::Of(kDef, QStringLiteral(" ORDER BY Amount DESC, Hidden,Code"));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->OrderBy(false), QStringLiteral(" ORDER BY Amount DESC, Hidden, Code, 1, 3"));
    EXPECT_EQ(order->OrderBy(true), QStringLiteral(" ORDER BY Amount, Hidden DESC, Code DESC, 1 DESC, 3 DESC"));
    const QString list = QStringLiteral("x "), from = QStringLiteral("FROM v");
    const std::string forward = "SELECT x FROM v ORDER BY Amount DESC, Hidden, Code, 1, 3 LIMIT 10 OFFSET ";
    const std::string outer = "SELECT \"Ден\", \"Код\", \"Име\", \"Сума\" FROM (SELECT x , Hidden AS page_key_1 FROM v "
                              "ORDER BY Amount, Hidden DESC, Code DESC, 1 DESC, 3 DESC ";
    const std::string outerOrder = ") AS page_from_end ORDER BY \"Сума\" DESC, page_key_1, \"Код\", \"Ден\", \"Име\"";
    const struct {
        qint64 page, total;
        std::string statement;
    } cases[] = {
        {0, -1, forward + "0"},  // no count yet
        {4, 95, forward + "40"}, // rows 40-49 of 95
        {5, 95, outer + "LIMIT 10 OFFSET 35" + outerOrder}, // rows 50-59: 35 after them
        {9, 95, outer + "LIMIT 5 OFFSET 0" + outerOrder},   // the last page holds 5 rows
        {10, 95, forward + "100"}, // past the end: none
        {0, 0, forward + "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(order->PageStatement(list, list, from, 10, c.page, c.total).toStdString(), c.statement);
    }
}

TEST(ReportPageOrder, OnlyAnOrderingByShownColumnsIsMadeTotal)
{
    const struct {
        const char* orderBy;
        const char* total; // empty: none
    } cases[] = {
        {"", " ORDER BY 1, 2, 3, 4"},
        {" ORDER BY code desc, Code", " ORDER BY code DESC, 1, 3, 4"}, // a repeated column counts once
        {" ORDER BY Name ASC", " ORDER BY Name, 1, 2, 4"},
        {" ORDER BY lower(Name)", ""},
        {" GROUP BY Name", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orderBy);
        const auto order = TReportPageOrder::Of(kDef, QString::fromUtf8(c.orderBy));
        EXPECT_EQ(order ? order->OrderBy(false).toStdString() : std::string(), c.total);
    }
}

// The outer query names columns by their titles, which PostgreSQL keeps to 63 bytes: titles
// alike that far (31 Cyrillic letters and a half) would name one column, so nothing is read
// from the end; alike in 62 bytes they stay apart.
TEST(ReportPageOrder, TitlesPostgresWouldCutAlikeAreNotReversed)
{
    const QString alike = QString(31, QChar(u'Д')) + QLatin1Char('x'); // 63 bytes
    const auto titled = [](const QString& a, const QString& b) {
        static std::u16string first, second;
        first = a.toStdU16String();
        second = b.toStdU16String();
        static TReportColumn columns[2];
        columns[0] = {u"A", first.c_str()};
        columns[1] = {u"B", second.c_str()};
        return TReportPageOrder::Of(TReportDef{rkItems, u"Cases", u"CasesView", columns, 2, u""}, QString());
    };
    EXPECT_FALSE(titled(alike + QStringLiteral("1"), alike + QStringLiteral("2")));
    // "Ж" and "ф" begin with other bytes, but neither fits whole in the 63: PostgreSQL drops both.
    EXPECT_FALSE(titled(alike.left(31) + QStringLiteral("Ж"), alike.left(31) + QStringLiteral("ф")));
    EXPECT_TRUE(titled(alike.left(31) + QStringLiteral("1"), alike.left(31) + QStringLiteral("2")));
    EXPECT_FALSE(titled(QStringLiteral("page_key_1"), QStringLiteral("Сума")));
}
